/*
 * Builds the demonstration list by passing each cue through one local helper. The stop and
 * stop-play cues name their target by id, so an id and the target ids that repeat it must change
 * together. Titles and subtitles come from the localization object, while ids and sound paths are
 * fixed text.
 */
#include "app/storage/default_playlist.h"

#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

SimpleCue demoCue(std::string id, CueType type, std::string title, std::string subtitle, std::string path = {},
                  std::optional<std::string> targetId = {}, bool loop = false) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = std::move(title);
  f.subtitle = std::move(subtitle);
  f.path = std::move(path);
  f.targetId = std::move(targetId);
  f.loop = loop;
  return SimpleCue(std::move(f));
}

}  // namespace

std::vector<SimpleCue> defaultPlaylistCues(const AppLocalizations& t) {
  std::vector<SimpleCue> cues;
  cues.reserve(6);
  // The explicit nullopt is needed to reach the last argument; this is the one cue that loops.
  cues.push_back(demoCue("default_cue_1", CueType::audio, t.waitingMusic(), t.ambientMusicLooped(),
                         "assets/demo/espera_loop.mp3", std::nullopt, true));
  // The empty path says there is no sound of its own; the cue acts on "default_cue_1".
  cues.push_back(
      demoCue("default_cue_2", CueType::stop, t.stopWaitingMusicDemo(), t.stopWaitingMusic(), {}, "default_cue_1"));
  cues.push_back(demoCue("default_cue_3", CueType::audio, t.openingSting(), t.showIntroduction(),
                         "assets/demo/vinheta_crescendo.wav"));
  cues.push_back(
      demoCue("default_cue_4", CueType::stopPlay, t.stageEntrance(), t.stopsStingAndStarts(), {}, "default_cue_3"));
  cues.push_back(demoCue("default_cue_5", CueType::actDivider, t.act1Beginning(), t.openingOfFirstAct()));
  cues.push_back(
      demoCue("default_cue_6", CueType::audio, t.act1Theme(), t.impactMagicSound(), "assets/demo/koshi_chimes.wav"));
  return cues;
}

}  // namespace corvane
