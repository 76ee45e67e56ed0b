/*
 * Feeds small handmade cue lists to the guardian's autoCorrect and checks the number of
 * corrections together with the cues that come back. Lists keep their length and order through a
 * repair, so results are read by the index of the input cue. One test runs the same repair through
 * autoCorrectInBackground as well, whose task must have settled before its result is opened. The
 * log is checked too: one summary line after repairs, none for a list that needed nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/models/cue_rules.h"
#include "tests/execution/guardian_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

using AutoCorrectTest = GuardianTest;

// Gives a bare cue of the wanted kind. Callers layer targets or flags on it with copyWith, so a
// list shows just the field that is under repair.
SimpleCue cueOf(std::string id, CueType type) {
  return SimpleCue(std::move(id), type, "T", "");
}

// The first holder of an id keeps it and later holders are renamed: of x, x, x, y only positions 1
// and 2 change, which makes two corrections.
TEST_F(AutoCorrectTest, DuplicateIdsGetFreshOnesAfterTheFirst) {
  const std::vector<SimpleCue> cues = {soundCue("x"), soundCue("x"), soundCue("x"), soundCue("y")};
  const AutoCorrectResult r = guardian.autoCorrect(cues);
  ASSERT_EQ(r.cues.size(), 4u);
  EXPECT_EQ(r.corrections, 2);
  EXPECT_EQ(r.cues[0].id(), "x");
  EXPECT_TRUE(r.cues[0] == cues[0]);  // untouched cues stay the same record
  EXPECT_THAT(r.cues[1].id(), StartsWith("cue_dedup_"));
  EXPECT_THAT(r.cues[1].id(), EndsWith("_1"));
  EXPECT_THAT(r.cues[2].id(), EndsWith("_2"));
  // Both renames may carry the same time stamp, so the number at the end is what has to keep them
  // apart.
  EXPECT_NE(r.cues[1].id(), r.cues[2].id());
  EXPECT_EQ(r.cues[3].id(), "y");
  // ElementsAre demands exactly one info entry: the pass logs a single total, not a line per
  // renamed cue.
  EXPECT_THAT(diagnostics(DiagnosticLogLevel::info), ElementsAre("AutoCorrect: 2 correções aplicadas"));
}

TEST_F(AutoCorrectTest, FreshIdsCarryTheTimeToTheMicrosecond) {
  const std::vector<SimpleCue> cues = {soundCue("x"), soundCue("x")};
  // An injected clock makes the whole id predictable: prefix, then 1700000000123456, then the
  // ending _1.
  ShowGuardianService fixed{loop, [] { return std::int64_t{1'700'000'000'123'456}; }};
  EXPECT_EQ(fixed.autoCorrect(cues).cues[1].id(), "cue_dedup_1700000000123456_1");

  // The default clock is the system's, in microseconds, whatever the loop's wall clock says.
  const auto micros = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Reading the same clock before and after the call gives a closed range in which the stamp must
  // lie, so no tolerance has to be chosen.
  const std::int64_t before = micros();
  const std::string id = guardian.autoCorrect(cues).cues[1].id();
  const std::int64_t after = micros();
  ASSERT_THAT(id, StartsWith("cue_dedup_"));
  const std::size_t from = std::string("cue_dedup_").size();
  // The prefix holds underscores itself, so the stamp's end is searched from the back. For
  // cue_dedup_1700000000123456_1 the stamp starts at 10, the last underscore is at 26, and 16
  // digits are cut out.
  const std::int64_t stamp = std::stoll(id.substr(from, id.rfind('_') - from));
  EXPECT_GE(stamp, before) << id;
  EXPECT_LE(stamp, after) << id;
}

TEST_F(AutoCorrectTest, TargetsThatNameNothingOrAnUnfitKindAreDropped) {
  const std::vector<SimpleCue> cues = {
      cueOf("stopCue", CueType::stop),
      cueOf("light", CueType::light),
      soundCue("song"),
      cueOf("p", CueType::pause).copyWith({.targetId = "stopCue"}),  // a pause may not act on a stop
      cueOf("s", CueType::stop).copyWith({.targetId = "light"}),     // a stop may stop a light
      cueOf("ghost", CueType::stop).copyWith({.targetId = "missing"}),
      cueOf("list", CueType::stop).copyWith({.targetIds = std::vector<std::string>{"song", "missing", "light"}}),
  };
  // Pins the two kind rules that the expectations below rest on. If those rules change, the test
  // stops here instead of blaming the repair.
  ASSERT_FALSE(isValidCommandTarget(CueType::pause, CueType::stop));
  ASSERT_TRUE(isValidCommandTarget(CueType::stop, CueType::light));
  const AutoCorrectResult r = guardian.autoCorrect(cues);
  // One each for p, ghost and list. The stop aimed at a light is allowed and adds nothing.
  EXPECT_EQ(r.corrections, 3);
  EXPECT_FALSE(r.cues[3].targetId().has_value());
  EXPECT_EQ(r.cues[4].targetId(), "light");
  EXPECT_FALSE(r.cues[5].targetId().has_value());
  // Only the unknown id leaves the list; the remaining ones keep their order.
  EXPECT_EQ(r.cues[6].targetIds(), (std::vector<std::string>{"song", "light"}));
}

TEST_F(AutoCorrectTest, NumbersOutOfRangeAreBroughtBack) {
  struct Case {
    const char* name;
    SimpleCue::Changes changes;
    int corrections;
    // Runs on the corrected cue, so a row can look at just the fields it cares about.
    std::function<void(const SimpleCue&)> check;
  };
  // Corrections are counted per rule, not per field: three negative values give 3, while resetting
  // start and end together gives 1. NaN is neither above 1 nor below 0, so it stays. An end of 0
  // does not count as lying before the start, so a start of 10 survives there.
  const std::vector<Case> cases = {
      {"volume above 1", {.volume = 1.5}, 1, [](const SimpleCue& c) { EXPECT_DOUBLE_EQ(c.volume(), 1.0); }},
      {"volume below 0", {.volume = -0.2}, 1, [](const SimpleCue& c) { EXPECT_DOUBLE_EQ(c.volume(), 0.0); }},
      {"volume NaN stays",
       {.volume = std::nan("")},
       0,
       [](const SimpleCue& c) { EXPECT_TRUE(std::isnan(c.volume())); }},
      {"negative fades and delay",
       {.fadeIn = -1.0, .fadeOut = -2.0, .delayMs = -5},
       3,
       [](const SimpleCue& c) {
         EXPECT_EQ(c.fadeIn(), 0.0);
         EXPECT_EQ(c.fadeOut(), 0.0);
         EXPECT_EQ(c.delayMs(), 0);
       }},
      {"start after end",
       {.start = 10.0, .end = 5.0},
       1,
       [](const SimpleCue& c) {
         // Both trims go back to 0, not only the offending one.
         EXPECT_EQ(c.startAt(), 0.0);
         EXPECT_EQ(c.endAt(), 0.0);
       }},
      {"start equal to end", {.start = 5.0, .end = 5.0}, 1, [](const SimpleCue& c) { EXPECT_EQ(c.endAt(), 0.0); }},
      {"start without end stays",
       {.start = 10.0, .end = 0.0},
       0,
       [](const SimpleCue& c) { EXPECT_EQ(c.startAt(), 10.0); }},
      {"loop wins over trigger next",
       {.loop = true, .triggerNext = true, .triggerNextInstant = true},
       1,
       [](const SimpleCue& c) {
         // The loop survives, and both trigger flags fall together as one correction.
         EXPECT_TRUE(c.loop());
         EXPECT_FALSE(c.triggerNext());
         EXPECT_FALSE(c.triggerNextInstant());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AutoCorrectResult r = guardian.autoCorrect({soundCue("a").copyWith(c.changes)});
    EXPECT_EQ(r.corrections, c.corrections);
    c.check(r.cues[0]);
  }
}

TEST_F(AutoCorrectTest, OnlyAudioCuesLoopAndTheirOtherFlagsFollow) {
  // Loop off first, then the automation rule has nothing left to drop: two corrections.
  const SimpleCue wait = cueOf("w", CueType::wait).copyWith({.loop = true});
  // Order decides the total. If the trigger rule ran while loop was still set, this cue would lose
  // triggerNext as well and the sum would be 3 instead of 2.
  const SimpleCue chained = cueOf("v", CueType::volume).copyWith({.loop = true, .triggerNext = true});
  const AutoCorrectResult r = guardian.autoCorrect({wait, chained});
  EXPECT_EQ(r.corrections, 2);
  EXPECT_FALSE(r.cues[0].loop());
  EXPECT_FALSE(r.cues[1].loop());
  EXPECT_TRUE(r.cues[1].triggerNext());
}

TEST_F(AutoCorrectTest, AnErrorMarkLeavesOnlyWhenTheFileIsThere) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-autocorrect-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string present = (dir / "present.wav").string();
  // The temporary stream closes at the end of this statement, so the file is on disk before any
  // repair looks. Four bytes are enough, as the mark depends on presence and not on decodable
  // sound.
  std::ofstream(present) << "RIFF";
  const std::vector<SimpleCue> cues = {
      soundCue("found", present).copyWith({.hasError = true}),
      soundCue("lost", (dir / "lost.wav").string()).copyWith({.hasError = true}),
      soundCue("packaged", "assets/demo/tone.wav").copyWith({.hasError = true}),
  };
  // In place, and with the tests on the worker pool: the same repair.
  const auto background = startTask(guardian.autoCorrectInBackground(cues));
  // The file tests leave the loop's thread here, so the result has to be waited for before it is
  // opened.
  untilSettled(background);
  ASSERT_TRUE(background->has_value());
  for (const AutoCorrectResult& r : {guardian.autoCorrect(cues), **background}) {
    EXPECT_EQ(r.corrections, 1);
    EXPECT_FALSE(r.cues[0].hasError());
    EXPECT_TRUE(r.cues[1].hasError());
    // A packaged path keeps its mark, just like a file that was not found.
    EXPECT_TRUE(r.cues[2].hasError());
  }
  std::filesystem::remove_all(dir);
}

// Covers targets that are allowed: a stop that acts on everything and names no id, and a pause on
// an existing sound.
TEST_F(AutoCorrectTest, ACleanListComesBackWhole) {
  const std::vector<SimpleCue> cues = {soundCue("a"), cueOf("s", CueType::stop).copyWith({.targetAll = true}),
                                       cueOf("p", CueType::pause).copyWith({.targetId = "a"})};
  const AutoCorrectResult r = guardian.autoCorrect(cues);
  EXPECT_EQ(r.corrections, 0);
  for (std::size_t i = 0; i < cues.size(); ++i) EXPECT_TRUE(r.cues[i] == cues[i]);
  EXPECT_TRUE(AudioDiagnostics::instance().entries().empty());
}

}  // namespace
}  // namespace corvane
