/*
 * Checks the pre-show report at each stage: how cell numbers are written as ranges, how items are
 * grouped by severity, what the service finds for a given cue list, and which forms the texts must
 * keep in each language. A service test fills a ShowPreflightDeps through deps(), replaces single
 * callbacks where it needs to, and passes it to run(), which drives the asynchronous build on a
 * manual loop. Results are then looked up by id or compared as an ordered list of ids. Many texts
 * are compared word for word, so new wording in the catalogue has to be matched here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "base/async.h"
#include "app/execution/preflight_service.h"
#include "app/texts/app_localizations.h"
#include "tests/execution/guardian_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// --- formatCellRanges ---

TEST(FormatCellRanges, WritesRunsOfConsecutiveCells) {
  // Two neighbouring cells already form a run, so {1, 2} gives one range and not two entries. In
  // {1, 2, 3, 5, 7, 8} the gaps at 4 and 6 end a run each, which leaves 1 to 3, a lone 5, and 7 to
  // 8. The # stands only before the first cell of a run, and the dash is an en dash, not a hyphen.
  const std::vector<std::pair<std::vector<int>, std::string>> table = {
      {{}, ""},
      {{4}, "#4"},
      {{1, 2}, "#1\u20132"},
      {{1, 2, 3, 5, 7, 8}, "#1\u20133, #5, #7\u20138"},
      {{2, 3, 4, 9}, "#2\u20134, #9"},
      {{1, 3, 5}, "#1, #3, #5"},
      {{10, 11, 12, 13}, "#10\u201313"},
  };
  for (const auto& [cells, text] : table) EXPECT_EQ(formatCellRanges(cells), text);
}

// --- the report ---

TEST(PreflightReportTest, SortsItsItemsBySeverity) {
  // The warnings b and d stand on either side of the critical item, so finding d at index 1 shows
  // that filtering keeps the order in which the items were passed in.
  const PreflightReport report({{"a", "A", "", PreflightSeverity::ok, std::nullopt},
                                {"b", "B", "", PreflightSeverity::warning, std::nullopt},
                                {"c", "C", "", PreflightSeverity::critical, "fix"},
                                {"d", "D", "", PreflightSeverity::warning, std::nullopt}});
  EXPECT_TRUE(report.hasWarnings());
  EXPECT_TRUE(report.hasCritical());
  ASSERT_EQ(report.warningItems().size(), 2u);
  EXPECT_EQ(report.warningItems()[1].id, "d");
  EXPECT_EQ(report.criticalItems().at(0).id, "c");
  EXPECT_FALSE(PreflightReport().hasWarnings());
  EXPECT_EQ(toString(PreflightSeverity::critical), "PreflightSeverity.critical");
  // The order of the enumerators carries meaning here: moving warning after critical would break
  // this comparison.
  EXPECT_LT(PreflightSeverity::warning, PreflightSeverity::critical);
}

// --- the service ---

class PreflightTest : public ::testing::Test {
 protected:
  // The callbacks read the fixture when they are called, so a test may still change visionRunning
  // or the pose fields after deps() returns, as long as it does so before run().
  ShowPreflightDeps deps(std::vector<SimpleCue> cues) {
    ShowPreflightDeps d;
    d.cues = std::move(cues);
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    d.visionLiveRunning = [this] { return visionRunning; };
    // The lambda is not a coroutine itself but hands the fixture pointer to one. The pointer is
    // kept in the coroutine's frame, so a suspended task does not depend on the lambda object, as
    // a coroutine lambda with captures would.
    d.activePoseCount = [this]() -> Task<int> { return countPoses(this); };
    return d;
  }

  static Task<int> countPoses(PreflightTest* self) {
    // Counted before the throw, so a read that fails still counts as a load.
    ++self->poseLoads;
    if (self->poseError) throw std::runtime_error(*self->poseError);
    co_return self->activePoses;
  }

  // The service lives only for this call, so the loop has to run until idle before the function
  // returns; a task left suspended would otherwise outlast the service it works on.
  Result<PreflightReport> run(ShowPreflightDeps d) {
    PreflightService service(std::move(d));
    const auto result = startTask(service.buildReport());
    loop.runUntilIdle();
    EXPECT_TRUE(result->has_value());
    // Moved out of the task's result slot, so the caller owns the report and can keep references
    // into it.
    return std::move(**result);
  }

  static std::vector<std::string> ids(const PreflightReport& report) {
    std::vector<std::string> out;
    for (const auto& item : report.items()) out.push_back(item.id);
    return out;
  }

  // The returned reference points into the report, which must therefore outlive it. An id that is
  // not there throws with the id as its text, and GoogleTest reports that as a failed test.
  static const PreflightItem& item(const PreflightReport& report, const std::string& id) {
    for (const auto& i : report.items())
      if (i.id == id) return i;
    throw std::out_of_range(id);
  }

  ManualLoop loop;
  bool visionRunning = false;
  int activePoses = 0;
  int poseLoads = 0;
  std::optional<std::string> poseError;
};

// An end of 0 means that no end point is set, so the defaults describe an untrimmed sound.
SimpleCue audio(std::string id, std::string path, double start = 0, double end = 0) {
  return SimpleCue(std::move(id), CueType::audio, "T", std::move(path)).copyWith({.start = start, .end = end});
}

SimpleCue command(std::string id, CueType type) {
  return SimpleCue(std::move(id), type, "T", "");
}

TEST_F(PreflightTest, AnEmptyListIsCriticalAndNothingElseOfThePlaylistIsSaid) {
  const auto result = run(deps({}));
  ASSERT_TRUE(result.isSuccess());
  const PreflightReport& report = result.value();
  // The whole list is compared in order, so a playlist_ok item beside the critical one would fail
  // the test.
  EXPECT_THAT(ids(report), ElementsAre("playlist_empty", "audio_route_wired"));
  const PreflightItem& empty = report.items()[0];
  EXPECT_EQ(empty.title, "Empty playlist");
  EXPECT_EQ(empty.detail, "No cells in the playlist. Add cues before starting.");
  EXPECT_EQ(empty.severity, PreflightSeverity::critical);
  EXPECT_TRUE(empty.hint && !empty.hint->empty());

  const PreflightItem& route = report.items()[1];
  EXPECT_EQ(route.title, "Audio output: wired / internal");
  EXPECT_EQ(route.detail, "No Bluetooth device detected. Check that the audio output is correct for the show.");
  EXPECT_EQ(route.severity, PreflightSeverity::warning);
  EXPECT_EQ(route.hint, "Check output");
  EXPECT_EQ(poseLoads, 0);  // gesture control is off: no vision item, no pose library read
}

TEST_F(PreflightTest, AListWithoutSoundsIsValidatedWithACountOfZero) {
  // Both cues have an empty path, yet neither is reported as missing a file, because a divider and
  // a wait play no sound. The detail counts sounds and not cells, hence 0 for a list of two.
  const auto result = run(deps({command("d", CueType::actDivider), command("w", CueType::wait)}));
  const PreflightItem& ok = item(result.value(), "playlist_ok");
  EXPECT_EQ(ok.title, "Playlist validated");
  EXPECT_EQ(ok.detail, "0 audio cue(s) checked. No issues.");
  EXPECT_EQ(ok.severity, PreflightSeverity::ok);
  EXPECT_FALSE(ok.hint.has_value());
}

TEST_F(PreflightTest, CellsWithoutAPathAreCountedAndListedAsRanges) {
  // Cell 4 also has an invalid trim, which is not checked without a path.
  const auto result = run(deps({audio("1", "assets/a.wav"), audio("2", ""), audio("3", ""), audio("4", "", 5, 5),
                                audio("5", "assets/b.wav"), command("6", CueType::wait), audio("7", "assets/c.wav"),
                                audio("8", "assets/d.wav"), audio("9", "")}));
  const PreflightReport& report = result.value();
  // Cells 2, 3, 4 and 9 are sounds with an empty path, so the title counts 4 while the detail
  // needs just two entries. The wait cue in cell 6 has an empty path as well and is not counted.
  EXPECT_THAT(ids(report), ElementsAre("playlist_missing_paths", "audio_route_wired"));
  const PreflightItem& missing = report.items()[0];
  EXPECT_EQ(missing.title, "Audio without file (4)");
  EXPECT_EQ(missing.detail, "Cue(s) #2\u20134, #9 have no audio path set.");
  EXPECT_EQ(missing.severity, PreflightSeverity::critical);
  EXPECT_TRUE(missing.hint.has_value());
}

TEST_F(PreflightTest, MissingFilesAreFoundOnDiskButPackagedSoundsNeverAre) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-preflight-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string present = (dir / "present.wav").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the service looks for it.
  std::ofstream(present) << "RIFF";
  ShowPreflightDeps d = deps({audio("1", present), audio("2", (dir / "gone.wav").string()),
                              audio("3", "assets/never/on/disk.wav"), audio("4", dir.string())});
  d.filePresence = nullptr;  // the real file system
  const auto result = run(std::move(d));
  // The run is over and its report holds finished texts, so the folder can go before the checks,
  // and a failing check cannot leave it behind.
  std::filesystem::remove_all(dir);

  const PreflightReport& report = result.value();
  EXPECT_THAT(ids(report), ElementsAre("playlist_missing_files", "audio_route_wired"));
  EXPECT_EQ(report.items()[0].title, "File not found (2)");  // cell 4 is a folder, not a sound
  EXPECT_EQ(report.items()[0].detail, "Cue(s) #2, #4: audio file does not exist on the device.");
  EXPECT_EQ(report.items()[0].hint, "Choose audio");  // the label the missing-path item shares
}

TEST_F(PreflightTest, TrimsAndTargetsAreWarningsInTheirOwnOrder) {
  // A trim is invalid when an end is set and the start is not below it. Equal values count as
  // invalid, so 5 to 5 is reported just like 7 to 3.
  const auto result = run(deps({
      audio("1", "assets/a.wav", 0, 5),  // fine
      audio("2", "assets/a.wav", 5, 5),  // invalid
      audio("3", "assets/a.wav", 5, 0),  // fine: no end point
      audio("4", "assets/a.wav", 7, 3),  // invalid
      command("5", CueType::stop).copyWith({.targetAll = true}), command("6", CueType::stop),
      command("7", CueType::pause).copyWith({.targetId = "1"}),
      command("8", CueType::stopPlay).copyWith({.targetIds = std::vector<std::string>{"1"}}),
      command("9", CueType::pause), command("10", CueType::goto_),  // not a command that needs a target here
  }));
  const PreflightReport& report = result.value();
  // Warnings alone are enough to withhold the playlist_ok item, although nothing here is critical.
  EXPECT_THAT(ids(report), ElementsAre("playlist_invalid_clips", "playlist_missing_targets", "audio_route_wired"));
  EXPECT_EQ(report.items()[0].title, "Invalid trim (2)");
  EXPECT_EQ(report.items()[0].detail, "Cue(s) #2, #4: trim start \u2265 end. The audio will play in full.");
  EXPECT_EQ(report.items()[1].title, "Command without target (2)");
  // Cells 5, 7 and 8 each use a different way of naming a target: targetAll, targetId and
  // targetIds. Any one of them satisfies the check, so only the bare stop in 6 and the bare pause
  // in 9 remain.
  EXPECT_EQ(report.items()[1].detail, "Cue(s) #6, #9: Stop/Pause/Play with no target set.");
  EXPECT_EQ(report.items()[0].hint, report.items()[1].hint);
  EXPECT_FALSE(report.hasCritical());
}

TEST_F(PreflightTest, AFileSystemThatCannotAnswerEndsTheRunWithoutAReport) {
  ShowPreflightDeps d = deps({audio("1", "/x/a.wav"), audio("2", "/x/b.wav")});
  // An unknown answer is not the same as a missing file: it must not turn into a
  // playlist_missing_files item, since the service cannot tell whether the sound is there.
  d.filePresence = [](const std::string& path) {
    return path == "/x/b.wav" ? FilePresence::unknown : FilePresence::present;
  };
  const auto result = run(std::move(d));
  ASSERT_TRUE(result.isFailure());
  // The failure has to name the cell that could not be checked; the first cell was answered as
  // present.
  EXPECT_NE(result.failure().message().find("#2"), std::string::npos);
}

TEST_F(PreflightTest, AnUnreachableAudioSessionBecomesAWarning) {
  ShowPreflightDeps d = deps({audio("1", "assets/a.wav")});
  // The exception must not escape the build. Its text ends up in the item's detail, and the run
  // still succeeds with a report.
  d.reachAudioSession = [] { throw std::runtime_error("no session"); };
  const auto result = run(std::move(d));
  const PreflightItem& route = item(result.value(), "audio_route_error");
  EXPECT_EQ(route.title, "Audio route unavailable");
  EXPECT_EQ(route.detail, "Could not check the audio route: no session");
  EXPECT_EQ(route.severity, PreflightSeverity::warning);
  EXPECT_FALSE(route.hint.has_value());
}

TEST_F(PreflightTest, LiveGestureControlIsCheckedForActivePoses) {
  visionRunning = true;
  struct Case {
    int poses;
    std::optional<std::string> error;
    PreflightItem expected;
  };
  // Whole items are compared, including the fields after the hint: the pose count 3 is set only in
  // the good case, and the raw error text only in the failing one. The expected Vision texts are
  // Portuguese even though deps() supplies the English catalogue.
  const std::vector<Case> cases = {
      {0,
       std::nullopt,
       {"vision_no_poses", "Vision sem poses ativas",
        "Vision está ligado mas nenhuma pose ativa foi encontrada. O controle por câmera não funcionará.",
        PreflightSeverity::critical, "Calibrar Vision"}},
      {3,
       std::nullopt,
       {"vision_ok", "Vision calibrado (3 pose(s))", "3 pose(s) ativa(s) carregada(s). Vision pronto.",
        PreflightSeverity::ok, std::nullopt, 3}},
      {0,
       "arquivo corrompido",
       {"vision_error", "Vision: erro ao verificar poses",
        "Não foi possível verificar calibração do Vision: arquivo corrompido", PreflightSeverity::warning,
        std::nullopt, std::nullopt, {}, "arquivo corrompido"}},
  };
  for (const Case& c : cases) {
    // Both fields are set in each round because the fixture keeps them between runs; an error left
    // over from an earlier case would hide the pose count of the next.
    activePoses = c.poses;
    poseError = c.error;
    const auto result = run(deps({}));
    const PreflightReport& report = result.value();
    // The empty cue list adds the same two items in each round, and the vision item comes after
    // them, which is why back() finds it below.
    EXPECT_THAT(ids(report), ElementsAre("playlist_empty", "audio_route_wired", c.expected.id));
    EXPECT_EQ(report.items().back(), c.expected);
  }
}

TEST_F(PreflightTest, ItemsSpeakTheCurrentLanguage) {
  ShowPreflightDeps d = deps({audio("1", "")});
  d.texts = [] { return AppLocalizations::forLanguage(Language::ja); };
  const auto result = run(std::move(d));
  // The Japanese title puts the count in full-width parentheses, unlike the ASCII ones of the
  // English title.
  EXPECT_EQ(result.value().items()[0].title, "ファイルのないオーディオ（1）");
}

// --- the catalogue texts ---

// The pre-show check sheet reads the count back out of the parentheses of a title and the
// cell list out of a detail after "Cue(s) ": every language must keep both forms.
TEST(PreflightTexts, EveryLanguageKeepsTheFormsTheSheetReadsBack) {
  // Walks the enum by number, so a language added within kLanguageCount is covered without
  // touching this test. The trace names the language tag when a check fails.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const auto t = AppLocalizations::forLanguage(static_cast<Language>(i));
    SCOPED_TRACE(std::string(t->localeTag()));
    const bool wide = t->language() == Language::ja || t->language() == Language::zh;
    // The Japanese and Chinese texts use full-width parentheses, so a reader that looks for ASCII
    // ones alone would miss the count in these two languages.
    const std::string count = wide ? "（17）" : "(17)";
    for (const std::string& title : {t->audioWithoutFilePreflight(17), t->fileNotFoundPreflight(17), t->invalidTrim(17),
                                     t->commandWithoutTargetPreflight(17)})
      EXPECT_NE(title.find(count), std::string::npos) << title;
    // Only the start of the detail is fixed, up to the end of the cell list. What follows may
    // differ, as in French, which puts a space before the colon.
    for (const std::string& detail : {t->cuesHaveNoAudio("#1\u20133"), t->cuesAudioFileDoesPreflight("#1\u20133"),
                                      t->cuesTrimStartEnd("#1\u20133"), t->cuesStopPausePlayPreflight("#1\u20133")})
      EXPECT_EQ(detail.rfind("Cue(s) #1\u20133", 0), 0u) << detail;
  }
}

TEST(PreflightTexts, SummaryAndSheetTextsInsertTheirValues) {
  const auto en = AppLocalizations::forLanguage(Language::en);
  const auto ja = AppLocalizations::forLanguage(Language::ja);
  const auto fr = AppLocalizations::forLanguage(Language::fr);
  EXPECT_EQ(en->criticalIssuesWarnings(1, 2), "1 critical issue(s), 2 warning(s)");
  EXPECT_EQ(ja->criticalIssuesWarnings(1, 2), "1 件の重大な問題、2 件の警告");
  EXPECT_EQ(en->fileNotFoundPreflight(3), "File not found (3)");
  EXPECT_EQ(ja->fileNotFoundPreflight(3), "ファイルが見つかりません（3）");
  // The checklist variant adds a counter word after the number, so the two Japanese titles are not
  // interchangeable even though both mean that files were not found.
  EXPECT_EQ(ja->fileNotFoundChecklist(3), "ファイルが見つかりません（3件）");
  EXPECT_EQ(en->cuesHaveNoAudio("#2\u20134, #9"), "Cue(s) #2\u20134, #9 have no audio path set.");
  EXPECT_EQ(fr->cuesStopPausePlayPreflight("#1"), "Cue(s) #1 : Stop/Pause/Play sans cible définie.");
  EXPECT_EQ(en->warningsCheckBeforeContinuing(0), "0 warning(s) \u2014 check before continuing");
  EXPECT_EQ(en->criticalIssuesActionRequired(4), "4 critical issue(s) \u2014 action required");
  // An empty error text still leaves the colon and the space after it in place.
  EXPECT_EQ(en->couldNotCheckAudioPreflight(""), "Could not check the audio route: ");
  EXPECT_EQ(en->preShowChecklist(), "Pre-show checklist");
}

}  // namespace
}  // namespace corvane
