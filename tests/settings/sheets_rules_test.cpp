/*
 * Tests the rules behind several sheets without building a widget: MIDI learning, button bindings,
 * the presentation of the pre-show check, the placement of coach mark cards, the low-tier welcome
 * and the help pages. Most are plain functions that get their input and the texts and return what
 * is to be shown. The MIDI and button parts write through a config manager into an in-memory
 * store. A MIDI capture is a coroutine that waits for a key; the manager hands the key over, and
 * the manual loop has to run before the sheet has dealt with it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/input/button_config_manager.h"
#include "app/devices/input/midi_config_manager.h"
#include "app/settings/button_bindings.h"
#include "app/settings/coach_mark_placement.h"
#include "app/settings/help_content.h"
#include "app/settings/midi_sheet_model.h"
#include "app/execution/preflight_service.h"
#include "app/settings/preflight_presentation.h"
#include "app/shell/device_performance_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// ---------------------------------------------------------------- MIDI sheet

TEST(MidiSheet, KeyLabels) {
  // Only a key of three parts with a known kind in the middle gets a readable label. An unknown
  // kind, another separator or a missing number returns the key unchanged, so a row is never
  // blank.
  for (auto [key, label] : std::vector<std::pair<std::string, std::string>>{{"midi:NOTE:60", "Note 60"},
                                                                            {"midi:CC:7", "CC 7"},
                                                                            {"midi:PC:3", "Program 3"},
                                                                            {"midi:XX:3", "midi:XX:3"},
                                                                            {"midi-60", "midi-60"},
                                                                            {"midi:NOTE", "midi:NOTE"}})
    EXPECT_EQ(midiKeyLabel(key), label) << key;
}

// Members are built in this order and destroyed in reverse: the manager needs the loop and the
// store, and the sheet, which points to the manager, goes first.
struct MidiFixture {
  ManualLoop loop;
  MemoryPreferenceStore prefs;
  MidiConfigManager manager{loop, prefs};
  int changed = 0;
  std::unique_ptr<MidiSheetModel> sheet;
  MidiFixture() { open(); }
  // Only the manager and the change callback are set; without a MIDI service the tests play the
  // part of the device by calling completeCapture.
  void open() {
    MidiSheetDeps deps;
    deps.manager = &manager;
    deps.changed = [this] { ++changed; };
    sheet = std::make_unique<MidiSheetModel>(deps);
  }
};

// A key carries one action, so learning it for go takes it away from stop. An action may have many
// keys, and its row shows one of them.
TEST(MidiSheet, ACapturedKeyMovesToItsNewActionAndTheRowShowsTheFirstKeyInMapOrder) {
  MidiFixture f;
  f.manager.setConfig("midi:NOTE:60", {{"type", "stop"}});
  // Runs the capture up to the point where it waits for a key, so capturing is already true on the
  // next line.
  spawn(f.sheet->captureAction("go"));
  EXPECT_TRUE(f.sheet->capturing());
  f.manager.completeCapture("midi:NOTE:60");
  // The capture continues on the loop, not inside completeCapture; the binding is complete only
  // after this.
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.sheet->capturing());
  EXPECT_EQ(f.sheet->mappedKeyFor("stop"), std::nullopt);
  EXPECT_EQ(f.sheet->mappedKeyFor("go"), std::optional<std::string>("midi:NOTE:60"));
  // Moving a key is one change for the listener, not a removal followed by an addition.
  EXPECT_EQ(f.changed, 1);
  EXPECT_NE(f.prefs.getText(MidiConfigManager::kConfigKey)->find("midi:NOTE:60"), std::string::npos);

  // A second key for GO keeps both; removing the shown one shows the other.
  spawn(f.sheet->captureAction("go"));
  f.manager.completeCapture("midi:CC:7");
  f.loop.runUntilIdle();
  // The map's order is not that of the text, where CC:7 would come before NOTE:60.
  EXPECT_EQ(f.sheet->mappedKeyFor("go"), std::optional<std::string>("midi:NOTE:60"));
  f.sheet->removeMapping("midi:NOTE:60");
  EXPECT_EQ(f.sheet->mappedKeyFor("go"), std::optional<std::string>("midi:CC:7"));
}

// A cancelled capture has to end on both sides: the sheet stops capturing and the manager stops
// listening, or the next press would still be taken.
TEST(MidiSheet, CancellingStoresNothing) {
  MidiFixture f;
  spawn(f.sheet->captureAction("pause"));
  f.sheet->cancelCapture();
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.sheet->capturing());
  EXPECT_FALSE(f.manager.listening());
  EXPECT_TRUE(f.manager.configs().empty());
  EXPECT_EQ(f.changed, 0);
}

TEST(MidiSheet, ClosingTheSheetEndsAWaitingCaptureSoTheNextPressIsNotBound) {
  MidiFixture f;
  f.manager.setConfig("midi:NOTE:36", {{"type", "go"}});
  // Left waiting on purpose, for a different action than the one the key already has: a late
  // binding would show up as stop instead of go.
  spawn(f.sheet->captureAction("stop"));
  ASSERT_TRUE(f.manager.listening());
  f.sheet->close();
  // The sheet is destroyed before the loop runs, so whatever the ended capture still has to do
  // must not rely on the sheet.
  f.sheet.reset();
  f.loop.runUntilIdle();
  EXPECT_FALSE(f.manager.listening()) << "the show's next MIDI press must run its action";
  // What the home screen does with that press: the capture is gone, the mapping runs.
  f.manager.completeCapture("midi:NOTE:36");
  f.loop.runUntilIdle();
  // The press found no waiting capture, so it added nothing and the old binding is untouched.
  EXPECT_EQ(f.manager.configs().size(), 1u);
  EXPECT_EQ(configValue(*f.manager.configFor("midi:NOTE:36"), "type"), std::optional<std::string>("go"));
  EXPECT_EQ(f.changed, 0);
}

// ---------------------------------------------------------------- buttons

struct ButtonsFixture {
  ManualLoop loop;
  MemoryPreferenceStore prefs;
  ButtonConfigManager manager{loop, prefs};
  std::unique_ptr<AppLocalizations> en = AppLocalizations::forLanguage(Language::en);
  SimpleCue song{"c-song", CueType::audio, "Song", "/music/intro.wav"};
};

TEST(ButtonBindings, GoStopAndBackBelongToOneButtonOtherCommandsToMany) {
  ButtonsFixture f;
  // Giving go to ws:2 removes the whole entry of ws:1, so that two buttons never both carry it.
  binding_writer::assignCommand(f.manager, "ws:1", "go", std::nullopt, *f.en);
  binding_writer::assignCommand(f.manager, "ws:2", "go", std::nullopt, *f.en);
  EXPECT_FALSE(f.manager.hasConfig("ws:1"));
  EXPECT_EQ(configValue(*f.manager.configFor("ws:2"), "label"), std::optional<std::string>("Executar próxima célula"));
  binding_writer::assignCommand(f.manager, "ws:3", "forward", std::nullopt, *f.en);
  binding_writer::assignCommand(f.manager, "ws:4", "forward", std::nullopt, *f.en);
  binding_writer::assignAudio(f.manager, "ws:5", f.song, *f.en);
  binding_writer::assignAudio(f.manager, "ws:6", f.song, *f.en);
  // Neither forward nor the same audio cue is taken away from the button that had it first.
  for (const char* key : {"ws:3", "ws:4", "ws:5", "ws:6"}) EXPECT_TRUE(f.manager.hasConfig(key)) << key;
  // The target is the cue's id, not its path, while the title goes into the label.
  EXPECT_EQ(*f.manager.configFor("ws:5"),
            (ActionConfig{{"label", "Audio: Song"}, {"type", "audio"}, {"target", "c-song"}}));
}

// The single press and the double press share one entry, so writing one must spare the fields of
// the other.
TEST(ButtonBindings, ACommandWriteReplacesTheBindingButKeepsItsDoublePress) {
  ButtonsFixture f;
  // Starts with fields of both kinds: target and payload belong to the audio action, double_type
  // and tap_window_ms to the double press.
  f.manager.setConfig("key:32", {{"label", "x"}, {"type", "audio"}, {"target", "c-song"}, {"payload", "p"},
                                 {"double_type", "back"}, {"tap_window_ms", "700"}});
  binding_writer::assignCommand(f.manager, "key:32", "stop", std::nullopt, *f.en);
  // The audio fields are gone, stop brings its own fade, and the double press keeps its action and
  // its window of 700. Comparing the whole config also catches a leftover field.
  EXPECT_EQ(*f.manager.configFor("key:32"), (ActionConfig{{"label", "Parar execução"}, {"type", "stop"}, {"fade", "0.0"},
                                                          {"double_type", "back"}, {"tap_window_ms", "700"}}));
  binding_writer::setDoubleTap(f.manager, "key:32", "go");
  // Choosing a double-press action starts the window again at 500; the earlier 700 is not carried
  // over.
  EXPECT_EQ(configValue(*f.manager.configFor("key:32"), "tap_window_ms"), std::optional<std::string>("500"));
  // The word clear is an instruction here, not an action: it removes both double-press fields and
  // leaves the single press alone.
  binding_writer::setDoubleTap(f.manager, "key:32", "clear");
  EXPECT_FALSE(configValue(*f.manager.configFor("key:32"), "double_type"));
  EXPECT_FALSE(configValue(*f.manager.configFor("key:32"), "tap_window_ms"));
  EXPECT_EQ(configValue(*f.manager.configFor("key:32"), "fade"), std::optional<std::string>("0.0"));
}

TEST(ButtonBindings, LabelsKeysAndTapWindows) {
  ButtonsFixture f;
  EXPECT_EQ(buttonKeyLabel("ws:3", *f.en), "Control Button 3");
  EXPECT_EQ(buttonKeyLabel("key:32", *f.en), "Key 32");
  // Only the ws and key prefixes are translated; any other key is shown as it is.
  EXPECT_EQ(buttonKeyLabel("midi:NOTE:60", *f.en), "midi:NOTE:60");
  f.manager.setConfig("ws:2", {{"type", "go"}});
  f.manager.setConfig("ws:10", {{"type", "stop"}});
  // Sorted as text, not by number: the character 1 comes before 2, so ws:10 precedes ws:2.
  EXPECT_EQ(sortedButtonKeys(f.manager), (std::vector<std::string>{"ws:10", "ws:2"}));
  // The start value is held between 300 and 900, so 1200 becomes 900 and 100 becomes 300. A
  // missing or unreadable number gives 500.
  EXPECT_EQ(tapWindowStartValue({{"tap_window_ms", "1200"}}), 900);
  EXPECT_EQ(tapWindowStartValue({{"tap_window_ms", "abc"}}), 500);
  EXPECT_EQ(tapWindowStartValue({}), 500);
  EXPECT_EQ(tapWindowStartValue({{"tap_window_ms", "100"}}), 300);
  EXPECT_EQ(tapWindowSecondsLabel(500), "0.5 s");
  EXPECT_EQ(commandIconFor("sino").icon, "notifications_active");
  // An unknown command still gets an icon, so the caller needs no check of its own.
  EXPECT_EQ(commandIconFor("whatever").icon, "memory");
  // A label is written in the language of its moment and stays so.
  auto ja = AppLocalizations::forLanguage(Language::ja);
  binding_writer::assignCommand(f.manager, "ws:7", "mute", std::nullopt, *f.en);
  EXPECT_EQ(configValue(*f.manager.configFor("ws:7"), "label"), std::optional<std::string>(f.en->muteUnmuteSound()));
  // Makes sure the two languages differ here; otherwise the stored label would say nothing about
  // which one wrote it.
  EXPECT_NE(f.en->muteUnmuteSound(), ja->muteUnmuteSound());
}

// ---------------------------------------------------------------- pre-show check

TEST(PreflightPresentation, KnownFindingsAreToldFromTheirFieldsNotTheirTexts) {
  auto en = AppLocalizations::forLanguage(Language::en);
  // Built while the interface spoke Japanese (whose texts carry their own digits and no
  // "Cue(s)" marker): the English sheet still shows the right count and cues.
  PreflightItem missing{"playlist_missing_files", "ファイルが見つかりません (3)", "キュー 9 件", PreflightSeverity::critical,
                        "x"};
  // The fields disagree with the texts on purpose: the title says 3 and the detail 9, so a result
  // of 2 can only come from here.
  missing.number = 2;
  missing.cells = {2, 5, 6, 7};
  const PreflightTile tile = presentPreflightItem(missing, *en);
  EXPECT_EQ(tile.title, en->fileNotFoundPreflight(2));
  // Neighbouring cue numbers are drawn together: 2 stands alone, and 5, 6, 7 become #5–7 with an
  // en dash.
  EXPECT_EQ(tile.detail, en->cuesAudioFileDoesPreflight("#2, #5\u20137"));
  EXPECT_TRUE(tile.tappable());
  EXPECT_EQ(tile.tap, PreflightTap::closeForPlaylist);

  PreflightItem ok{"playlist_ok", "Playlist validated", "12 audio cue(s) checked. No issues.", PreflightSeverity::ok,
                   std::nullopt};
  ok.number = 12;
  // The count comes from the field again, and a finding without a hint offers nothing to tap.
  EXPECT_EQ(presentPreflightItem(ok, *en).detail, en->audioCuesCheckedNo(12));
  EXPECT_FALSE(presentPreflightItem(ok, *en).tappable());

  // Without the fields: 0 and an empty list, never a number dug out of a text.
  PreflightItem bare{"playlist_missing_paths", "Audio without file (3)", "Cue(s) #1–3.", PreflightSeverity::critical,
                     std::nullopt};
  const PreflightTile bareTile = presentPreflightItem(bare, *en);
  EXPECT_EQ(bareTile.title, en->audioWithoutFilePreflight(0));
  EXPECT_FALSE(bareTile.actionLabel) << "no hint, no label";
  EXPECT_FALSE(bareTile.tappable());

  // An id the presentation does not know keeps its own title and detail. Its hint still becomes
  // the action label, but the tile leads nowhere, so a label alone does not make it tappable.
  PreflightItem unknown{"custom_check", "Own title", "Own detail", PreflightSeverity::warning, "Own hint"};
  const PreflightTile unknownTile = presentPreflightItem(unknown, *en);
  EXPECT_EQ(unknownTile.title, "Own title");
  EXPECT_EQ(unknownTile.actionLabel, std::optional<std::string>("Own hint"));
  EXPECT_FALSE(unknownTile.tappable());

  PreflightItem routeError{"audio_route_error", "x", "y", PreflightSeverity::warning, std::nullopt};
  // The cause is kept apart from the translated sentence, so it can be put into the sentence of
  // any language.
  routeError.cause = "device busy";
  EXPECT_EQ(presentPreflightItem(routeError, *en).detail, en->couldNotCheckAudioPreflight("device busy"));
}

// Joins the two halves: what the checks store in number, cells and cause must be enough to tell
// each finding in another language.
TEST(PreflightPresentation, TheReportBuilderFillsTheFieldsTheSheetReads) {
  // Built in Japanese, shown in English: what the checks found comes through unchanged.
  ShowPreflightDeps deps;
  // Each cue leads to a known finding: the first has no path, the next two name files that are
  // absent, and the stop cue has no target. The stop cue's empty path must not count as audio
  // without a file.
  deps.cues = {SimpleCue("a", CueType::audio, "No file", ""), SimpleCue("b", CueType::audio, "Gone", "/x/b.wav"),
               SimpleCue("c", CueType::audio, "Gone too", "/x/c.wav"), SimpleCue("d", CueType::stop, "Stop", "")};
  deps.filePresence = [](const std::string&) { return FilePresence::absent; };
  // A failing audio check must end as a finding with this message as its cause, not abort the
  // report.
  deps.reachAudioSession = [] { throw std::runtime_error("device busy"); };
  deps.texts = [] { return AppLocalizations::forLanguage(Language::ja); };
  PreflightService service(deps);
  std::optional<Result<PreflightReport>> built;
  // Service and result are passed as parameters because the coroutine's frame keeps copies of
  // them; captures would be lost with the temporary lambda.
  spawn([](PreflightService* s, std::optional<Result<PreflightReport>>* out) -> Task<void> {
    Task<Result<PreflightReport>> building = s->buildReport();
    out->emplace(co_await std::move(building));
  }(&service, &built));
  // None of the callbacks waits, so the report has to be there as soon as spawn returns.
  ASSERT_TRUE(built && built->isSuccess());
  const auto& items = built->value().items();
  // The order is part of what is tested, since the checks below go by position: missing paths,
  // missing files, the stop cue, the audio error.
  ASSERT_EQ(items.size(), 4u);
  auto en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(presentPreflightItem(items[0], *en).detail, en->cuesWithNoAudio("#1"));
  EXPECT_EQ(presentPreflightItem(items[1], *en).title, en->fileNotFoundPreflight(2));
  // The numbers are positions in the whole cue list, counted from one, so the second and third cue
  // read as #2–3.
  EXPECT_EQ(presentPreflightItem(items[1], *en).detail, en->cuesAudioFileDoesPreflight("#2\u20133"));
  EXPECT_EQ(presentPreflightItem(items[2], *en).detail, en->cuesStopPausePlayPreflight("#4"));
  EXPECT_EQ(presentPreflightItem(items[3], *en).detail, en->couldNotCheckAudioPreflight("device busy"));
}

TEST(PreflightPresentation, HeaderFollowsTheWorstFinding) {
  auto en = AppLocalizations::forLanguage(Language::en);
  const PreflightItem okItem{"playlist_ok", "", "", PreflightSeverity::ok, std::nullopt};
  const PreflightItem warn{"audio_route_wired", "", "", PreflightSeverity::warning, "h"};
  const PreflightItem crit{"playlist_empty", "", "", PreflightSeverity::critical, "h"};
  struct Case {
    std::vector<PreflightItem> items;
    std::string summary;
    std::string button;
  };
  // An empty report counts as ready. Warnings change the summary but leave the button as it is; a
  // single critical finding turns it into a continue-anyway. With both kinds present, the summary
  // gives both counts.
  for (const Case& c : std::vector<Case>{{{}, en->everythingReadyForShow(), en->startShow()},
                                         {{okItem}, en->everythingReadyForShow(), en->startShow()},
                                         {{okItem, warn}, en->warningsCheckBeforeContinuing(1), en->startShow()},
                                         {{crit}, en->criticalIssuesActionRequired(1), en->continueAnyway()},
                                         {{crit, warn, warn}, en->criticalIssuesWarnings(1, 2), en->continueAnyway()}}) {
    const PreflightHeader h = presentPreflightHeader(PreflightReport(c.items), *en);
    EXPECT_EQ(h.summary, c.summary);
    EXPECT_EQ(h.mainButton, c.button);
  }
}

// The report of a show whose playlist is fine, as the checks build it: all it warns of is
// the standing reminder to check the output. With no output the sheet must not read as
// ready, in whatever language it speaks, and the words are the home banner's.
TEST(PreflightPresentation, NoSoundOutputIsAnErrorOnTopThatTheHeaderCounts) {
  // The first item carries its cue count of 3, the second is the lasting warning. So every header
  // below has one warning to count, with or without an output problem.
  const PreflightReport checked({PreflightItem{"playlist_ok", "", "", PreflightSeverity::ok, std::nullopt, 3},
                                 PreflightItem{"audio_route_wired", "", "", PreflightSeverity::warning, "h"}});
  using Kind = AudioOutputEvent::Kind;
  struct Case {
    // Empty means that no output event is pending, which must show the same report as an output
    // that has come back.
    std::optional<AudioOutputEvent> problem;
    std::function<std::string(const AppLocalizations&)> line;  // empty: no line
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {AudioOutputEvent{Kind::back, "USB interface", ""}, {}},
      {AudioOutputEvent{Kind::missing, "", "no audio output device found"},
       [](const AppLocalizations& t) { return t.audioOutputMissingNotice(); }},
      {AudioOutputEvent{Kind::lost, "USB interface", "unplugged"},
       [](const AppLocalizations& t) { return t.audioOutputLostNotice("USB interface"); }},
  };
  for (const Language language : {Language::en, Language::de, Language::ja}) {
    auto t = AppLocalizations::forLanguage(language);
    for (const Case& c : cases) {
      // An empty std::function throws when called, so the trace asks first whether there is a
      // line.
      SCOPED_TRACE(c.line ? c.line(*t) : "no line in language " + std::to_string(static_cast<int>(language)));
      const PreflightReport shown = withOutputFinding(checked, c.problem);
      const PreflightHeader header = presentPreflightHeader(shown, *t);
      if (!c.line) {
        // The comparison covers the whole report: an output that works must not leave even a
        // harmless extra item.
        EXPECT_EQ(shown, checked);
        EXPECT_EQ(header.summary, t->warningsCheckBeforeContinuing(1));
        EXPECT_EQ(header.mainButton, t->startShow());
        continue;
      }
      ASSERT_EQ(shown.items().size(), checked.items().size() + 1);
      // The output finding is put in front, so it is the first thing read.
      const PreflightTile line = presentPreflightItem(shown.items().front(), *t);
      EXPECT_EQ(line.title, c.line(*t));
      EXPECT_EQ(line.severity, PreflightSeverity::critical);
      EXPECT_FALSE(line.tappable());
      // The findings of the checks follow in their old order; the output line is added and
      // replaces none of them.
      EXPECT_EQ(std::vector<PreflightItem>(shown.items().begin() + 1, shown.items().end()), checked.items());
      EXPECT_EQ(header.worst, PreflightSeverity::critical);
      // One critical finding from the output plus the one warning that was already there.
      EXPECT_EQ(header.summary, t->criticalIssuesWarnings(1, 1));
      EXPECT_EQ(header.mainButton, t->continueAnyway());
    }
  }
}

TEST(PreflightPresentation, BatteryHelpTakesItsPercentFromTheCurrentReport) {
  auto en = AppLocalizations::forLanguage(Language::en);
  PreflightItem tapped{"battery_low", "", "", PreflightSeverity::warning, "h"};
  tapped.number = 25;
  // The same finding with a newer reading, as a refreshed report would hold it while the older
  // tile is still on the screen.
  PreflightItem fresh = tapped;
  fresh.number = 18;
  // The current report's item with the same id wins, so 18 replaces 25. Without such an item the
  // tapped one is used as it was.
  EXPECT_EQ(preflightHelpFor(tapped, PreflightReport({fresh}), *en).title, en->controllerBatteryLow(18));
  EXPECT_EQ(preflightHelpFor(tapped, PreflightReport(), *en).title, en->controllerBatteryLow(25));
}

// ---------------------------------------------------------------- coach marks

TEST(CoachMarkPlacement, SideAboveOrBelowByRoom) {
  const CoachInsets none;
  // Ends at 100, which leaves 600 of the 700 free at its right.
  const CoachRect button{40, 300, 60, 40};
  // 700 wide with room at the right: the card goes right; at 699 it goes above or below.
  EXPECT_EQ(computeCoachPlacement(700, 600, none, button).side, CoachTipSide::right);
  // At 699 both sides are ruled out, whatever the room beside the target.
  EXPECT_NE(computeCoachPlacement(699, 600, none, button).side, CoachTipSide::right);
  EXPECT_NE(computeCoachPlacement(699, 600, none, button).side, CoachTipSide::left);
  // Room at the left only.
  EXPECT_EQ(computeCoachPlacement(1280, 720, none, {1100, 300, 100, 40}).side, CoachTipSide::left);
  // Equal, small room above and below: below.
  const double h = 300;
  // The target starts at 130 and ends at 170 of 300, which leaves 130 on either side of it.
  const CoachRect centred{0, (h - 40) / 2, 200, 40};
  const auto tie = computeCoachPlacement(500, h, none, centred);
  EXPECT_EQ(tie.side, CoachTipSide::below);
  // A target low on the screen: above.
  EXPECT_EQ(computeCoachPlacement(500, 720, none, {0, 650, 200, 40}).side, CoachTipSide::above);
}

// Each pair of cases sits on the two sides of one limit, so moving a limit by one breaks a case.
TEST(CoachMarkPlacement, ThresholdsOfHeightAndWidth) {
  const CoachInsets none;
  // Enough room 136 at height 560: a room below of exactly 136 goes below though above has more.
  const double rb560 = 136;
  // Built from the bottom up: screen margin 12, gap 16, the wanted room, the target's height 40.
  // That puts the top at 356 and leaves 356 - 28 = 328 above, far more than the 136 below, which
  // still wins because it is enough.
  const CoachRect t560{0, 560 - 12 - 16 - rb560 - 40, 100, 40};
  EXPECT_EQ(computeCoachPlacement(500, 560, none, t560).side, CoachTipSide::below);
  // At 559 the enough-room value is 112: 120 below, more above → still below (120 ≥ 112).
  const CoachRect t559{0, 559 - 12 - 16 - 120 - 40, 100, 40};
  EXPECT_EQ(computeCoachPlacement(500, 559, none, t559).side, CoachTipSide::below);
  // The same 120 below is too little at height 560, where 136 is asked for, so the larger room of
  // 344 above is taken.
  const CoachRect t560b{0, 560 - 12 - 16 - 120 - 40, 100, 40};
  EXPECT_EQ(computeCoachPlacement(500, 560, none, t560b).side, CoachTipSide::above);
  // Margins: 20 at width 360, 12 at 359.
  EXPECT_EQ(computeCoachPlacement(360, 640, none, {10, 10, 50, 50}).rect.left, 20);
  EXPECT_EQ(computeCoachPlacement(359, 640, none, {10, 10, 50, 50}).rect.left, 12);
  // Card below a target keeps the gap and the arrow points at the target's centre.
  const CoachRect target{100, 100, 80, 40};
  const auto p = computeCoachPlacement(500, 800, none, target);
  // The target ends at 140, and the gap of 16 puts the card at 156.
  EXPECT_EQ(p.rect.top, 156);
  // The target's centre is at 140, so an arrow 24 wide starts at 128.
  EXPECT_EQ(coachArrowRect(p, target), (CoachRect{128, 145, 24, 12}));
  // The hole is 10 larger than the target on each side: 100 - 10 = 90, and 80 + 20 = 100 wide.
  EXPECT_EQ(coachSpotlightHole(target), (CoachRect{90, 90, 100, 60}));
}

// A target that fills most of a 1024 x 600 screen, as the cue list does, leaves 96 below it:
// the card grows to its content over the target instead of scrolling, and stays on screen.
TEST(CoachMarkPlacement, ACardGrowsToItsContentAndStaysOnTheScreen) {
  const CoachInsets none;
  // The list ends at 510. After the gap of 16 and the margin of 12, 62 remain below and 12 above,
  // so below is the better side though neither has enough room. The height of 96 is the least a
  // card gets.
  const CoachRect list{10, 40, 1004, 470};
  const auto below = computeCoachPlacement(1024, 600, none, list);
  ASSERT_EQ(below.side, CoachTipSide::below);
  ASSERT_EQ(below.rect.height, 96);
  struct Case {
    const char* what;
    CoachTipPlacement placement;
    double content;
    CoachRect card;
  };
  const CoachTipPlacement above{{20, 300, 400, 150}, CoachTipSide::above};
  const CoachTipPlacement right{{400, 250, 300, 174}, CoachTipSide::right};
  // The expected rectangles follow from the edge that stays put. Below, the card may end at 600 -
  // 12 = 588, so content of 140 starts at 448. Above, the bottom stays at 300 + 150 = 450, so 120
  // starts at 330 and 220 at 230. At the side, the centre stays at 250 + 87 = 337, so 200 starts
  // at 237. The most a card can get is 600 - 24 = 576.
  const Case cases[] = {
      {"short content keeps the least height", below, 40, {20, 492, 984, 96}},
      {"content taller than the room grows upwards over the target", below, 140, {20, 448, 984, 140}},
      {"never beyond the screen: it scrolls only then", below, 900, {20, 12, 984, 576}},
      {"above keeps its bottom next to the target", above, 120, {20, 330, 400, 120}},
      {"above, taller than its room", above, 220, {20, 230, 400, 220}},
      {"above, clamped to the top margin", {{20, 12, 400, 100}, CoachTipSide::above}, 180, {20, 12, 400, 180}},
      {"at the side it stays centred on the target", right, 200, {400, 237, 300, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitCoachCard(c.placement, c.content, 600, none), c.card) << c.what;
  }
  // The insets of the screen count as its edges.
  EXPECT_EQ(fitCoachCard(below, 900, 600, CoachInsets{0, 30, 0, 20}), (CoachRect{20, 42, 984, 526}));
}

// ---------------------------------------------------------------- device tier

TEST(DeviceTierWelcome, OfferedOnceAndOnlyForALowTier) {
  MemoryPreferenceStore prefs;
  DevicePerformanceService ultra([] { return DeviceInfo{16384, 8192, 8, true}; });
  ultra.initialize();
  EXPECT_FALSE(takeDeviceTierWelcome(deviceTierFacts(ultra), prefs));
  // A refusal must not use up the offer: the key is written only when the welcome is really taken.
  EXPECT_FALSE(prefs.containsKey(kDeviceTierWelcomeShownKey));
  // Never initialized, so its tier is not known yet, and an unknown tier must not be treated as a
  // low one.
  DevicePerformanceService notYet;
  EXPECT_FALSE(takeDeviceTierWelcome(deviceTierFacts(notYet), prefs));

  // Built by hand because the device information is missing here; the offer must cope with that.
  const DeviceTierFacts low{true, PerformanceTier::low, std::nullopt, 12};
  const auto offered = takeDeviceTierWelcome(low, prefs);
  ASSERT_TRUE(offered);
  EXPECT_EQ(offered->memoryMb, 0) << "no device information reads as 0 MB";
  // Taking the offer also records it, so the caller has nothing to store and a second call comes
  // back empty.
  EXPECT_EQ(prefs.getBool(kDeviceTierWelcomeShownKey), std::optional<bool>(true));
  EXPECT_FALSE(takeDeviceTierWelcome(low, prefs)) << "once per installation";
}

TEST(HelpContent, PagesSectionsAndSupportAddress) {
  auto en = AppLocalizations::forLanguage(Language::en);
  const auto pages = onboardingPages(*en);
  // The constant is used apart from the list, so adding or removing a page must change both.
  ASSERT_EQ(static_cast<int>(pages.size()), kOnboardingPageCount);
  EXPECT_EQ(pages[0].paragraphs.size(), 2u);
  EXPECT_TRUE(pages[3].paragraphs.empty());
  EXPECT_EQ(pages[1].chips.size(), 3u);
  // The compact layout applies below 700; 700 itself is already the wide one.
  EXPECT_TRUE(onboardingCompact(699));
  EXPECT_FALSE(onboardingCompact(700));
  const auto sections = faqSections(*en, 0xFFF3A22D);
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].items.size(), 5u);
  // The last section takes the accent passed in, so the caller's colour reaches it unchanged.
  EXPECT_EQ(sections[3].accent, 0xFFF3A22Du);
  MemoryPreferenceStore prefs;
  EXPECT_EQ(supportEmail(prefs), kDefaultSupportEmail);
  // A stored address takes the place of the default from the next call on.
  prefs.setText(kSupportEmailKey, "help@example.org");
  EXPECT_EQ(supportEmail(prefs), "help@example.org");
}

}  // namespace
}  // namespace corvane
