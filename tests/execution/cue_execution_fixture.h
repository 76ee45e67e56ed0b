#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "base/async.h"
#include "app/execution/cue_action_dispatcher.h"
#include "app/execution/show_guardian_service.h"
#include "tests/execution/fake_devices.h"
#include "tests/execution/fake_execution_host.h"
#include "tests/execution/scripted_audio_engine.h"
#include "tests/support/manual_loop.h"

namespace corvane {

inline void PrintTo(const CueActionResult& result, std::ostream* os) {
  *os << toString(result);
}

template <typename T>
Task<void> keepOutcome(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

inline Task<void> markDone(Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

// A cue built field by field.
inline SimpleCue makeCue(std::string id, CueType type, const std::function<void(SimpleCue::Fields&)>& edit = {}) {
  SimpleCue::Fields f;
  f.id = id;
  f.type = type;
  f.title = "Cue " + id;
  if (type == CueType::audio) f.path = "assets/demo/" + id + ".wav";  // packaged: no file needed
  if (edit) edit(f);
  return SimpleCue(f);
}

inline std::shared_ptr<const Json> params(Json object) {
  return std::make_shared<const Json>(std::move(object));
}

inline OstrandControlRecord control(int controlId, int moduleIndex, OstrandModuleType type, bool online = true) {
  OstrandControlRecord c;
  c.controlId = controlId;
  c.moduleIndex = moduleIndex;
  c.moduleType = type;
  c.present = true;
  c.online = online;
  c.batteryKnown = true;
  c.batteryPercent = 80;
  return c;
}

// One show screen's worth of execution: a dispatcher over a fake host, with a real guardian
// in front of a scripted engine, on virtual time.
class CueExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioDiagnostics::instance().resetForTesting();
    guardian.attach(engine);
  }

  void TearDown() override {
    // Every wait ends before the loop goes, or its frame would leak.
    client.holdReplies = false;
    client.answerAllHeld(CorvaneModuleCommandState::deliveryFailed);
    lamp.holdScenes = false;
    for (int i = 0; i < 16; ++i) lamp.finishScene(LightSceneOutcome::cancelled());
    guardian.cancelAllPlays();
    loop.runUntilIdle();
    dispatcher.reset();
    loop.advanceUntilIdle();
    EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
    AudioDiagnostics::instance().resetForTesting();
  }

  template <typename T>
  std::shared_ptr<std::optional<T>> start(Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    spawn(keepOutcome(std::move(task), out));
    return out;
  }

  std::shared_ptr<bool> start(Task<void> task) {
    auto done = std::make_shared<bool>(false);
    spawn(markDone(std::move(task), done));
    return done;
  }

  // Dispatches the list's cue at index and runs the loop until nothing is left to do now.
  CueActionResult dispatchAt(int index) {
    const SimpleCue cue = host.cueList.at(static_cast<std::size_t>(index));
    auto out = start(dispatcher->dispatch(cue, index, host));
    loop.runUntilIdle();
    EXPECT_TRUE(out->has_value()) << "dispatch did not complete";
    return out->value_or(CueActionResult::failed("<not completed>"));
  }

  // Starts the dispatch without running the loop: work it left behind is still pending.
  std::shared_ptr<std::optional<CueActionResult>> startDispatch(int index) {
    const SimpleCue cue = host.cueList.at(static_cast<std::size_t>(index));
    return start(dispatcher->dispatch(cue, index, host));
  }

  CueActionResult dispatchCue(const SimpleCue& cue, int index) {
    auto out = start(dispatcher->dispatch(cue, index, host));
    loop.runUntilIdle();
    EXPECT_TRUE(out->has_value()) << "dispatch did not complete";
    return out->value_or(CueActionResult::failed("<not completed>"));
  }

  ManualLoop loop;
  ScriptedAudioEngine engine{loop};
  ShowGuardianService guardian{loop};
  FakeOstrandClient client{loop};
  FakeSoundMirror mirror;
  FakeLampService lamp{loop};
  FakeExecutionHost host{engine, guardian, client, mirror, lamp};
  std::unique_ptr<CueActionDispatcher> dispatcher = std::make_unique<CueActionDispatcher>(loop);
};

}  // namespace corvane
