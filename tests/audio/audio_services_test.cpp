// The event stream, the event names, and the small services beside the engine.
#include <gtest/gtest.h>

#include <regex>

#include "app/audio/audio_diagnostics.h"
#include "app/audio/audio_foreground_service.h"
#include "app/audio/corvane_audio_session.h"
#include "app/audio/engine_event_stream.h"
#include "base/async.h"
#include "tests/audio/engine_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {
// Only the type and the cue id matter to these tests; the other three fields stay at their
// defaults.
EngineEvent ev(EngineEventType type, const std::string& id) {
  return EngineEvent{type, id, {}, {}, {}};
}
}  // namespace

TEST(EngineEventStream, DeliversAfterTheStepInOrderToListenersPresentAtEmission) {
  ManualLoop loop;
  EngineEventStream stream(loop);
  std::vector<std::string> first, late;
  auto a = stream.listen([&](const EngineEvent& e) { first.push_back(e.cueId); });
  stream.add(ev(EngineEventType::stopped, "1"));
  stream.add(ev(EngineEventType::stopped, "2"));
  // Joins while events 1 and 2 are still waiting. Nothing has been delivered yet, so `late` shows
  // that listeners are settled when an event is added and not when it goes out.
  auto b = stream.listen([&](const EngineEvent& e) { late.push_back(e.cueId); });
  stream.add(ev(EngineEventType::stopped, "3"));
  EXPECT_TRUE(first.empty());
  loop.runUntilIdle();
  EXPECT_EQ(first, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(late, (std::vector<std::string>{"3"}));  // nothing from before it subscribed
}

TEST(EngineEventStream, ListenersThatCancelEmitOrThrowDuringDelivery) {
  ManualLoop loop;
  EngineEventStream stream(loop);
  std::vector<std::string> seen;
  std::vector<std::string> errors;
  // The handler is global and writes to a local vector, so it is taken off again before the test
  // ends. It receives what a listener throws, while delivery goes on to the next listener.
  setTaskErrorHandler([&](std::exception_ptr e) { errors.push_back(describeException(e)); });
  // Declared ahead of the first listener, whose callback captures it by reference, and filled in
  // afterwards; the callback runs only once the loop does.
  Subscription second;
  auto first = stream.listen([&](const EngineEvent& e) {
    seen.push_back("first:" + e.cueId);
    if (e.cueId == "1") {
      second.cancel();                                  // not told afterwards, not even of this one
      stream.add(ev(EngineEventType::paused, "echo"));  // goes out in a later step
    }
    if (e.cueId == "2") throw std::runtime_error("listener broke");
  });
  second = stream.listen([&](const EngineEvent& e) { seen.push_back("second:" + e.cueId); });
  auto third = stream.listen([&](const EngineEvent& e) { seen.push_back("third:" + e.cueId); });
  stream.add(ev(EngineEventType::stopped, "1"));
  stream.add(ev(EngineEventType::stopped, "2"));
  loop.runUntilIdle();
  setTaskErrorHandler({});
  // Event 1 reaches first, which cancels second, so third is next. Event 2 makes first throw, yet
  // third still hears it. The echo was added during event 1 but comes last, behind event 2, which
  // was already waiting.
  EXPECT_EQ(seen, (std::vector<std::string>{"first:1", "third:1", "first:2", "third:2", "first:echo", "third:echo"}));
  EXPECT_EQ(errors, (std::vector<std::string>{"listener broke"}));

  // Once closed, the stream drops new events, so the count stays at 6, and listen hands back a
  // subscription that tests as false.
  stream.close();
  stream.add(ev(EngineEventType::stopped, "after"));
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_FALSE(stream.listen([](const EngineEvent&) {}));
}

TEST(EngineEventStream, APendingDeliveryOutlivingTheStreamDoesNothing) {
  ManualLoop loop;
  int calls = 0;
  {
    // The loop outlives this scope, so the delivery is still due when both subscription and stream
    // are gone; running it must neither call the listener nor touch the dead stream.
    EngineEventStream stream(loop);
    auto sub = stream.listen([&](const EngineEvent&) { ++calls; });
    stream.add(ev(EngineEventType::playing, "a"));
  }
  loop.runUntilIdle();
  EXPECT_EQ(calls, 0);
}

TEST(EngineEvent, NamesAndTextForms) {
  EXPECT_EQ(toString(EngineEventType::preloaded), "EngineEventType.preloaded");
  EXPECT_EQ(toString(EngineKind::audioPlayers), "EngineKind.audioPlayers");
  // Each name must lead back to its own type. The lookup is case-sensitive, so "Playing" finds
  // nothing.
  for (auto t : {EngineEventType::preloaded, EngineEventType::playing, EngineEventType::paused,
                 EngineEventType::stopped, EngineEventType::completed, EngineEventType::error})
    EXPECT_EQ(engineEventTypeFromName(engineEventTypeName(t)), t);
  EXPECT_EQ(engineEventTypeFromName("Playing"), std::nullopt);
}

TEST(AudioDiagnostics, KeepsTheLast200AndTellsListeners) {
  auto& d = AudioDiagnostics::instance();
  // One instance serves the whole test process, so entries logged elsewhere would upset the counts
  // below.
  d.resetForTesting();
  int told = 0;
  d.addListener([&] { ++told; });
  // The 201st entry pushes out the first, leaving 2 to 201; listeners are told for that one as
  // well.
  for (int i = 1; i <= 201; ++i) d.log("audio", "entry " + std::to_string(i), DiagnosticLogLevel::info);
  EXPECT_EQ(told, 201);
  ASSERT_EQ(d.entries().size(), 200u);
  EXPECT_EQ(d.entries().front().message, "entry 2");
  EXPECT_EQ(d.entries().back().message, "entry 201");
  d.resetForTesting();
}

TEST(AudioDiagnostics, TextFormShowsLocalTimeMarkTagAndMessage) {
  // The hour depends on the machine's time zone, so the clock digits are only matched by shape.
  // The milliseconds are the same in every zone and are captured: 1'700'000'000'007 leaves 7,
  // which must be padded to "007". The mark takes .+ because an emoji is several bytes in UTF-8.
  const std::regex form(R"(^\[\d\d:\d\d:\d\d\.(\d{3})\] (.+) \[Guardian\] Engine error: a → boom$)");
  struct Case {
    DiagnosticLogLevel level;
    const char* mark;
  };
  for (const Case c : {Case{DiagnosticLogLevel::debug, "🔍"}, Case{DiagnosticLogLevel::info, "🎵"},
                       Case{DiagnosticLogLevel::warning, "⚠️"}, Case{DiagnosticLogLevel::error, "❌"}}) {
    const DiagnosticLog entry{1'700'000'000'007, "Guardian", "Engine error: a → boom", c.level};
    std::smatch m;
    // Kept in a named string because the match results point into it.
    const std::string text = entry.toString();
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    EXPECT_EQ(m[1], "007");
    EXPECT_EQ(m[2], c.mark);
  }
}

TEST(AudioForegroundService, SyncsOnlyWhenTheControllerFlagChanges) {
  ManualLoop loop;
  auto& s = AudioForegroundService::instance();
  s.resetForTesting();
  // Starts the task and turns the loop until nothing is left; the flag shows that the task really
  // finished and is not still waiting.
  auto run = [&](Task<void> t) {
    auto done = startVoid(std::move(t));
    loop.runUntilIdle();
    EXPECT_TRUE(*done);
  };
  // The flag is already false after the reset, so this is no change and no sync. Turning it on
  // syncs once, and repeating that adds nothing.
  run(s.setControllerActive(false));
  EXPECT_EQ(s.syncCount(), 0);
  run(s.setControllerActive(true));
  EXPECT_TRUE(s.controllerActive());
  EXPECT_EQ(s.syncCount(), 1);
  run(s.setControllerActive(true));
  EXPECT_EQ(s.syncCount(), 1);
  // A playback change syncs although the flag stays as it was, here even with an empty value, so
  // the count goes from 1 to 2.
  run(s.onPlaybackChanged(std::any{}));
  EXPECT_EQ(s.syncCount(), 2);
  EXPECT_EQ(s.taskHandler(), nullptr);  // no keep-alive task is ever started here
  s.resetForTesting();
}

TEST(CorvaneAudioSession, InitializeTwiceStaysConfiguredAndNeverEmits) {
  ManualLoop loop;
  auto& session = CorvaneAudioSession::instance();
  int events = 0;
  // Subscribed before the first initialize, so an event sent during either call would be counted.
  auto sub = session.listenSessionEvents([&](const SessionEvent&) { ++events; });
  for (int i = 0; i < 2; ++i) {
    auto done = startVoid(session.initialize());
    loop.runUntilIdle();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(session.configured());
  }
  EXPECT_EQ(events, 0);
}
