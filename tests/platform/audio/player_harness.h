#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/task.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/support/manual_loop.h"

namespace corvane::audiotest {

template <typename T>
Task<void> captureInto(Task<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

// Runs a task to its end on the manual loop, waiting (real time, bounded) for the decode
// workers whenever it waits on them.
template <typename T>
T await(ManualLoop& loop, Task<T> task) {
  std::optional<T> out;
  auto runner = captureInto(std::move(task), &out);
  runner.start();
  for (int i = 0; !out && i < 100; ++i) {
    loop.runUntilIdle();
    if (!out) loop.waitForExternal(std::chrono::seconds(10));
  }
  if (!out) throw std::runtime_error("the task did not finish");
  return std::move(*out);
}

// A plugin on a manual loop whose output is rendered by the test, 256 frames a buffer.
class MixerHarness : public ::testing::Test {
 protected:
  static constexpr int kRate = 48000;

  void SetUp() override {
    plugin = makeMixerAudioPlugin(dir.path() + "/assets", loop);
    output = plugin->openOfflineOutput(kRate, 256);
  }
  void TearDown() override {
    players.clear();
    // Let the mixer hand the voices back before the plugin goes.
    render(512);
    plugin.reset();
  }

  std::string wav(const std::string& name, const Signal& signal, WavFormat format = WavFormat::float32) {
    const auto path = dir.file(name);
    EXPECT_TRUE(writeWav(path, signal, format));
    return path;
  }

  PlatformAudioPlayer& load(const std::string& path, std::optional<PlaybackRegion> region = std::nullopt) {
    players.push_back(plugin->createPlayer());
    auto& p = *players.back();
    if (region) {
      EXPECT_TRUE(await(loop, p.setRegion(*region)).ok);
    }
    const auto status = await(loop, p.setSource({AudioSource::Kind::File, path}));
    EXPECT_TRUE(status.ok) << status.error;
    settle();
    return p;
  }

  // Waits (real time, bounded) until the decode workers have caught up with every voice.
  void settle() { EXPECT_TRUE(plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(10))); }

  // Renders like a card would, then lets the loop's pump deliver what happened. Offline
  // rendering outruns real time, so the workers get to catch up every half second of sound,
  // well inside what they keep decoded ahead.
  std::vector<float> render(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, kRate / 2);
      output->render(out.data() + 2 * done, n);
      loop.advance(static_cast<Millis>(n) * 1000 / kRate);
      done += n;
      if (done < frames) settle();
    }
    return out;
  }

  template <typename T>
  T run(Task<T> task) {
    return await(loop, std::move(task));
  }

  ManualLoop loop;
  TempFolder dir;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::shared_ptr<OfflineAudioDevice> output;
  std::vector<std::unique_ptr<PlatformAudioPlayer>> players;
};

}  // namespace corvane::audiotest
