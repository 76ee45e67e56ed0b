/*
 * Runs a table of text calls in two complementary ways, then probes single cases by hand. The
 * first test fills each wording listed in a row with that row's sample values and demands
 * equality. The second takes the languages the row leaves out and checks structure only: some
 * text, each sample once, no opening brace left, as many line breaks as in English. So a row is
 * exercised in every language, whether or not its wording is listed. The last two tests pin number
 * limits, verbatim insertion, language-specific units and spacing, and keys whose texts coincide.
 * No test changes shared state, so their order is free.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/texts/app_localizations.h"

// The home screen's texts and those of the show library, its imports and exports. Every text
// given below is compared byte for byte; languages not given must still have a text that keeps
// every inserted value and the line structure of the English text.
namespace corvane {
namespace {

// One row feeds both table tests. A language listed in `given` is compared exactly, while a
// language left out is only checked for structure, so adding a wording tightens the test for that
// language. `values` has two uses: it fills the templates of `given`, and it supplies the strings
// searched for in the other languages. It must therefore match what the lambda in `text` really
// passes. The string views point at literals, which live as long as the program.
struct TextRow {
  // Label for failure traces only; it is never evaluated. The call that really runs is the lambda
  // in `text`, so a change to one has to be made in the other by hand, or a failure will name the
  // wrong arguments.
  const char* call;
  // Calls the key with the sample values listed next.
  std::function<std::string(const AppLocalizations&)> text;
  // Each parameter's name and the sample value the call passes (integers as their digits).
  std::vector<std::pair<std::string_view, std::string_view>> values;
  // The text per language with {parameter} places; at least English.
  std::vector<std::pair<Language, std::string_view>> given;
};

// Text samples carry braces so that a generator re-reading inserted values would show up.
// clang-format off
const std::vector<TextRow> kRows = {
    {"t.automatesMasterVolume()", [](const AppLocalizations& t) { return t.automatesMasterVolume(); },
     {},
     {{Language::en, "Automates master volume."}}},
    {"t.nextPlaylistAddMenu()", [](const AppLocalizations& t) { return t.nextPlaylistAddMenu(); },
     {},
     {{Language::en, "Next Playlist"}}},
    {"t.openPlaylistAddMenu()", [](const AppLocalizations& t) { return t.openPlaylistAddMenu(); },
     {},
     {{Language::en, "Open playlist"}}},
    {"t.audioAndNeedleStop()", [](const AppLocalizations& t) { return t.audioAndNeedleStop(); },
     {},
     {{Language::en, "Audio and needle: stop, transition or pause."}}},
    {"t.playsAlreadyConfiguredAudio()", [](const AppLocalizations& t) { return t.playsAlreadyConfiguredAudio(); },
     {},
     {{Language::en, "Plays an already configured audio cue again."}}},
    {"t.stopPlay()", [](const AppLocalizations& t) { return t.stopPlay(); },
     {},
     {{Language::en, "Stop/Play"}}},
    {"t.stopsTargetStartsNext()", [](const AppLocalizations& t) { return t.stopsTargetStartsNext(); },
     {},
     {{Language::en, "Stops the target, starts the next cue and advances the needle."}}},
    {"t.stopAddMenu()", [](const AppLocalizations& t) { return t.stopAddMenu(); },
     {},
     {{Language::en, "Stop"}}},
    {"t.goToAddMenu()", [](const AppLocalizations& t) { return t.goToAddMenu(); },
     {},
     {
         {Language::de, "Gehe zu"},
         {Language::es, "Ir A"},
         {Language::fr, "Aller \u00e0"},
         {Language::it, "Vai a"},
         {Language::ja, "\u79fb\u52d5"},
         {Language::zh, "\u8df3\u8f6c\u5230"},
     }},
    {"t.whenShowReachesThis()", [](const AppLocalizations& t) { return t.whenShowReachesThis(); },
     {},
     {{Language::en, "When the show reaches this cell, it jumps to the next playlist and triggers its first cell."}}},
    {"t.editActNameTitle()", [](const AppLocalizations& t) { return t.editActNameTitle(); },
     {},
     {{Language::en, "Act Name"}}},
    {"t.volumeHome(4711)", [](const AppLocalizations& t) { return t.volumeHome(4711); },
     {{"percent", "4711"}},
     {{Language::en, "Volume {percent}%"}}},
    {"t.added(\"[name{}]\")", [](const AppLocalizations& t) { return t.added("[name{}]"); },
     {{"name", "[name{}]"}},
     {{Language::en, "{name} added."}}},
    {"t.ok()", [](const AppLocalizations& t) { return t.ok(); },
     {},
     {{Language::en, "OK"}}},
    {"t.dcMotorModuleUnavailable()", [](const AppLocalizations& t) { return t.dcMotorModuleUnavailable(); },
     {},
     {{Language::en, "DC motor module unavailable in this version."}}},
    {"t.nextHome()", [](const AppLocalizations& t) { return t.nextHome(); },
     {},
     {{Language::en, "Next"}}},
    {"t.preShowNoAct()", [](const AppLocalizations& t) { return t.preShowNoAct(); },
     {},
     {{Language::en, "Pre-show / No act"}}},
    {"t.panelMode()", [](const AppLocalizations& t) { return t.panelMode(); },
     {},
     {{Language::en, "Panel Mode"}}},
    {"t.classicModeList()", [](const AppLocalizations& t) { return t.classicModeList(); },
     {},
     {{Language::en, "Classic Mode (List)"}}},
    {"t.stopAllHome()", [](const AppLocalizations& t) { return t.stopAllHome(); },
     {},
     {{Language::en, "Stop All"}}},
    {"t.mute()", [](const AppLocalizations& t) { return t.mute(); },
     {},
     {{Language::en, "Mute"}}},
    {"t.unmute()", [](const AppLocalizations& t) { return t.unmute(); },
     {},
     {{Language::en, "Unmute"}}},
    {"t.noAudioSelected()", [](const AppLocalizations& t) { return t.noAudioSelected(); },
     {},
     {{Language::en, "No audio selected"}}},
    {"t.addMorePlaylistsTo()", [](const AppLocalizations& t) { return t.addMorePlaylistsTo(); },
     {},
     {{Language::en, "Add more playlists to the show for this command to work."}}},
    {"t.volumeAdjust()", [](const AppLocalizations& t) { return t.volumeAdjust(); },
     {},
     {{Language::en, "Volume Adjust"}}},
    {"t.helpHome()", [](const AppLocalizations& t) { return t.helpHome(); },
     {},
     {{Language::en, "Help"}}},
    {"t.waitHome()", [](const AppLocalizations& t) { return t.waitHome(); },
     {},
     {{Language::en, "Wait"}}},
    {"t.repeatWhichAudio()", [](const AppLocalizations& t) { return t.repeatWhichAudio(); },
     {},
     {{Language::en, "Repeat which audio?"}}},
    {"t.configureAudioRepetition()", [](const AppLocalizations& t) { return t.configureAudioRepetition(); },
     {},
     {{Language::en, "Configure Audio Repetition"}}},
    {"t.repeatAudioHome2()", [](const AppLocalizations& t) { return t.repeatAudioHome2(); },
     {},
     {{Language::en, "Repeat Audio"}}},
    {"t.command()", [](const AppLocalizations& t) { return t.command(); },
     {},
     {{Language::en, "Command"}}},
    {"t.editHome(\"[name{}]\")", [](const AppLocalizations& t) { return t.editHome("[name{}]"); },
     {{"name", "[name{}]"}},
     {
         {Language::de, "{name} bearbeiten"},
         {Language::en, "Edit {name}"},
         {Language::es, "Editar {name}"},
         {Language::fr, "Modifier {name}"},
         {Language::it, "Modifica {name}"},
         {Language::ja, "{name}\u3092\u7de8\u96c6"},
         {Language::pt, "Editar {name}"},
         {Language::zh, "\u7f16\u8f91{name}"},
     }},
    {"t.touchDevicesTogetherAnd()", [](const AppLocalizations& t) { return t.touchDevicesTogetherAnd(); },
     {},
     {{Language::en, "Touch the devices together and tap above to set the maximum vibration point."}}},
    {"t.nextPlaylistHome(\"[name{}]\")", [](const AppLocalizations& t) { return t.nextPlaylistHome("[name{}]"); },
     {{"name", "[name{}]"}},
     {{Language::en, "\u27a1 Next playlist: {name}"}}},
    {"t.removeDividerCuesIn(\"[name{}]\")", [](const AppLocalizations& t) { return t.removeDividerCuesIn("[name{}]"); },
     {{"name", "[name{}]"}},
     {{Language::en, "Remove divider \"{name}\"?\nCues in the act will not be affected."}}},
    {"t.removeDivider()", [](const AppLocalizations& t) { return t.removeDivider(); },
     {},
     {{Language::en, "Remove Divider"}}},
    {"t.dividerAdded(\"[name{}]\")", [](const AppLocalizations& t) { return t.dividerAdded("[name{}]"); },
     {{"name", "[name{}]"}},
     {
         {Language::de, "\U0001f3ad Trenner \"{name}\" hinzugef\u00fcgt"},
         {Language::en, "\U0001f3ad Divider \"{name}\" added"},
         {Language::es, "\U0001f3ad Separador \"{name}\" agregado"},
         {Language::fr, "\U0001f3ad S\u00e9parateur \u00ab {name} \u00bb ajout\u00e9"},
         {Language::it, "\U0001f3ad Separatore \"{name}\" aggiunto"},
         {Language::ja, "\U0001f3ad\u533a\u5207\u308a\u300c{name}\u300d\u3092\u8ffd\u52a0\u3057\u307e\u3057\u305f"},
         {Language::pt, "\U0001f3ad Separador \"{name}\" adicionado"},
         {Language::zh, "\U0001f3ad\u5206\u9694\u7b26\u201c{name}\u201d\u5df2\u6dfb\u52a0"},
     }},
    {"t.dividerAddedAtStart(\"[name{}]\")", [](const AppLocalizations& t) { return t.dividerAddedAtStart("[name{}]"); },
     {{"name", "[name{}]"}},
     {
         {Language::de, "\U0001f3ad Trenner \"{name}\" am Anfang hinzugef\u00fcgt"},
         {Language::en, "\U0001f3ad Divider \"{name}\" added at the start"},
         {Language::es, "\U0001f3ad Separador \"{name}\" agregado al inicio"},
         {Language::fr, "\U0001f3ad S\u00e9parateur \u00ab {name} \u00bb ajout\u00e9 au d\u00e9but"},
         {Language::it, "\U0001f3ad Separatore \"{name}\" aggiunto all'inizio"},
         {Language::ja, "\U0001f3ad\u533a\u5207\u308a\u300c{name}\u300d\u3092\u5148\u982d\u306b\u8ffd\u52a0\u3057\u307e\u3057\u305f"},
         {Language::pt, "\U0001f3ad Separador \"{name}\" adicionado no in\u00edcio"},
         {Language::zh, "\U0001f3ad\u5206\u9694\u7b26\u201c{name}\u201d\u5df2\u6dfb\u52a0\u5230\u5f00\u5934"},
     }},
    {"t.here()", [](const AppLocalizations& t) { return t.here(); },
     {},
     {{Language::en, "Here"}}},
    {"t.atStart()", [](const AppLocalizations& t) { return t.atStart(); },
     {},
     {{Language::en, "At the start"}}},
    {"t.whereToInsert()", [](const AppLocalizations& t) { return t.whereToInsert(); },
     {},
     {{Language::en, "Where to insert?"}}},
    {"t.egAct2Intermission()", [](const AppLocalizations& t) { return t.egAct2Intermission(); },
     {},
     {{Language::en, "E.g.: Act 2, Intermission, Finale"}}},
    {"t.thisCreatesVisualDivider()", [](const AppLocalizations& t) { return t.thisCreatesVisualDivider(); },
     {},
     {{Language::en, "This creates a visual divider line in the playlist. It doesn't play anything and is automatically skipped during GO."}}},
    {"t.splitShowIntoActs()", [](const AppLocalizations& t) { return t.splitShowIntoActs(); },
     {},
     {{Language::en, "Split the show into acts"}}},
    {"t.actHome2(4711)", [](const AppLocalizations& t) { return t.actHome2(4711); },
     {{"number", "4711"}},
     {
         {Language::de, "Akt {number}"},
         {Language::en, "Act {number}"},
         {Language::es, "Acto {number}"},
         {Language::fr, "Acte {number}"},
         {Language::it, "Atto {number}"},
         {Language::ja, "\u7b2c{number}\u5e55"},
         {Language::pt, "Ato {number}"},
         {Language::zh, "\u7b2c{number}\u5e55"},
     }},
    {"t.commandTarget2Stage(\"[target{}]\")", [](const AppLocalizations& t) { return t.commandTarget2Stage("[target{}]"); },
     {{"target", "[target{}]"}},
     {{Language::en, "Command | Target: {target} (2-stage)"}}},
    {"t.commandTargets2Stage(4711)", [](const AppLocalizations& t) { return t.commandTargets2Stage(4711); },
     {{"count", "4711"}},
     {{Language::en, "Command | {count} targets (2-stage)"}}},
    {"t.commandAll2Stage()", [](const AppLocalizations& t) { return t.commandAll2Stage(); },
     {},
     {{Language::en, "Command | ALL (2-stage)"}}},
    {"t.commandTargets(4711)", [](const AppLocalizations& t) { return t.commandTargets(4711); },
     {{"count", "4711"}},
     {{Language::en, "Command | {count} targets"}}},
    {"t.stopplayNext(\"[target{}]\")", [](const AppLocalizations& t) { return t.stopplayNext("[target{}]"); },
     {{"target", "[target{}]"}},
     {{Language::en, "StopPlay | {target} \u2192 Next"}}},
    {"t.stopplayTargetsNext(4711)", [](const AppLocalizations& t) { return t.stopplayTargetsNext(4711); },
     {{"count", "4711"}},
     {{Language::en, "StopPlay | {count} targets \u2192 Next"}}},
    {"t.stopplayAllNext()", [](const AppLocalizations& t) { return t.stopplayAllNext(); },
     {},
     {{Language::en, "StopPlay | ALL \u2192 Next"}}},
    {"t.repeatAudioAppearance(\"[name{}]\")", [](const AppLocalizations& t) { return t.repeatAudioAppearance("[name{}]"); },
     {{"name", "[name{}]"}},
     {{Language::en, "Repeat Audio \u2192 {name}"}}},
    {"t.commandTarget(\"[target{}]\")", [](const AppLocalizations& t) { return t.commandTarget("[target{}]"); },
     {{"target", "[target{}]"}},
     {{Language::en, "Command | Target: {target}"}}},
    {"t.paused()", [](const AppLocalizations& t) { return t.paused(); },
     {},
     {{Language::en, "PAUSED"}}},
    {"t.playingPanel()", [](const AppLocalizations& t) { return t.playingPanel(); },
     {},
     {{Language::en, "PLAYING"}}},
    {"t.play()", [](const AppLocalizations& t) { return t.play(); },
     {},
     {{Language::en, "PLAY"}}},
    {"t.noTitle()", [](const AppLocalizations& t) { return t.noTitle(); },
     {},
     {{Language::en, "No title"}}},
    {"t.errorAddingAudio(\"[error{}]\")", [](const AppLocalizations& t) { return t.errorAddingAudio("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Error adding audio: {error}"}}},
    {"t.unknownFile()", [](const AppLocalizations& t) { return t.unknownFile(); },
     {},
     {{Language::en, "Unknown file"}}},
    {"t.audioImportedSuccessfully()", [](const AppLocalizations& t) { return t.audioImportedSuccessfully(); },
     {},
     {{Language::en, "Audio imported successfully."}}},
    {"t.audioLinkedFileAlready()", [](const AppLocalizations& t) { return t.audioLinkedFileAlready(); },
     {},
     {{Language::en, "Audio linked (file already existed)."}}},
    {"t.audioFileNotFound(\"[path{}]\")", [](const AppLocalizations& t) { return t.audioFileNotFound("[path{}]"); },
     {{"path", "[path{}]"}},
     {{Language::en, "Audio file not found: {path}"}}},
    {"t.incompatibleSettingsInThis()", [](const AppLocalizations& t) { return t.incompatibleSettingsInThis(); },
     {},
     {{Language::en, "Incompatible settings in this playlist were safely corrected."}}},
    {"t.newPlaylistCouldNot()", [](const AppLocalizations& t) { return t.newPlaylistCouldNot(); },
     {},
     {{Language::en, "The new playlist could not be activated. Try again."}}},
    {"t.failedToLoadShows(\"[error{}]\")", [](const AppLocalizations& t) { return t.failedToLoadShows("[error{}]"); },
     {{"error", "[error{}]"}},
     {
         {Language::en, "Failed to load shows: {error}"},
         {Language::pt, "Falha ao carregar shows: {error}"},
     }},
    {"t.errorSavingPlaylistHome(\"[error{}]\")", [](const AppLocalizations& t) { return t.errorSavingPlaylistHome("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Error saving playlist: {error}"}}},
    {"t.errorLoadingIndex(\"[error{}]\")", [](const AppLocalizations& t) { return t.errorLoadingIndex("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Error loading index: {error}"}}},
    {"t.playlistCouldNotBe()", [](const AppLocalizations& t) { return t.playlistCouldNotBe(); },
     {},
     {{Language::en, "The playlist could not be saved. Try again."}}},
    {"t.deletePlaylist()", [](const AppLocalizations& t) { return t.deletePlaylist(); },
     {},
     {{Language::en, "Delete Playlist"}}},
    {"t.invalidDestinationShow()", [](const AppLocalizations& t) { return t.invalidDestinationShow(); },
     {},
     {{Language::en, "Invalid destination show."}}},
    {"t.trash()", [](const AppLocalizations& t) { return t.trash(); },
     {},
     {{Language::en, "Trash"}}},
    {"t.playlistRestored()", [](const AppLocalizations& t) { return t.playlistRestored(); },
     {},
     {{Language::en, "Playlist restored."}}},
    {"t.trashIsEmpty()", [](const AppLocalizations& t) { return t.trashIsEmpty(); },
     {},
     {{Language::en, "Trash is empty."}}},
    {"t.playlistTrash()", [](const AppLocalizations& t) { return t.playlistTrash(); },
     {},
     {{Language::en, "Playlist Trash"}}},
    {"t.showWithPlaylists(\"[name{}]\", 4711)", [](const AppLocalizations& t) { return t.showWithPlaylists("[name{}]", 4711); },
     {{"name", "[name{}]"}, {"count", "4711"}},
     {
         {Language::de, "Show \"{name}\" mit {count} Playlists."},
         {Language::en, "Show \"{name}\" with {count} playlists."},
         {Language::es, "Show \"{name}\" con {count} playlists."},
         {Language::fr, "Show \"{name}\" avec {count} playlists."},
         {Language::it, "Show \"{name}\" con {count} playlist."},
         {Language::ja, "\u30b7\u30e7\u30fc\u300c{name}\u300d\uff08{count} \u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\uff09\u3002"},
         {Language::pt, "Show \"{name}\" com {count} playlists."},
         {Language::zh, "\u6f14\u51fa\u201c{name}\u201d\uff0c{count} \u4e2a\u64ad\u653e\u5217\u8868\u3002"},
     }},
    {"t.errorExportingAct(\"[error{}]\")", [](const AppLocalizations& t) { return t.errorExportingAct("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Error exporting act: {error}"}}},
    {"t.errorExportingShow(\"[error{}]\")", [](const AppLocalizations& t) { return t.errorExportingShow("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Error exporting show: {error}"}}},
    {"t.actCount(1)", [](const AppLocalizations& t) { return t.actCount(1); },
     {},
     {
         {Language::de, "1 Akt"},
         {Language::en, "1 Act"},
         {Language::es, "1 Acto"},
         {Language::fr, "1 Acte"},
         {Language::it, "1 Atto"},
         {Language::ja, "1\u5e55"},
         {Language::pt, "1 Ato"},
         {Language::zh, "1\u5e55"},
     }},
    {"t.actCount(0)", [](const AppLocalizations& t) { return t.actCount(0); },
     {{"count", "0"}},
     {
         {Language::de, "{count} Akte"},
         {Language::en, "{count} Acts"},
         {Language::es, "{count} Actos"},
         {Language::fr, "{count} Actes"},
         {Language::it, "{count} Atti"},
         {Language::ja, "{count}\u5e55"},
         {Language::pt, "{count} Atos"},
         {Language::zh, "{count}\u5e55"},
     }},
    {"t.actCount(2)", [](const AppLocalizations& t) { return t.actCount(2); },
     {{"count", "2"}},
     {
         {Language::de, "{count} Akte"},
         {Language::en, "{count} Acts"},
         {Language::es, "{count} Actos"},
         {Language::fr, "{count} Actes"},
         {Language::it, "{count} Atti"},
         {Language::ja, "{count}\u5e55"},
         {Language::pt, "{count} Atos"},
         {Language::zh, "{count}\u5e55"},
     }},
    {"t.actCount(1000000)", [](const AppLocalizations& t) { return t.actCount(1000000); },
     {{"count", "1000000"}},
     {
         {Language::de, "{count} Akte"},
         {Language::en, "{count} Acts"},
         {Language::es, "{count} Actos"},
         {Language::fr, "{count} Actes"},
         {Language::it, "{count} Atti"},
         {Language::ja, "{count}\u5e55"},
         {Language::pt, "{count} Atos"},
         {Language::zh, "{count}\u5e55"},
     }},
    {"t.moveToPosition()", [](const AppLocalizations& t) { return t.moveToPosition(); },
     {},
     {{Language::en, "Move to position\u2026"}}},
    {"t.actWithCells(\"[name{}]\", 4711)", [](const AppLocalizations& t) { return t.actWithCells("[name{}]", 4711); },
     {{"name", "[name{}]"}, {"count", "4711"}},
     {
         {Language::de, "Akt \"{name}\" mit {count} Zellen."},
         {Language::en, "Act \"{name}\" with {count} cells."},
         {Language::es, "Acto \"{name}\" con {count} celdas."},
         {Language::fr, "Acte \"{name}\" avec {count} cellules."},
         {Language::it, "Atto \"{name}\" con {count} celle."},
         {Language::ja, "\u5e55\u300c{name}\u300d\uff08{count}\u30bb\u30eb\uff09\u3002"},
         {Language::pt, "Ato \"{name}\" com {count} c\u00e9lulas."},
         {Language::zh, "\u5e55\u201c{name}\u201d\uff0c\u5171 {count} \u4e2a\u5355\u5143\u683c\u3002"},
     }},
    {"t.cellsWithoutActCannotBeExported()", [](const AppLocalizations& t) { return t.cellsWithoutActCannotBeExported(); },
     {},
     {{Language::en, "Cells without an act cannot be exported as an act."}}},
    {"t.deleteShowShowCard()", [](const AppLocalizations& t) { return t.deleteShowShowCard(); },
     {},
     {{Language::en, "Delete Show"}}},
    {"t.resetShowShowCard()", [](const AppLocalizations& t) { return t.resetShowShowCard(); },
     {},
     {{Language::en, "Reset Show"}}},
    {"t.exportShow()", [](const AppLocalizations& t) { return t.exportShow(); },
     {},
     {{Language::en, "Export Show"}}},
    {"t.renameShowShowCard()", [](const AppLocalizations& t) { return t.renameShowShowCard(); },
     {},
     {{Language::en, "Rename Show"}}},
    {"t.openPlaylistShowCard()", [](const AppLocalizations& t) { return t.openPlaylistShowCard(); },
     {},
     {{Language::en, "Open playlist"}}},
    {"t.invalidShowFileManifest()", [](const AppLocalizations& t) { return t.invalidShowFileManifest(); },
     {},
     {{Language::en, "Invalid show file: manifest not found."}}},
    {"t.noPlaylistFileFound()", [](const AppLocalizations& t) { return t.noPlaylistFileFound(); },
     {},
     {{Language::en, "No playlist file found in the ZIP."}}},
    {"t.zipFileEmptyOr()", [](const AppLocalizations& t) { return t.zipFileEmptyOr(); },
     {},
     {{Language::en, "ZIP file empty or corrupted."}}},
    {"t.playlistExportedMb(\"[name{}]\", \"[size{}]\")", [](const AppLocalizations& t) { return t.playlistExportedMb("[name{}]", "[size{}]"); },
     {{"name", "[name{}]"}, {"size", "[size{}]"}},
     {
         {Language::de, "Playlist \"{name}\" exportiert ({size} MB)"},
         {Language::en, "Playlist \"{name}\" exported ({size} MB)"},
         {Language::es, "Playlist \"{name}\" exportada ({size} MB)"},
         {Language::fr, "Playlist \"{name}\" export\u00e9e ({size} Mo)"},
         {Language::it, "Playlist \"{name}\" esportata ({size} MB)"},
         {Language::ja, "\u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\u300c{name}\u300d\u3092\u30a8\u30af\u30b9\u30dd\u30fc\u30c8\u3057\u307e\u3057\u305f\uff08{size} MB\uff09"},
         {Language::pt, "Playlist \"{name}\" exportada ({size} MB)"},
         {Language::zh, "\u5df2\u5bfc\u51fa\u64ad\u653e\u5217\u8868\u201c{name}\u201d\uff08{size} MB\uff09"},
     }},
    {"t.audioNotFound(\"[path{}]\")", [](const AppLocalizations& t) { return t.audioNotFound("[path{}]"); },
     {{"path", "[path{}]"}},
     {{Language::en, "Audio not found: {path}"}}},
    {"t.playlistJsonFileNot()", [](const AppLocalizations& t) { return t.playlistJsonFileNot(); },
     {},
     {{Language::en, "playlist.json file not found"}}},
    {"t.packingAudioFiles()", [](const AppLocalizations& t) { return t.packingAudioFiles(); },
     {},
     {{Language::en, "Packing audio files..."}}},
    {"t.preparingExport()", [](const AppLocalizations& t) { return t.preparingExport(); },
     {},
     {{Language::en, "Preparing export..."}}},
    {"t.stopFade()", [](const AppLocalizations& t) { return t.stopFade(); },
     {},
     {{Language::en, "Stop (fade)"}}},
    {"t.zipDoesNotContain()", [](const AppLocalizations& t) { return t.zipDoesNotContain(); },
     {},
     {{Language::en, "ZIP does not contain a valid playlist file."}}},
    {"t.invalidOrCorruptedZip(\"[error{}]\")", [](const AppLocalizations& t) { return t.invalidOrCorruptedZip("[error{}]"); },
     {{"error", "[error{}]"}},
     {{Language::en, "Invalid or corrupted ZIP file: {error}"}}},
    {"t.repeatAudioImport()", [](const AppLocalizations& t) { return t.repeatAudioImport(); },
     {},
     {{Language::en, "Repeat Audio"}}},
    {"t.cueListIsEmpty()", [](const AppLocalizations& t) { return t.cueListIsEmpty(); },
     {},
     {{Language::en, "The cue list is empty."}}},
    {"t.invalidFormatNotAudiocues()", [](const AppLocalizations& t) { return t.invalidFormatNotAudiocues(); },
     {},
     {{Language::en, "Invalid format: not an AudioCues backup."}}},
    {"t.mp3CouldNotBe()", [](const AppLocalizations& t) { return t.mp3CouldNotBe(); },
     {},
     {{Language::en, "An MP3 could not be copied. The import was rolled back and existing data was preserved."}}},
    {"t.pleckFileExceeds8()", [](const AppLocalizations& t) { return t.pleckFileExceeds8(); },
     {},
     {{Language::en, "The Pleck file exceeds the 8 MB limit."}}},
    {"t.couldNotReadPleck()", [](const AppLocalizations& t) { return t.couldNotReadPleck(); },
     {},
     {{Language::en, "Could not read the The Pleck file. Check that it is intact and in the expected format."}}},
    {"t.importedWithPendingFiles(4711)", [](const AppLocalizations& t) { return t.importedWithPendingFiles(4711); },
     {{"count", "4711"}},
     {{Language::en, "Imported with pending files: {count} MP3 references are missing or ambiguous. Matching cells are marked."}}},
    {"t.importedAudioTracksAnd(\"[name{}]\", 4711, 815)", [](const AppLocalizations& t) { return t.importedAudioTracksAnd("[name{}]", 4711, 815); },
     {{"name", "[name{}]"}, {"audioCount", "4711"}, {"stopCount", "815"}},
     {
         {Language::de, "\"{name}\" importiert: {audioCount} Audios und {stopCount} Stopp-Zellen."},
         {Language::en, "Imported \"{name}\": {audioCount} audio tracks and {stopCount} Stop cells."},
         {Language::es, "\"{name}\" importado: {audioCount} audios y {stopCount} celdas Parar."},
         {Language::fr, "\"{name}\" import\u00e9 : {audioCount} audios et {stopCount} cellules Arr\u00eat."},
         {Language::it, "\"{name}\" importato: {audioCount} audio e {stopCount} celle Stop."},
         {Language::ja, "\u300c{name}\u300d\u3092\u8aad\u307f\u8fbc\u307f\u307e\u3057\u305f\u3002\u97f3\u58f0 {audioCount} \u4ef6\u3001\u505c\u6b62\u30bb\u30eb {stopCount} \u4ef6\u3002"},
         {Language::pt, "Repert\u00f3rio \"{name}\" importado: {audioCount} \u00e1udios e {stopCount} c\u00e9lulas Parada."},
         {Language::zh, "\u5df2\u5bfc\u5165\u201c{name}\u201d\uff1a{audioCount} \u4e2a\u97f3\u9891\u548c {stopCount} \u4e2a\u505c\u6b62\u5355\u5143\u683c\u3002"},
     }},
    {"t.actHome()", [](const AppLocalizations& t) { return t.actHome(); },
     {},
     {{Language::en, "Act"}}},
    {"t.actNameHome()", [](const AppLocalizations& t) { return t.actNameHome(); },
     {},
     {{Language::en, "Act name"}}},
    {"t.repeatAudioHome(\"[title{}]\")", [](const AppLocalizations& t) { return t.repeatAudioHome("[title{}]"); },
     {{"title", "[title{}]"}},
     {{Language::en, "Repeat Audio \u2192 {title}"}}},
};
// clang-format on

// Puts the sample values into a template in one pass, so inserted text is never read again.
std::string fill(std::string_view tpl, const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  // Result is built separately and the template is only read. With "Volume {percent}%" and percent
  // = 4711, the seven characters of "Volume " are copied one by one, the place is replaced as a
  // whole, and "%" follows, giving "Volume 4711%".
  std::string out;
  // Read position in the template, never in the output. That is why a sample such as "[name{}]"
  // can carry braces: once appended to the output it lies behind the scan and cannot be taken for
  // a place.
  std::size_t at = 0;
  // Every round moves `at` forward, by one character or past a whole place, so the loop ends. An
  // empty template skips it and yields an empty string.
  while (at < tpl.size()) {
    // UTF-8 text can be scanned byte by byte here, because the bytes of a multi-byte character all
    // have their high bit set and can never equal the ASCII brace.
    if (tpl[at] == '{') {
      // Takes the nearest closing brace, so places cannot be nested. In "{ {name}" the first
      // attempt reads the name " {name", matches nothing and copies one brace; the scan then meets
      // the inner "{name}" and fills it.
      const auto close = tpl.find('}', at);
      // An opening brace with no closing one after it is ordinary text and falls through to the
      // single-character copy below.
      if (close != std::string_view::npos) {
        // The name without its braces. In "Volume {percent}%" `at` is 7 and `close` is 15, so
        // seven characters are taken from index 8: "percent". For "{}" the length is 0 and the
        // name is empty.
        const auto name = tpl.substr(at + 1, close - at - 1);
        // Remembers the outcome of the inner search, since a `continue` inside that loop would
        // only move on to the next value and not to the next template position.
        bool found = false;
        // Places are matched by name, not by position, so a translation may put them in another
        // order than the call's parameters, and a place that occurs twice is filled twice.
        for (const auto& [param, value] : values) {
          // The whole name has to match, case included. A misspelled place in a template is thus
          // left standing with its braces, and the comparison with the real text then fails
          // visibly.
          if (param == name) {
            out += value;
            found = true;
            // The first entry with the name wins; without the break, a name listed twice would
            // insert both values.
            break;
          }
        }
        // An unknown name does not skip anything: only its opening brace is copied below, and the
        // rest of the place is then scanned as normal text.
        if (found) {
          // Continues right after the closing brace, index 16 in the "Volume {percent}%" example,
          // so that neither the name nor the braces reach the output.
          at = close + 1;
          continue;
        }
      }
    }
    // Reached for ordinary characters and for a brace that did not start a known place. The
    // post-increment is what guarantees progress in those cases.
    out += tpl[at++];
  }
  // With an empty value list this equals the template. The row for actCount(1) depends on that:
  // its singular wording, such as "1 Akt", has the digit written in and no place to fill.
  return out;
}

// Counts occurrences that do not overlap, so "aa" is found once in "aaa". The part must not be
// empty: an empty part is found again at the same position, which would keep the loop from ever
// ending. The callers pass a line break or one of the non-empty sample values.
std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  // The next search starts behind the match just found. If that match ended the text, the search
  // starts at the text's length and reports npos, which ends the loop.
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Splits the work between the two table tests: a language for which this is true has been compared
// exactly and is skipped by the structural test.
bool isGiven(const TextRow& row, Language language) {
  // A linear search is enough, as a row lists at most a handful of languages. Their order within
  // the row has no meaning.
  for (const auto& [lang, tpl] : row.given)
    if (lang == language) return true;
  // Also the answer for English when a row leaves it out. The goToAddMenu row lists neither
  // English nor Portuguese, so both go through the structural test there.
  return false;
}

// Only visits the pairs of row and language that are written down, so removing a wording from the
// table does not make this test fail; it moves that language to the structural test below.
TEST(HomeAndLibraryTexts, GivenTextsAreExactInEveryLanguageGiven) {
  for (const auto& row : kRows) {
    // Names the row for failures in the loop below. The language is not part of this trace, which
    // is why the comparison appends the locale tag itself.
    SCOPED_TRACE(row.call);
    for (const auto& [language, tpl] : row.given) {
      // Builds the texts through the same factory for every language, so this also shows that the
      // factory returns the class belonging to the requested language wherever the wordings
      // differ.
      const auto texts = AppLocalizations::forLanguage(language);
      // The expected side is rebuilt from the template and the samples: "Act \"{name}\" with
      // {count} cells." becomes "Act \"[name{}]\" with 4711 cells." A mismatch is recorded and the
      // loop goes on, so one run reports all differing wordings.
      EXPECT_EQ(row.text(*texts), fill(tpl, row.values)) << texts->localeTag();
    }
  }
}

// Guards translations whose wording is not fixed in the table. It can tell that a value was
// dropped, doubled or left as a place, but not that two values were swapped or that the wording is
// poor.
TEST(HomeAndLibraryTexts, TranslatedTextsKeepEveryValueAndTheLineBreaks) {
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.call);
    // English serves as the reference for the line breaks of the row. The result is a string of
    // its own, so it stays valid after the temporary text object is gone.
    const auto english = row.text(AppLocalizationsEn());
    // Unlike the EXPECT checks, this one leaves the whole test at once, so the rows after an empty
    // English text are not examined in that run.
    ASSERT_FALSE(english.empty());
    for (std::size_t i = 0; i < kLanguageCount; ++i) {
      // Relies on the enumerators of Language running from 0 to kLanguageCount - 1 without gaps;
      // otherwise a language would be left out or an invalid value passed to the factory.
      const auto language = static_cast<Language>(i);
      // Skipped languages were already held to a stricter check. For rows that list all eight
      // languages, such as editHome, the loop does nothing else.
      if (isGiven(row, language)) continue;
      const auto texts = AppLocalizations::forLanguage(language);
      // Adds the language to the row's trace for the rest of this round, so each failure below
      // shows both the call and the locale.
      SCOPED_TRACE(std::string(texts->localeTag()));
      const auto text = row.text(*texts);
      EXPECT_FALSE(text.empty());
      // A working copy from which the inserted samples are cut. The original is kept whole because
      // the counts below must see the complete text.
      auto rest = text;
      for (const auto& [param, value] : row.values) {
        // Exactly once: 0 means the translation lost the value, 2 that it repeats it. The samples
        // have to be unlike the fixed wording for this to work. With 2 as the count, the English
        // "Command | 2 targets (2-stage)" would hold the value twice, while 4711 occurs once.
        EXPECT_EQ(countOf(text, value), 1u) << param;
        // The samples carry braces of their own, so they are removed before the search for
        // leftover places: "[name{}] added." shrinks to " added.". The npos test is needed because
        // erase throws when its start lies beyond the end, which would happen after a missing
        // value.
        if (const auto at = rest.find(value); at != std::string::npos) rest.erase(at, value.size());
      }
      // Only the opening brace is searched for, which is enough to catch a place such as "{name}"
      // that the translation spelled differently from its parameter.
      EXPECT_EQ(rest.find('{'), std::string::npos) << "a place was left unfilled";
      // Compares the number of breaks, not their positions, since sentence lengths differ between
      // languages. For removeDividerCuesIn each translation needs one break, as in the English
      // text.
      EXPECT_EQ(countOf(text, "\n"), countOf(english, "\n"));
      // A Windows line ending would pass the count above, because "\r\n" also contains one "\n";
      // this check rejects it.
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
  }
}

// The table uses large or bracketed samples so that they stand out in a text. Limits, small
// numbers, empty strings and awkward characters are therefore tried here, with the complete
// expected text written out where possible.
TEST(HomeAndLibraryTexts, EdgeCasesOfValuesAndPlurals) {
  const AppLocalizationsEn en;
  // Zero must appear as a digit and not be treated as a missing value; together with 100 it covers
  // both ends of a percentage.
  EXPECT_EQ(en.volumeHome(0), "Volume 0%");
  EXPECT_EQ(en.volumeHome(100), "Volume 100%");
  EXPECT_EQ(en.actHome2(2), "Act 2");
  EXPECT_EQ(AppLocalizationsJa().actHome2(2), "\u7b2c2\u5e55");
  EXPECT_EQ(AppLocalizationsZh().actHome2(2), "\u7b2c2\u5e55");
  // Pins the quotes around the name and the single break after the question, which a dialog
  // showing this text would display as two lines.
  EXPECT_EQ(en.removeDividerCuesIn("Finale"), "Remove divider \"Finale\"?\nCues in the act will not be affected.");
  // The count never changes the noun, and zeros are written out.
  EXPECT_EQ(en.actWithCells("Intro", 1), "Act \"Intro\" with 1 cells.");
  // Two counts of the same type follow the name. As both are 0 here, this line cannot show a swap;
  // the table row does, with 4711 and 815.
  EXPECT_EQ(en.importedAudioTracksAnd("Rep", 0, 0), "Imported \"Rep\": 0 audio tracks and 0 Stop cells.");
  EXPECT_EQ(AppLocalizationsJa().showWithPlaylists("S", 3),
            "\u30b7\u30e7\u30fc\u300cS\u300d\uff083 \u30d7\u30ec\u30a4\u30ea\u30b9\u30c8\uff09\u3002");
  // Values are inserted verbatim, empty ones included.
  EXPECT_EQ(en.editHome(""), "Edit ");
  // The name itself looks like a place and also holds quotes and a line break. All of it must come
  // back unchanged; code that searched its own output again for "{name}" would alter or repeat it.
  EXPECT_EQ(en.added("{name} \"q\"\n"), "{name} \"q\"\n added.");
  // French writes the unit "Mo"; every other Latin-script language "MB".
  for (auto language : {Language::de, Language::en, Language::es, Language::it, Language::pt}) {
    // The ASCII closing bracket is part of the search, which ties the unit to the end of the text.
    // Japanese and Chinese close with a full-width bracket and would not match, so they are not in
    // this loop.
    EXPECT_NE(AppLocalizations::forLanguage(language)->playlistExportedMb("p", "1.5").find("1.5 MB)"), std::string::npos);
  }
  // "1.5" is passed as text and must keep its point: the French message changes the unit but does
  // not turn the number into "1,5".
  EXPECT_NE(AppLocalizationsFr().playlistExportedMb("p", "1.5").find("1.5 Mo)"), std::string::npos);
  // The divider notices put a space after the emoji except in Japanese and Chinese.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    // Visits all languages by index, so a newly added one is tested at once and is expected to
    // have the space unless its tag is listed on the next line.
    const auto texts = AppLocalizations::forLanguage(static_cast<Language>(i));
    // Decided by exact comparison of the tag; one with a region, such as "zh-CN", would count as a
    // language with the space.
    const bool cjk = texts->localeTag() == "ja" || texts->localeTag() == "zh";
    // Both notices are held to the same spacing rule, so they cannot drift apart within one
    // language.
    for (const auto& text : {texts->dividerAdded("x"), texts->dividerAddedAtStart("x")}) {
      // rfind with start position 0 can only match at the very beginning, so the result is 0 when
      // the text has this prefix and npos otherwise. It is a prefix test that does not search the
      // rest of the text.
      EXPECT_EQ(text.rfind(cjk ? "\U0001F3AD" : "\U0001F3AD ", 0), 0u) << texts->localeTag();
      if (cjk) {
        // The prefix test above would also accept an emoji followed by a space, so the space is
        // ruled out here. U+1F3AD takes four bytes in UTF-8, which makes index 4 the first byte
        // after it.
        EXPECT_NE(text.substr(4, 1), " ");
      }
    }
  }
}

// Equal English wording does not make two keys interchangeable, since another language may word
// them differently. Merging such keys would pass an English-only check and still change a
// translation.
TEST(HomeAndLibraryTexts, KeysThatShareAnEnglishTextStaySeparate) {
  const AppLocalizationsEn en;
  EXPECT_EQ(en.actHome(), "Act");
  // Differs from the title two lines down only in the case of the "n". The comparison is
  // case-sensitive, so aligning the two spellings fails here.
  EXPECT_EQ(en.actNameHome(), "Act name");
  EXPECT_EQ(en.editActNameTitle(), "Act Name");
  // This and the next key give the same English text, but the Spanish check below needs them to be
  // different, so neither may simply return the other.
  EXPECT_EQ(en.repeatAudioHome2(), "Repeat Audio");
  EXPECT_EQ(en.repeatAudioImport(), "Repeat Audio");
  // Compares the two keys with each other instead of a literal; the wording itself is fixed by
  // their rows in the table.
  EXPECT_EQ(en.openPlaylistAddMenu(), en.openPlaylistShowCard());
  // Spanish tells the two repeat-audio titles apart by their case.
  EXPECT_NE(AppLocalizationsEs().repeatAudioHome2(), AppLocalizationsEs().repeatAudioImport());
  // The list's repeat-audio label reads the same under both of its names.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    // All languages are visited because the table lists only the English wording for these two
    // keys, so a translation changed under one name alone would go unnoticed there.
    const auto texts = AppLocalizations::forLanguage(static_cast<Language>(i));
    // Uses each language's own text for a missing title as the inserted value, so the comparison
    // covers the label exactly as it reads for an untitled entry, and both keys receive the same
    // argument.
    EXPECT_EQ(texts->repeatAudioHome(texts->noTitle()), texts->repeatAudioAppearance(texts->noTitle()));
  }
}

}  // namespace
}  // namespace corvane
