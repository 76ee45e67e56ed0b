/*
 * Describes the add-cue menu as data and carries out the action of a chosen tile. addMenuSections
 * returns sections holding rows of tiles, in display order, with texts taken from the
 * localizations; runAddMenuAction maps a tile's action to one of the callbacks in the config. The
 * two halves meet only in AddMenuAction, so a new tile needs both an entry in a section and a case
 * in the switch.
 */
#include "app/editors/add_cue_menu_model.h"

#include <algorithm>

#include "app/texts/app_localizations.h"

namespace corvane {
namespace {

// Fills in what differs from tile to tile; the remaining members keep their AddMenuTile defaults
// unless the caller changes them afterwards.
AddMenuTile tile(AddMenuAction action, std::string objectName, std::string icon, std::uint32_t colour,
                 std::string label, std::string info) {
  AddMenuTile t;
  t.action = action;
  t.objectName = std::move(objectName);
  t.icon = std::move(icon);
  t.colour = colour;
  t.label = std::move(label);
  t.info = std::move(info);
  return t;
}

}  // namespace

// Tile texts are stored in the result, so a change of language needs a fresh call.
std::vector<AddMenuSection> addMenuSections(const AppLocalizations& t) {
  std::vector<AddMenuSection> sections;

  AddMenuSection audio{t.audioAddMenu(), t.readySoundsPhoneFiles(), 0xFF48ACC0, {}};
  AddMenuTile files = tile(AddMenuAction::pickFileAudio, "addMenuTileFiles", "folder_open", 0xFF448AFF, t.files(),
                           t.addMusicSoundEffects());
  files.expand = false;
  files.highlighted = true;
  files.infoMaxLines.reset();
  files.iconSize = 34;
  files.labelSize = 15;
  files.infoSize = 12;
  files.minHeight = 140;
  // The inner braces make a row of one tile, as rows is a list of tile lists.
  audio.rows.push_back({files});
  sections.push_back(std::move(audio));

  AddMenuSection playback{t.playback(), t.audioAndNeedleStop(), std::nullopt, {}};
  std::vector<AddMenuTile> row{
      tile(AddMenuAction::addStop, "addMenuTileStop", "stop", 0xFFFF5252, t.stopAddMenu(), t.stopsTargetAndLeaves()),
      tile(AddMenuAction::addStopPlay, "addMenuTileStopPlay", "skip_next", 0xFFFF6E40, t.stopPlayAddMenu(),
           t.stopsTargetStartsNext()),
      tile(AddMenuAction::addPause, "addMenuTilePause", "pause_circle_outline", 0xFFFF9800, t.pausePlay(),
           t.firstGoPausesWithout()),
  };
  // Only the flag is turned off; the info text stays in the tile for code that reads it.
  for (auto& r : row) r.showInfoText = false;
  playback.rows.push_back(std::move(row));
  sections.push_back(std::move(playback));

  AddMenuSection control{t.showControl(), t.navigationWaitsAndVolume(), std::nullopt, {}};
  std::vector<AddMenuTile> first{
      tile(AddMenuAction::addGoto, "addMenuTileRepeatAudio", "redo", 0xFF7C4DFF, t.repeatAudioAddMenu(),
           t.playsAlreadyConfiguredAudio()),
      tile(AddMenuAction::addVolume, "addMenuTileVolume", "volume_up", 0xFF64FFDA, t.volumeAddMenu(),
           t.automatesMasterVolume()),
  };
  std::vector<AddMenuTile> second{
      tile(AddMenuAction::addActDivider, "addMenuTileActDivider", "theater_comedy", 0xFFFFD700, t.actDividerAddMenu(),
           t.visualDividerDoesNot()),
      tile(AddMenuAction::addTurnPage, "addMenuTileNextPlaylist", "menu_book", 0xFF00B894, t.nextPlaylist(),
           t.whenShowReachesThis()),
  };
  for (auto& r : first) r.showInfoText = false;
  for (auto& r : second) r.showInfoText = false;
  // The order of these calls is the order of the rows; the moved-from vectors aren't used again.
  control.rows.push_back(std::move(first));
  control.rows.push_back(std::move(second));
  sections.push_back(std::move(control));
  return sections;
}

// Callbacks are optional: an action whose callback is empty does nothing. With no default case,
// compilers that check enum switches can warn when a new action isn't handled.
void runAddMenuAction(const AddMenuConfig& c, AddMenuAction action) {
  switch (action) {
    case AddMenuAction::pickFileAudio:
      if (c.onPickFileAudio) c.onPickFileAudio();
      break;
    case AddMenuAction::addStop:
      // Stop, stop-play and pause share one callback and differ only in the cue type passed.
      if (c.onAddCommand) c.onAddCommand(CueType::stop);
      break;
    case AddMenuAction::addStopPlay:
      if (c.onAddCommand) c.onAddCommand(CueType::stopPlay);
      break;
    case AddMenuAction::addPause:
      if (c.onAddCommand) c.onAddCommand(CueType::pause);
      break;
    case AddMenuAction::addGoto:
      // Both arguments are left empty because the menu has no values to offer for the new cue.
      if (c.onAddGoto) c.onAddGoto(std::nullopt, std::nullopt);
      break;
    case AddMenuAction::addVolume:
      if (c.onAddVolume) c.onAddVolume(std::nullopt, std::nullopt);
      break;
    case AddMenuAction::addActDivider:
      if (c.onAddActDivider) c.onAddActDivider();
      break;
    case AddMenuAction::addTurnPage:
      if (c.onAddTurnPage) c.onAddTurnPage();
      break;
  }
}

// Puts a label broken over lines on one line: "Stop\nPlay" becomes "Stop Play". Each line break
// becomes one space, so two in a row leave two spaces.
std::string addMenuSemanticLabel(const std::string& label) {
  std::string s = label;
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

}  // namespace corvane
