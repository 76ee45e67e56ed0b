// The stop / pause / stop-and-play, volume, wait and add-cue menu models.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "app/editors/add_cue_menu_model.h"
#include "app/editors/cue_kind_text.h"
#include "app/editors/playback_command_editor_model.h"
#include "app/editors/simple_editor_models.h"
#include "app/texts/app_localizations.h"

namespace corvane {
namespace {

// These tests drive the editor models directly, with no widgets: each builds a cue, hands it to a
// model, applies setters and reads back titles, hints, target rows and the saved cue. The
// CommandModel fixture supplies one playlist and one title map, and its command() builds the cue
// being edited. Setter order matters, because changing the kind, the mode or the loop exit also
// changes which targets and fades survive, so checks sit between the steps. The remaining tests
// cover the volume and wait models and the add menu, whose tiles are run through a config of
// recording callbacks.
SimpleCue cell(std::string id, CueType type, std::string title, bool loop = false) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = std::move(title);
  f.loop = loop;
  return SimpleCue(std::move(f));
}

// GoogleTest builds a new fixture for each TEST_F, so a model that changes its own state cannot
// affect the next test.
class CommandModel : public ::testing::Test {
 protected:
  std::unique_ptr<AppLocalizations> t = AppLocalizations::forLanguage(Language::en);
  // Both the order and the loop flags matter. Row titles carry the playlist position, and only a1
  // and a3 are looping audio, which makes a2 the audio cell that a loop exit must leave out.
  std::vector<SimpleCue> playlist{cell("a1", CueType::audio, "Intro", true), cell("w1", CueType::wait, "Wait"),
                                  cell("s1", CueType::servo, "Arm"), cell("a2", CueType::audio, "Rain"),
                                  cell("a3", CueType::audio, "Bells", true)};
  // These names are passed apart from the cells and feed the subtitle of a single target. With an
  // empty map the subtitle falls back to "...", as the pause case further down shows.
  std::map<std::string, std::string> titles{{"a1", "Intro"}, {"a2", "Rain"}, {"a3", "Bells"}, {"s1", "Arm"}};

  // The title is the default for the kind, so a later setKind may replace it. The "keep" tag has
  // no control in the editor; it is there to show that save carries over fields the model does not
  // edit.
  SimpleCue command(CueType type, bool all, std::vector<std::string> ids = {}, bool finishLoop = false) {
    SimpleCue::Fields f;
    f.id = "cmd";
    f.type = type;
    f.title = defaultCommandTitle(type);
    f.targetAll = all;
    f.targetIds = std::move(ids);
    f.finishLoop = finishLoop;
    f.tags = {"keep"};
    return SimpleCue(std::move(f));
  }
};

TEST_F(CommandModel, CandidatesFollowTheKindAndInvalidChoicesDrop) {
  // Only a2 is both in the playlist and a kind that pause accepts. The filter runs in the
  // constructor, before a setter is called.
  PlaybackCommandEditorModel m(playlist, titles, command(CueType::pause, false, {"a2", "s1", "gone", "cmd"}));
  EXPECT_EQ(m.mode(), PlaybackTargetMode::specific);
  EXPECT_EQ(m.chosenIds(), std::vector<std::string>{"a2"});  // servo, missing and itself dropped
  const auto rows = m.candidates(*t);
  // The three audio cells are offered. Rain is the second row but the fourth cell of the playlist,
  // so its title starts with 4, not 2.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].title, "4. Rain");
  EXPECT_EQ(rows[1].kind, "Audio");
  EXPECT_TRUE(rows[1].chosen);
  // Stop also accepts servos, so three audio rows become four, while the wait cell stays out. The
  // title moves to "Stop" because it was still the default for pause.
  m.setKind(CueType::stop);
  EXPECT_EQ(m.candidates(*t).size(), 4u);  // the servo joins
  EXPECT_EQ(m.title(), "Stop");
}

// The second line of a target row names the cell's kind in the language shown, never the
// stored word ("audio", "pluma").
TEST_F(CommandModel, TargetRowsNameTheirKindInTheLanguageShown) {
  const std::vector<SimpleCue> cells{cell("a1", CueType::audio, "Intro"), cell("p1", CueType::pluma, "Reel"),
                                     cell("s1", CueType::servo, "Arm"), cell("l1", CueType::light, "Lamp")};
  struct Case {
    Language language;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {Language::en, {"Audio", "DC motor", "Servo", "Light"}},
      {Language::de, {"Audio", "DC-Motor", "Servo", "Licht"}},
      {Language::ja, {"オーディオ", "DCモーター", "サーボ", "ライト"}},
      {Language::pt, {"Áudio", "Motor DC", "Servo", "Luz"}},
  };
  for (const auto& c : cases) {
    const auto texts = AppLocalizations::forLanguage(c.language);
    // The model keeps no texts of its own: the language goes in with the candidates call. Rows are
    // listed even though the command targets everything, and they follow the order of the cells.
    PlaybackCommandEditorModel m(cells, {}, command(CueType::stop, true));
    std::vector<std::string> kinds;
    for (const auto& row : m.candidates(*texts)) kinds.push_back(row.kind);
    EXPECT_EQ(kinds, c.kinds) << static_cast<int>(c.language);
  }
}

// Every kind has a name of its own in every language: two kinds that read alike would make
// a list of targets ambiguous.
TEST(CueKindText, EveryKindHasItsOwnNameInEveryLanguage) {
  for (Language language : {Language::de, Language::en, Language::es, Language::fr, Language::it, Language::ja,
                            Language::pt, Language::zh}) {
    const auto texts = AppLocalizations::forLanguage(language);
    std::set<std::string> names;
    for (CueType type : kAllCueTypes) {
      const std::string name = cueKindText(type, *texts);
      EXPECT_FALSE(name.empty()) << cueTypeName(type);
      // insert().second is false when the name is already in the set, which is how two kinds
      // sharing a name within one language show up. The set starts empty for each language, so the
      // same word may recur across languages.
      EXPECT_TRUE(names.insert(name).second) << cueTypeName(type) << " reads like another kind: " << name;
    }
  }
}

TEST_F(CommandModel, DefaultTitlesFollowTheKindOwnTitlesStay) {
  // "Stop (Parar)" counts as a default title although it is not the plain "Stop", so the change to
  // pause replaces it.
  auto c = command(CueType::stop, true).copyWith({.title = "Stop (Parar)"});
  PlaybackCommandEditorModel m(playlist, titles, c);
  m.setKind(CueType::pause);
  EXPECT_EQ(m.title(), "Pause");
  // A title entered through setTitle stays when the kind changes, even one that reads like a
  // command name.
  m.setTitle("StopPlay (Parar ➡ Próxima)");
  m.setKind(CueType::stop);
  EXPECT_EQ(m.title(), "StopPlay (Parar ➡ Próxima)");
  // A title of spaces only is filled in at save, using the default for the current kind, here
  // stop.
  m.setTitle("  ");
  EXPECT_EQ(m.save(*t)->title(), "Stop");
}

TEST_F(CommandModel, LoopExitListsLoopingAudioOnlyAndKeepsOneChoice) {
  PlaybackCommandEditorModel m(playlist, titles, command(CueType::stopPlay, true));
  // Both fades are set before the loop exit is switched on, so the zeros in the saved cue show
  // that the loop exit drops them and not that they were empty from the start.
  m.setFadeIn(3);
  m.setFadeOut(2);
  // Turning the loop exit on moves the command from all to specific targets and hides the mode
  // choice, because a loop exit has to name the loop it ends.
  m.setLoopExit(true);
  EXPECT_EQ(m.mode(), PlaybackTargetMode::specific);
  EXPECT_FALSE(m.modeChoiceShown());
  EXPECT_FALSE(m.fadeOutShown());
  const auto rows = m.candidates(*t);
  ASSERT_EQ(rows.size(), 2u);
  // A loop exit holds one target, so checking a3 replaces a1 instead of adding to it. With
  // ordinary specific targets the checks add up.
  m.setTargetChecked("a1", true);
  m.setTargetChecked("a3", true);
  EXPECT_EQ(m.chosenIds(), std::vector<std::string>{"a3"});
  EXPECT_EQ(m.hint(*t), "Escolha o áudio em loop que deve terminar.");
  const auto saved = m.save(*t);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->subtitle(), "Fim do loop → próxima");
  EXPECT_EQ(saved->fadeIn(), 0);
  EXPECT_EQ(saved->fadeOut(), 0);
  EXPECT_TRUE(saved->finishLoop());
  EXPECT_EQ(saved->targetId(), "a3");
  // The loop exit belongs to stopPlay, so changing to stop clears it. Stop has no fade-in either,
  // and the saved value stays 0.
  m.setKind(CueType::stop);
  EXPECT_FALSE(m.loopExit());
  EXPECT_FALSE(m.fadeInShown());
  EXPECT_EQ(m.save(*t)->fadeIn(), 0);
}

TEST_F(CommandModel, SaveWritesTargetsAndTheSubtitleForms) {
  PlaybackCommandEditorModel m(playlist, titles, command(CueType::stop, false));
  EXPECT_EQ(m.save(*t), std::nullopt);  // SPECIFIC with nothing chosen is refused
  EXPECT_EQ(m.hint(*t), t->selectCellsToStop());
  // The ids are checked in playlist order, so the expected list holds whether the model keeps the
  // order of checking or that of the playlist.
  for (const char* id : {"a1", "s1", "a2"}) m.setTargetChecked(id, true);
  m.setFadeOut(1.5);
  auto saved = m.save(*t);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->targetIds(), (std::vector<std::string>{"a1", "s1", "a2"}));
  // targetId is filled only when exactly one target is chosen. With three, the ids live in
  // targetIds alone and the subtitle gives a count.
  EXPECT_EQ(saved->targetId(), std::nullopt);
  EXPECT_EQ(saved->subtitle(), "Command | 3 targets | Fade 1.5s");
  EXPECT_EQ(saved->tags(), std::vector<std::string>{"keep"});
  // With two unchecked, one target is left: targetId and targetIds now both hold a2, and the
  // subtitle names it from the title map.
  m.setTargetChecked("a1", false);
  m.setTargetChecked("s1", false);
  saved = m.save(*t);
  EXPECT_EQ(saved->targetId(), "a2");
  EXPECT_EQ(saved->targetIds(), std::vector<std::string>{"a2"});
  EXPECT_EQ(saved->subtitle(), "Command | Target: Rain | Fade 1.5s");
  // Saving for all targets writes an empty id list, so the a2 chosen before does not linger in the
  // cue.
  m.setMode(PlaybackTargetMode::all);
  saved = m.save(*t);
  EXPECT_TRUE(saved->targetAll());
  EXPECT_TRUE(saved->targetIds().empty());
  EXPECT_EQ(m.hint(*t), t->stopsAllActiveAudios());

  PlaybackCommandEditorModel p(playlist, {}, command(CueType::pause, false, {"a1"}));
  EXPECT_EQ(p.save(*t)->subtitle(), "Command | Target: ... (2-stage)");
  // Fades in the subtitle have one decimal, so 2 reads "2.0s" and 0.5 reads "0.5s".
  PlaybackCommandEditorModel sp(playlist, titles, command(CueType::stopPlay, true));
  sp.setFadeOut(2);
  sp.setFadeIn(0.5);
  EXPECT_EQ(sp.save(*t)->subtitle(), "StopPlay | ALL → Next | Out 2.0s | In 0.5s");
}

TEST_F(CommandModel, ALoopExitCellThatArrivesWithTargetAllKeepsItsIdsUnfiltered) {
  // A cue stored with finishLoop skips the target filter at opening: w1 is a wait cell that would
  // not be offered as a loop, yet it survives. The mode still reads all, but save writes targetAll
  // as false so that the id counts.
  PlaybackCommandEditorModel m(playlist, titles, command(CueType::stopPlay, true, {"w1"}, true));
  EXPECT_FALSE(m.modeChoiceShown());
  EXPECT_EQ(m.mode(), PlaybackTargetMode::all);
  const auto saved = m.save(*t);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->targetAll());
  EXPECT_EQ(saved->targetIds(), std::vector<std::string>{"w1"});
}

TEST(VolumeModel, TitleFollowsTheLevelAndTheTargetMustBeOffered) {
  SimpleCue::Fields f;
  f.id = "vol";
  f.type = CueType::volume;
  f.title = "Volume Adjust";
  // The stored target is not among the offered cells, so the model opens with none, and saving
  // without a target means the master level, with targetAll true.
  f.targetId = "gone";
  f.fadeOut = 2;
  VolumeCueEditorModel m({cell("a1", CueType::audio, "")}, SimpleCue(f));
  EXPECT_EQ(m.target(), std::nullopt);
  m.setVolume(0.35);
  EXPECT_EQ(m.title(), "Volume Master 35%");
  // The percentage is rounded for display, 35.4 to 35, while save writes the exact 0.354.
  m.setVolume(0.354);
  EXPECT_EQ(m.levelPercent(), 35);
  // A recognised default title gets the level written into it; other text comes back unchanged.
  EXPECT_EQ(volumeAutoTitle("Ajuste Volume", 0.8), "Volume Master 80%");
  EXPECT_EQ(volumeAutoTitle("Ajuste de Volumen", 0.8), "Ajuste de Volumen");
  auto saved = m.save();
  EXPECT_TRUE(saved.targetAll());
  EXPECT_EQ(saved.targetId(), std::nullopt);
  EXPECT_DOUBLE_EQ(saved.volume(), 0.354);
  m.setTarget("a1");
  // NaN is ignored, so the level stays at 0.354. Choosing an offered target also turns targetAll
  // off.
  m.setVolume(std::nan(""));
  saved = m.save();
  EXPECT_FALSE(saved.targetAll());
  EXPECT_EQ(saved.targetId(), "a1");
  EXPECT_DOUBLE_EQ(saved.volume(), 0.354);
}

TEST(WaitModel, DurationSliderAndTheDisplayFormat) {
  SimpleCue::Fields f;
  f.id = "wait_1";
  f.type = CueType::wait;
  f.title = "Wait";
  // 45000 is beyond the slider's end, so the slider shows 30000 while the stored delay stays as it
  // is.
  f.delayMs = 45000;
  WaitCueEditorModel m{SimpleCue(f)};
  EXPECT_EQ(m.sliderValue(), 30000);
  m.setTitle(" Hold ");
  EXPECT_EQ(m.save().delayMs(), 45000);  // kept until the slider moves
  EXPECT_EQ(m.save().title(), " Hold ");
  // The slider hands over a fractional value, which is rounded to whole milliseconds: 499.6
  // becomes 500.
  m.setDuration(499.6);
  EXPECT_EQ(m.durationMs(), 500);
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  // Whole seconds have no decimals, other values under a minute have two, and zero parts are left
  // out. For example 65000 is 60000 + 5000, "1m 5s", and 3900000 is one hour plus 300000, "1h 5m".
  for (const Case& c : {Case{0, "0s"}, Case{2000, "2s"}, Case{2500, "2.50s"}, Case{500, "0.50s"}, Case{30000, "30s"},
                        Case{65000, "1m 5s"}, Case{120000, "2m"}, Case{3900000, "1h 5m"}, Case{7200000, "2h"}}) {
    EXPECT_EQ(formatWaitDuration(c.ms), c.text) << c.ms;
  }
}

TEST(AddMenuModel, EightTilesInThreeSectionsCallTheirCallbacks) {
  auto t = AppLocalizations::forLanguage(Language::en);
  const auto sections = addMenuSections(*t);
  ASSERT_EQ(sections.size(), 3u);
  std::vector<std::string> names;
  for (const auto& s : sections)
    for (const auto& row : s.rows)
      for (const auto& tile : row) names.push_back(tile.objectName);
  EXPECT_EQ(names.size(), 8u);
  EXPECT_FALSE(sections[0].rows[0][0].expand);
  EXPECT_FALSE(sections[0].rows[0][0].infoMaxLines.has_value());
  EXPECT_EQ(sections[2].rows.size(), 2u);

  std::vector<std::string> calls;
  AddMenuConfig config;
  config.onPickFileAudio = [&] { calls.push_back("files"); };
  config.onAddCommand = [&](CueType type) { calls.push_back(std::string(cueTypeName(type))); };
  config.onAddVolume = [&](std::optional<SimpleCue> c, std::optional<int> i) {
    calls.push_back(c || i ? "volume-existing" : "volume-new");
  };
  // Set although no tile leads to it: the expected calls below contain no "wait".
  config.onAddWait = [&](std::optional<SimpleCue>, std::optional<int>) { calls.push_back("wait"); };
  // Eight tiles run but five calls are recorded, so an action whose callback is not set in the
  // config has to be passed over quietly.
  for (const auto& s : sections)
    for (const auto& row : s.rows)
      for (const auto& tile : row) runAddMenuAction(config, tile.action);
  EXPECT_EQ(calls, (std::vector<std::string>{"files", "stop", "stopPlay", "pause", "volume-new"}));
  EXPECT_EQ(addMenuSemanticLabel("Next\nPlaylist"), "Next Playlist");
}

}  // namespace
}  // namespace corvane
