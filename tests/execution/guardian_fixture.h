#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_debug.h"
#include "app/audio/audio_diagnostics.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "tests/execution/fake_audio_engine.h"
#include "tests/support/manual_loop.h"

namespace corvane {

// Runs a task on its own and keeps its value for the test to look at.
template <typename T>
Task<void> keepResult(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

template <typename T>
std::shared_ptr<std::optional<T>> startTask(Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  spawn(keepResult(std::move(task), out));
  return out;
}

inline SimpleCue soundCue(std::string id, std::string path = "assets/demo/tone.wav") {
  return SimpleCue(id, CueType::audio, "Title of " + id, std::move(path));
}

class GuardianTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioDiagnostics::instance().resetForTesting();
    setAudioDebugSink([this](const std::string& line) { traces.push_back(line); });
  }

  // Runs the loop until the task has its answer; a file test answers from the worker pool.
  template <typename T>
  void untilSettled(const std::shared_ptr<std::optional<T>>& result) {
    loop.runUntilIdle();
    while (!result->has_value() && loop.waitForExternal()) loop.runUntilIdle();
  }

  void TearDown() override {
    // Every wait ends before the loop goes: nothing may stay parked (the leak check).
    guardian.cancelAllPlays();
    engine.finishAllPreloads();
    loop.advanceUntilIdle();
    EXPECT_EQ(guardian.playAttemptsInFlight(), 0u);
    setAudioDebugSink({});
    AudioDiagnostics::instance().resetForTesting();
  }

  bool traced(const std::string& part) const {
    return std::any_of(traces.begin(), traces.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  std::vector<std::string> diagnostics(DiagnosticLogLevel level) const {
    std::vector<std::string> out;
    for (const auto& entry : AudioDiagnostics::instance().entries())
      if (entry.level == level && entry.tag == "Guardian") out.push_back(entry.message);
    return out;
  }

  ManualLoop loop;
  FakeAudioEngine engine{loop};
  ShowGuardianService guardian{loop};
  std::vector<std::string> traces;
};

}  // namespace corvane
