// The engine over our own mixer, rendered offline: what a cue really sounds like, measured
// in frames, with the loop kept in pace or held still.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "app/audio/simple_audio_players_engine.h"
#include "tests/platform/audio/player_harness.h"

namespace corvane::audiotest {
namespace {

// Runs the engine over the real mixer and counts or compares the rendered frames, so the tests
// judge the sound itself and not only the events. live() renders and advances the loop in turn.
// Calling output->render() alone stands for a loop that is held up, and loop.advance() alone for a
// device that no longer renders. BusyDecoders blocks the decode threads to show that a start needs
// none of them. finished() gives a void task a result, so that run() can wait for it like the
// others.
Task<bool> finished(Task<void> task) {
  co_await std::move(task);
  co_return true;
}

// Keeps every decode thread busy until released: a start that needs one cannot finish.
class BusyDecoders {
 public:
  // `threads` has to match the size of the worker pool; one free thread would be enough to let a
  // waiting start through. Each job holds its own share of the flag, so it stays valid even if
  // this object goes first.
  BusyDecoders(DecodeWorkers& workers, int threads) {
    for (int i = 0; i < threads; ++i) {
      workers.submit([held = _held] {
        while (held->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
    }
  }
  // Leaving the scope early must also free the threads, or the pool would stay blocked.
  ~BusyDecoders() { release(); }
  void release() { _held->store(false); }

 private:
  std::shared_ptr<std::atomic<bool>> _held = std::make_shared<std::atomic<bool>>(true);
};

class EngineOnMixer : public MixerHarness {
 protected:
  static constexpr int kDecodeThreads = 2;  // the plug-in's default
  static constexpr Millis kBufferMs = 10;

  void SetUp() override {
    MixerHarness::SetUp();
    engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
    _sub = engine->events().listen([this](const EngineEvent& e) { events.push_back(e); });
  }
  void TearDown() override {
    _sub.cancel();
    // The engine goes silent while the mixer still renders and the loop still runs. It is then
    // destroyed before the harness it depends on.
    run(finished(engine->panicStopAll()));
    live(300);
    engine.reset();
    MixerHarness::TearDown();
  }

  // Renders in 10 ms buffers with the loop keeping pace, as on a show computer.
  std::vector<float> live(Millis ms) {
    std::vector<float> out;
    // A length that is not a multiple of 10 ms is rounded up to a whole buffer: live(55) renders
    // 60 ms.
    for (Millis t = 0; t < ms; t += kBufferMs) {
      const auto buffer = output->render(static_cast<int>(kBufferMs * kRate / 1000));
      out.insert(out.end(), buffer.begin(), buffer.end());
      loop.advance(kBufferMs);
    }
    return out;
  }

  int count(EngineEventType type, const std::string& id) const {
    int n = 0;
    for (const auto& e : events) n += e.type == type && e.cueId == id ? 1 : 0;
    return n;
  }

  std::unique_ptr<SimpleAudioPlayersEngine> engine;
  std::vector<EngineEvent> events;

 private:
  Subscription _sub;
};

TEST_F(EngineOnMixer, ACountedLoopPlaysExactlyItsPassesAndCompletesOnce) {
  // A constant level has no zero crossings, so each frame that is played counts as non-silent and
  // the total can be compared exactly.
  const auto path = wav("dc.wav", constant(kRate, 1, 3.0, 0.5f));
  for (const double region : {0.05, 0.1, 0.2, 0.3, 1.0}) {
    // The same cue id is used for each region length, so events of the previous round would spoil
    // the counts.
    events.clear();
    PlayOptions o;
    o.path = path;
    o.loop = true;
    o.loopCount = 3;
    o.startAt = 1.0;
    o.endAt = 1.0 + region;
    ASSERT_TRUE(run(engine->play("c", o)).ok);
    // The extra 500 ms would reveal a pass too many. With a 0.05 s region the sound should stop
    // after 0.15 s.
    const auto out = live(static_cast<Millis>(std::lround(3 * region * 1000)) + 500);
    EXPECT_EQ(nonSilentFrames(out), static_cast<std::size_t>(std::lround(3 * region * kRate))) << region << " s";
    EXPECT_EQ(count(EngineEventType::completed, "c"), 1) << region << " s";
    EXPECT_EQ(count(EngineEventType::playing, "c"), 1) << region << " s";
    EXPECT_EQ(engine->playerCount(), 0u);
  }
}

TEST_F(EngineOnMixer, AGoFromAStartPointPlaysFromMemoryWhileTheDecodersAreBusy) {
  const auto path = wav("long.wav", sine(kRate, 1, 40.0, 440, 0.5f), WavFormat::pcm16);
  struct Case {
    std::vector<double> preloads;  // the start points of successive preloads
    double go;
  };
  // The second and third cases preload one cue twice. What is held in memory has to follow the
  // latest start point, forwards to 31 s or back to the top.
  const Case cases[] = {{{25.0}, 25.0}, {{25.0, 31.0}, 31.0}, {{31.0, 0.0}, 0.0}};
  for (const auto& c : cases) {
    for (const double at : c.preloads) {
      const PreloadOptions load{path, 0, at, 1.0};
      ASSERT_TRUE(run(engine->preload("go", load)));
    }
    settle();
    // Declared outside the inner block because the running task writes to it and may finish only
    // after the threads are released.
    std::optional<EngineStatus> started;
    {
      BusyDecoders busy(plugin->runtime().workers(), kDecodeThreads);
      PlayOptions o;
      o.startAt = c.go;
      auto runner = captureInto(engine->play("go", o), &started);
      runner.start();
      // No time passes and no worker can help, so the start finishes here only if it needs no
      // decoding.
      loop.runUntilIdle();
      EXPECT_TRUE(started) << "the GO from " << c.go << " s waited for a decode thread";
      busy.release();
      // If the start did wait, it is allowed to finish now, so that the task does not outlive the
      // variable it writes to. The count keeps the wait from going on forever.
      for (int i = 0; !started && i < 100; ++i) {
        loop.waitForExternal(std::chrono::seconds(10));
        loop.runUntilIdle();
      }
    }
    ASSERT_TRUE(started && started->ok);
    const auto out = output->render(256);
    // A sine has samples at zero, the very first one among them, hence 250 of 256 frames and not
    // all.
    EXPECT_GE(nonSilentFrames(out), 250u) << "sound from the first buffer, from " << c.go << " s";
    EXPECT_EQ(plugin->underrunCount(), 0u);
    run(finished(engine->stop("go")));
    live(50);
  }
}

TEST_F(EngineOnMixer, AStopFadeReachesSilenceOnScheduleWithTheLoopHeldUp) {
  PlayOptions o;
  o.path = wav("dc.wav", constant(kRate, 1, 5.0, 0.5f));
  ASSERT_TRUE(run(engine->play("s", o)).ok);
  live(200);
  constexpr int kSteps = 12;  // 0.6 s
  run(finished(engine->stop("s", 0.6)));
  auto out = live(200);
  // A long re-layout holds the loop for half a second: nothing runs on it meanwhile.
  const auto held = output->render(kRate / 2);
  out.insert(out.end(), held.begin(), held.end());
  // The sound is already silent, but the event needs the loop, which has not run since.
  EXPECT_EQ(count(EngineEventType::stopped, "s"), 0);

  // In frames, a step is 50 ms and its smoothing 5 ms. The level is compared only after the
  // smoothing.
  constexpr std::int64_t kStep = kRate / 20, kSmoothing = kRate / 200;
  for (int k = 0; k <= kSteps; ++k) {
    // Half the cosine curve times the signal's 0.5: step 0 gives 0.5, step 6 gives 0.25 and step
    // 12 gives 0.
    const double level = 0.5 * (1 + std::cos(M_PI * k / kSteps)) / 2;
    const std::int64_t from = k * kStep + kSmoothing;
    // `out` holds two samples per frame, hence the division by 2. It also ends before the last
    // step would, so the range is cut there.
    const std::int64_t to = std::min<std::int64_t>((k + 1) * kStep, static_cast<std::int64_t>(out.size() / 2));
    for (std::int64_t i = from; i < to; i += 97)
      ASSERT_NEAR(out[static_cast<std::size_t>(2 * i)], level, 1e-6) << "step " << k << ", frame " << i;
  }
  EXPECT_EQ(peak(out, kSteps * kStep + kSmoothing), 0.0) << "silent 605 ms after the stop";
  EXPECT_LT(maxStep(out, 0), 1e-3) << "each step smoothed";

  // The loop runs again, its clock half a second on, and reports the end it missed.
  loop.advance(500);
  EXPECT_EQ(count(EngineEventType::stopped, "s"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);
}

TEST_F(EngineOnMixer, TheVoiceEndsAtTheEndPointAndTheFallbackOnlyWhenTheDeviceIsGone) {
  PlayOptions o;
  o.path = wav("dc.wav", constant(kRate, 1, 5.0, 0.5f));
  o.startAt = 0.5;
  o.endAt = 1.5;
  ASSERT_TRUE(run(engine->play("e", o)).ok);
  const auto out = live(2500);
  // The region from 0.5 to 1.5 s is one second, so exactly kRate frames may sound.
  EXPECT_EQ(nonSilentFrames(out), static_cast<std::size_t>(kRate));
  EXPECT_EQ(count(EngineEventType::completed, "e"), 1);
  EXPECT_EQ(engine->playerCount(), 0u);

  // The output is gone: nothing renders, the loop runs on and positions stand still.
  ASSERT_TRUE(run(engine->play("lost", o)).ok);
  // From here the loop advances without any rendering, so the voice cannot reach its end and only
  // the timer can complete the cue.
  const Millis started = loop.now();
  while (count(EngineEventType::completed, "lost") == 0 && loop.now() - started < 5000) loop.advance(kBufferMs);
  EXPECT_EQ(count(EngineEventType::completed, "lost"), 1);
  EXPECT_GE(loop.now() - started, 1000 + SimpleAudioPlayersEngine::kFallbackMarginMs);
  // The one-second region plus the margin is the earliest moment; 50 ms allow for the 10 ms steps
  // of the wait.
  EXPECT_LE(loop.now() - started, 1000 + SimpleAudioPlayersEngine::kFallbackMarginMs + 50);
}

}  // namespace
}  // namespace corvane::audiotest
