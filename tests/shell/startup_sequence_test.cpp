/*
 * Drives a start-up sequence inside a guarded zone on a manually advanced clock and checks step
 * order, time limits, the registration retry and where errors end up. The fixture supplies fake
 * steps that append their names to one list and take delays and failures from its fields. A test
 * sets those fields, starts the sequence, moves the clock and reads the list, the recorded times
 * and what the zone logged or asked to show. The later tests turn to the guarded loop, the toolkit
 * error handlers and the replaceable debug printer.
 */
#include "app/shell/startup_sequence.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "app/foundation/debug_print.h"
#include "base/guarded_loop.h"
#include "tests/shell/startup_fixture.h"

namespace corvane::testing {
namespace {

constexpr Millis kNever = 3'600'000;  // "never" within a test; drained at the end

class StartupSequenceTest : public ZoneFixture {
 protected:
  ~StartupSequenceTest() override {
    // Lets the steps that "never" answer end, so no coroutine frame outlives the test.
    loop.advance(2 * kNever);
  }

  // Steps that record when they run; delays and failures are set per test.
  StartupSequence::Steps recordingSteps() {
    // The lambdas read the delay and failure fields when a step runs, not when this function
    // builds it, so a test may set them up to that moment.
    StartupSequence::Steps s;
    s.ensureBinding = [this] { mark("binding"); };
    s.touchSoftKeyboard = [this] { mark("softKeyboard"); };
    s.showStartScreen = [this] { mark("startScreen"); };
    s.initializeCloudCore = [this] {
      mark("cloud");
      return after(loop, cloudMs, [this] { mark("cloudDone"); });
    };
    s.applySavedTheme = [this] {
      mark("theme");
      return after(loop, localMs);
    };
    s.loadSavedLocale = [this] {
      mark("locale");
      return after(loop, 0);
    };
    s.initializeAudioSession = [this] {
      mark("audioSession");
      return after(loop, 0);
    };
    s.installErrorHandlers = [this] {
      mark("handlers");
      handlersAt = loop.now();
    };
    s.registerDependencies = [this] {
      mark("register");
      ++registrationRuns;
      // Each attempt keeps its own number: after a time-out the first one is still pending when
      // the second raises the counter, and it must go on using entry 0. The arrays have two
      // entries, for the first attempt and one retry.
      const int run = registrationRuns;
      return after(loop, registrationMs[run - 1], [this, run] {
        if (registerFails[run - 1]) {
          if (registersBeforeFailing) audioPlayerBlocRegistered = true;
          throw std::runtime_error("Type already registered: AudioPlayerBloc");
        }
        audioPlayerBlocRegistered = true;
      });
    };
    s.isAudioPlayerBlocRegistered = [this] { return audioPlayerBlocRegistered; };
    s.initializeAnalytics = [this] {
      mark("analytics");
      return after(loop, 0, [this] {
        if (analyticsThrows) throw std::runtime_error("analytics exploded");
      });
    };
    s.showApplicationRoot = [this] {
      mark("root");
      rootAt = loop.now();
    };
    return s;
  }

  // The sequence is kept in a member because its task goes on after this returns whenever a step
  // has a delay; the caller then advances the loop. With zero delays, start-up is over here at
  // time 0.
  void start() {
    sequence = std::make_unique<StartupSequence>(loop, *zone, recordingSteps());
    zone->run(sequence->run());
    loop.runUntilIdle();
  }

  void mark(const std::string& step) { order.push_back(step); }

  Millis cloudMs = 0;
  Millis localMs = 0;
  Millis registrationMs[2] = {0, 0};
  bool registerFails[2] = {false, false};
  bool registersBeforeFailing = false;
  bool analyticsThrows = false;

  std::vector<std::string> order;
  int registrationRuns = 0;
  bool audioPlayerBlocRegistered = false;
  Millis handlersAt = -1;
  Millis rootAt = -1;
  std::unique_ptr<StartupSequence> sequence;
};

// The cloud, theme, locale and audio session steps are started without waiting for one another, so
// cloudDone follows audioSession even with no delay. The handlers wait for the cloud step;
// registration, analytics and the root follow in turn.
TEST_F(StartupSequenceTest, RunsEveryStepInOrderAndFinishes) {
  start();
  EXPECT_THAT(order, ::testing::ElementsAre("binding", "softKeyboard", "startScreen", "cloud", "theme", "locale",
                                            "audioSession", "cloudDone", "handlers", "register", "analytics", "root"));
  EXPECT_EQ(rootAt, 0);
  EXPECT_TRUE(zone->startUpFinished());
  EXPECT_EQ(registrationRuns, 1);
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(errorScreens.empty());
}

struct WaitCase {
  Millis cloudMs;
  Millis localMs;
  Millis handlersAt;
  Millis rootAt;
};

class StartupWaitTest : public StartupSequenceTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(StartupWaitTest, EachWaitIsCappedAtEightSeconds) {
  const WaitCase c = GetParam();
  cloudMs = c.cloudMs;
  localMs = c.localMs;
  start();
  // Stops one millisecond short of the expected time, so the next move of the clock tells a limit
  // of exactly 8,000 ms from a shorter or longer one.
  loop.advance(c.rootAt - 1);
  EXPECT_EQ(rootAt, -1) << "root shown too early";
  EXPECT_FALSE(zone->startUpFinished());
  loop.advance(1);
  EXPECT_EQ(rootAt, c.rootAt);
  EXPECT_EQ(handlersAt, c.handlersAt);
  EXPECT_TRUE(zone->startUpFinished());
  // A slow step is not an error: nothing reaches the log or the screen.
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(errorScreens.empty());
}

// The cloud limit runs from time 0 and the local limit from the end of the cloud wait, though the
// local work itself starts at 0. With 3000 and kNever the root comes at 3000 + 8000 = 11000. With
// 1000 and 9000 the theme ends exactly when its limit does, at 1000 + 8000.
INSTANTIATE_TEST_SUITE_P(Waits, StartupWaitTest,
                         ::testing::Values(WaitCase{kNever, 0, 8000, 8000},        // silent cloud: 8 s, no more
                                           WaitCase{0, kNever, 0, 8000},           // stuck theme alone
                                           WaitCase{kNever, kNever, 8000, 16000},  // both, one after the other
                                           WaitCase{3000, kNever, 3000,
                                                    11000},                   // local limit counts from the cloud's end
                                           WaitCase{3000, 2000, 3000, 3000},  // local already done by then
                                           WaitCase{1000, 9000, 1000, 9000}),  // local done inside its own limit
                         [](const auto& test) {
                           auto at = [](Millis ms) { return ms == kNever ? std::string("Never") : std::to_string(ms); };
                           return "cloud" + at(test.param.cloudMs) + "_local" + at(test.param.localMs);
                         });

TEST_F(StartupSequenceTest, CloudFailureIsIgnoredQuietly) {
  StartupSequence::Steps steps = recordingSteps();
  steps.initializeCloudCore = [this] { return after(loop, 10, [] { throw std::runtime_error("no network"); }); };
  sequence = std::make_unique<StartupSequence>(loop, *zone, std::move(steps));
  zone->run(sequence->run());
  loop.advance(10);
  EXPECT_EQ(rootAt, 10);
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(errorScreens.empty());
}

// The first attempt fails at time 0 and the retry needs 20,000 ms. The root appears at exactly
// 20,000, so the 8-second cap does not apply to the second attempt.
TEST_F(StartupSequenceTest, FailedRegistrationRunsOnceMoreWithoutLimit) {
  registerFails[0] = true;
  registrationMs[1] = 20'000;  // the retry has no time limit
  start();
  EXPECT_EQ(registrationRuns, 2);
  loop.advance(19'999);
  EXPECT_EQ(rootAt, -1);
  loop.advance(1);
  EXPECT_EQ(rootAt, 20'000);
  EXPECT_TRUE(errorScreens.empty());
}

// At 8000 the first attempt is still pending and the holder is absent, so a second one starts and
// ends at once. The first would complete at 9000, which happens while the fixture drains the loop.
TEST_F(StartupSequenceTest, TimedOutRegistrationRetriesOnlyWhileTheAudioHolderIsMissing) {
  registrationMs[0] = 9000;
  start();
  loop.advance(8000);
  EXPECT_EQ(registrationRuns, 2);
  EXPECT_EQ(rootAt, 8000);
}

TEST_F(StartupSequenceTest, FailedRegistrationWithTheAudioHolderPresentIsNotRetried) {
  registerFails[0] = true;
  registersBeforeFailing = true;
  start();
  EXPECT_EQ(registrationRuns, 1);
  EXPECT_EQ(rootAt, 0);
}

// The second failure leaves the sequence and reaches the zone, which shows the bare message on the
// screen but logs it with the ZoneError prefix and a stack.
TEST_F(StartupSequenceTest, FailingRetryShowsTheErrorScreenAndLogsTheZoneError) {
  registerFails[0] = true;
  registerFails[1] = true;
  start();
  EXPECT_EQ(registrationRuns, 2);
  EXPECT_EQ(rootAt, -1);
  EXPECT_FALSE(zone->startUpFinished());
  ASSERT_EQ(errorScreens.size(), 1u);
  EXPECT_EQ(errorScreens[0], "Type already registered: AudioPlayerBloc");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].tag, "CorvaneGuard");
  EXPECT_EQ(logged[0].message, "ZoneError: Type already registered: AudioPlayerBloc");
  ASSERT_TRUE(logged[0].ctx.contains("stack"));
  EXPECT_FALSE(logged[0].ctx["stack"].get<std::string>().empty());
}

// The stray task throws at 1000 while the cloud step is pending until 5000. The zone shows its
// error because start-up has not finished, yet the sequence is a separate task and carries on.
TEST_F(StartupSequenceTest, ErrorOfOtherWorkBeforeTheEndIsReplacedByTheRoot) {
  cloudMs = 5000;
  start();
  spawn(after(loop, 1000, [] { throw std::runtime_error("stray failure"); }));
  loop.advance(1000);
  ASSERT_EQ(errorScreens.size(), 1u);
  EXPECT_EQ(errorScreens[0], "stray failure");
  loop.advance(4000);
  // Start-up was not ended by it: the root comes up over the error screen.
  EXPECT_EQ(rootAt, 5000);
  EXPECT_TRUE(zone->startUpFinished());
}

TEST_F(StartupSequenceTest, ErrorsAfterTheEndAreOnlyLogged) {
  start();
  ASSERT_TRUE(zone->startUpFinished());
  spawn(after(loop, 10, [] { throw std::runtime_error("late failure"); }));
  loop.advance(10);
  EXPECT_TRUE(errorScreens.empty());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, "ZoneError: late failure");
}

TEST_F(StartupSequenceTest, AnErrorOfAnUnguardedStepEndsStartUpOnTheErrorScreen) {
  analyticsThrows = true;
  start();
  EXPECT_EQ(rootAt, -1);
  EXPECT_THAT(errorScreens, ::testing::ElementsAre("analytics exploded"));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, "ZoneError: analytics exploded");
}

// A default-constructed Steps holds empty functions; the sequence must check before calling them,
// as calling an empty std::function throws.
TEST_F(StartupSequenceTest, EmptyStepsAreSkipped) {
  sequence = std::make_unique<StartupSequence>(loop, *zone, StartupSequence::Steps{});
  zone->run(sequence->run());
  loop.runUntilIdle();
  EXPECT_TRUE(zone->startUpFinished());
}

// --- the guarded loop and the handlers ---

using GuardedLoopTest = ZoneFixture;

TEST_F(GuardedLoopTest, CallbackExceptionsReachTheZoneAndTheLoopGoesOn) {
  GuardedLoop guarded(loop);
  int ran = 0;
  guarded.post([] { throw std::runtime_error("posted"); });
  guarded.post([&] { ++ran; });
  guarded.after(100, [] { throw std::logic_error("timer"); });
  Timer repeating = guarded.every(50, [&] {
    ++ran;
    throw std::runtime_error("tick");
  });
  // Ticks fall at 50 and 100, the second together with the one-shot timer. The messages are
  // therefore compared without regard to order, and the further 100 ms after the cancel must add
  // no tick.
  loop.advance(100);
  repeating.cancel();
  loop.advance(100);
  EXPECT_EQ(ran, 3);  // the post and two ticks, the second ticking on after the first threw
  std::vector<std::string> messages;
  for (const auto& e : logged) messages.push_back(e.message);
  EXPECT_THAT(messages, ::testing::UnorderedElementsAre("ZoneError: posted", "ZoneError: tick", "ZoneError: tick",
                                                        "ZoneError: timer"));
  EXPECT_FALSE(repeating.isActive());
}

TEST_F(GuardedLoopTest, HandlersLogUnderTheGuardTag) {
  installToolkitErrorHandlers(zone->handlers());
  reportToolkitError({"bad state", "widgets", "#0 frame"});
  reportBuildError({"no texts", "views", ""});
  EXPECT_TRUE(reportPlatformError("channel closed", "#0 plugin"));
  EXPECT_FALSE(runGuardedUi("widgets", [] { throw std::runtime_error("slot failed"); }));
  EXPECT_FALSE(runGuardedPlatform([] { throw std::runtime_error("callback failed"); }));
  // The handlers are installed process-wide, so they are removed before the fixture destroys the
  // zone they report to.
  resetToolkitErrorHandlers();

  ASSERT_EQ(logged.size(), 5u);
  for (const auto& e : logged) EXPECT_EQ(e.tag, "CorvaneGuard");
  EXPECT_EQ(logged[0].message, "WidgetError: bad state");
  EXPECT_EQ(logged[0].ctx, (Json{{"library", "widgets"}, {"stack", "#0 frame"}}));
  EXPECT_EQ(logged[1].message, "ErrorWidget: no texts");
  EXPECT_EQ(logged[1].ctx, (Json{{"library", "views"}}));
  EXPECT_EQ(logged[2].message, "PlatformError: channel closed");
  EXPECT_EQ(logged[2].ctx, (Json{{"stack", "#0 plugin"}}));
  EXPECT_EQ(logged[3].message, "WidgetError: slot failed");
  EXPECT_EQ(logged[4].message, "PlatformError: callback failed");
  // Handler errors never touch the screen, even during start-up.
  EXPECT_TRUE(errorScreens.empty());
}

// Installing the silent printer also turns debugPrintEnabled off. The recording printer refers to
// a local list, so it has to be replaced before the test returns.
TEST(DebugPrintTest, TheSilentPrinterDropsEveryLine) {
  std::vector<std::string> seen;
  setDebugPrinter([&](const std::string& line) { seen.push_back(line); });
  EXPECT_TRUE(debugPrintEnabled());
  debugPrint("[Storage] visible");
  setDebugPrinter(&silentDebugPrint);
  EXPECT_FALSE(debugPrintEnabled());
  debugPrint("[VisionLive] hidden");
  setDebugPrinter(nullptr);
  EXPECT_THAT(seen, ::testing::ElementsAre("[Storage] visible"));
}

}  // namespace
}  // namespace corvane::testing
