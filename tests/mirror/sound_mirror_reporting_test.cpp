// The home screen's periodic mirror work on virtual time, over plain hooks.
#include <gtest/gtest.h>

#include "app/mirror/sound_mirror_reporting.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// One call of the `report` hook, in arrival order. A tick's report of a sounding cell leaves both
// optionals empty; an engine event's report fills `event` and takes `playbackId` from the event's
// `extra`. The defaulted equality lets a whole vector be compared at once, so order and count are
// checked too.
struct Report {
  std::string cueId;
  std::optional<EngineEventType> event;
  std::optional<std::int64_t> playbackId;
  bool operator==(const Report&) const = default;
};

struct Reporting : ::testing::Test {
  ManualLoop loop;
  EngineEventStream events{loop};
  int stateRequests = 0;
  bool soundOutput = false;
  std::vector<std::string> active;
  std::vector<Report> reports;
  // Declared last so that it is destroyed first, while the loop and the event stream it was built
  // on still exist.
  std::unique_ptr<SoundMirrorReporting> work;

  void SetUp() override {
    SoundMirrorReportingHooks hooks;
    hooks.requestState = [this] { ++stateRequests; };
    hooks.isSoundOutput = [this] { return soundOutput; };
    hooks.activeCueIds = [this] { return active; };
    hooks.report = [this](const std::string& id, std::optional<EngineEventType> e, std::optional<std::int64_t> p) {
      reports.push_back({id, e, p});
    };
    work = std::make_unique<SoundMirrorReporting>(loop, &events, std::move(hooks));
  }

  // Adds the event and then runs only what is already due. Virtual time is not advanced, so the
  // reports seen afterwards come from the event and not from a tick.
  void emit(EngineEventType type, const std::string& cueId, std::optional<std::int64_t> extra = std::nullopt) {
    EngineEvent e;
    e.type = type;
    e.cueId = cueId;
    e.extra = extra;
    events.add(e);
    loop.runUntilIdle();
  }
};

// Ticks come every 250 ms. After the request at 250, the tick at 15,000 is only 14,750 ms later
// and stays quiet, and the one at 15,250 asks again. The next 60 s add requests at 30,250, 45,250,
// 60,250 and 75,250, which makes six.
TEST_F(Reporting, AsksTheCompanionForItsStateAtMostOncePerFifteenSeconds) {
  loop.advance(250);
  EXPECT_EQ(stateRequests, 1);
  EXPECT_EQ(work->lastCompanionStateRequest(), 250);
  loop.advance(15'000 - 250);
  EXPECT_EQ(stateRequests, 1);
  loop.advance(250);
  EXPECT_EQ(stateRequests, 2);
  loop.advance(60'000);
  EXPECT_EQ(stateRequests, 6);
}

// The hooks are asked afresh on each tick: a changed `active` list or `soundOutput` flag counts
// from the next one. 500 ms are two ticks, so the single cell "b" is reported twice.
TEST_F(Reporting, ReportsEverySoundingCellEveryTickOnlyWhileASoundOutput) {
  active = {"a", "b"};
  loop.advance(1'000);
  EXPECT_TRUE(reports.empty()) << "not set up as a sound output";

  soundOutput = true;
  loop.advance(250);
  EXPECT_EQ(reports, (std::vector<Report>{{"a", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt}}));
  reports.clear();
  active = {"b"};
  loop.advance(500);
  EXPECT_EQ(reports, (std::vector<Report>{{"b", std::nullopt, std::nullopt}, {"b", std::nullopt, std::nullopt}}));

  reports.clear();
  soundOutput = false;
  loop.advance(1'000);
  EXPECT_TRUE(reports.empty());
}

TEST_F(Reporting, ReportsEngineEventsButPreloadsWhileASoundOutput) {
  emit(EngineEventType::playing, "a", 7);
  EXPECT_TRUE(reports.empty()) << "not set up as a sound output";

  soundOutput = true;
  emit(EngineEventType::preloaded, "a");
  EXPECT_TRUE(reports.empty());
  const EngineEventType reported[] = {EngineEventType::playing, EngineEventType::paused, EngineEventType::stopped,
                                      EngineEventType::completed, EngineEventType::error};
  for (EngineEventType type : reported) emit(type, "a", 7);
  ASSERT_EQ(reports.size(), std::size(reported));
  for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i], (Report{"a", reported[i], 7}));
}

// Detaching must release both the timer and the event listener. The counters are checked first,
// then an event and a further minute show that neither path still reaches a hook.
TEST_F(Reporting, NothingRunsAfterDetach) {
  soundOutput = true;
  active = {"a"};
  loop.advance(250);
  ASSERT_EQ(stateRequests, 1);
  ASSERT_EQ(reports.size(), 1u);
  work->detach();
  EXPECT_EQ(loop.pendingTimers(), 0u);
  EXPECT_EQ(events.listenerCount(), 0u);
  emit(EngineEventType::playing, "a");
  loop.advance(60'000);
  EXPECT_EQ(stateRequests, 1);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Reporting, AHookThatDetachesEndsTheTickAtOnce) {
  soundOutput = true;
  active = {"a", "b"};
  SoundMirrorReporting* self = work.get();
  SoundMirrorReportingHooks hooks;
  hooks.isSoundOutput = [] { return true; };
  hooks.activeCueIds = [this] { return active; };
  // `self` is captured by reference because the object it must detach does not exist yet when the
  // hook is written.
  hooks.report = [this, &self](const std::string& id, std::optional<EngineEventType>, std::optional<std::int64_t>) {
    reports.push_back({id, std::nullopt, std::nullopt});
    self->detach();
  };
  work = std::make_unique<SoundMirrorReporting>(loop, &events, std::move(hooks));
  // The assignment above destroyed the first object, so the pointer must be renewed before the
  // loop runs. With "a" and "b" active, the detach during "a" has to keep "b" from being reported
  // in the same tick.
  self = work.get();
  loop.advance(250);
  EXPECT_EQ(reports.size(), 1u);
  loop.advance(1'000);
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace corvane
