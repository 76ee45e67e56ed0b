/*
 * Plays generated WAV sounds through the mixer and checks the rendered stereo samples against
 * numbers worked out by hand. A test usually loads a sound, passes each player call through run(),
 * then renders a chosen number of frames, so expected timing can be stated in frames. Samples are
 * interleaved, which is why frame k is read at 2k for the left channel and 2k + 1 for the right.
 * Steady levels show gains, sines show clicks as oversized steps, and ramps show whether the right
 * source frame was played.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/audio/player_harness.h"

namespace corvane::audiotest {
namespace {

// Length of the short fade the tests allow for when a voice starts, ends or jumps. Exact sample
// comparisons begin only after this many frames, because the fade still scales the ones before.
constexpr int kDeclick = 192;  // 4 ms at 48 kHz
constexpr double kSineHz = 440;
constexpr float kAmp = 0.5f;
// The largest step a clean 440 Hz sine of amplitude 0.5 takes between two samples.
const double kSineStep = kAmp * 2 * M_PI * kSineHz / 48000;

using Playback = MixerHarness;

TEST_F(Playback, GainAndBalanceChangesRampWithoutClicks) {
  auto& p = load(wav("sine.wav", sine(kRate, 2, 3.0, kSineHz, kAmp)));
  ASSERT_TRUE(run(p.resume()).ok);
  std::vector<float> out = render(4800);
  // Blocks are joined into one signal so that maxStep also sees the step across each block border,
  // where a volume change would click.
  auto append = [&](const std::vector<float>& more) { out.insert(out.end(), more.begin(), more.end()); };
  // The engine's fade: cosine steps every 50 ms, down to silence.
  for (int k = 1; k <= 20; ++k) {
    ASSERT_TRUE(run(p.setVolume((1 + std::cos(M_PI * k / 20)) / 2)).ok);
    append(render(2400));
  }
  // The last block starts 2400 frames before the end, and its first 240 frames are left for the
  // ramp. With 52800 frames rendered the check starts at frame 50640.
  EXPECT_EQ(peak(out, out.size() / 2 - 2400 + 240), 0.0) << "volume 0 is silence once the last ramp ends";
  // Hard jumps of volume and balance are ramped as well.
  ASSERT_TRUE(run(p.setVolume(1.0)).ok);
  append(render(2400));
  ASSERT_TRUE(run(p.setBalance(-1.0)).ok);
  append(render(2400));
  ASSERT_TRUE(run(p.setBalance(1.0)).ok);
  append(render(2400));
  ASSERT_TRUE(run(p.setVolume(0.0)).ok);
  append(render(2400));
  // The unscaled sine steps by about 0.029 a sample, so the limit is near 0.032. An unramped jump
  // close to a crest would step by up to 0.5.
  EXPECT_LT(maxStep(out, 0), kSineStep * 1.1);
  EXPECT_LT(maxStep(out, 1), kSineStep * 1.1);
  EXPECT_GT(maxStep(out, 0), kSineStep * 0.9) << "the sine did play";
}

TEST_F(Playback, AVolumeProgramLandsEveryStepOnItsFrameWithoutTheLoop) {
  auto& p = load(wav("dc.wav", constant(kRate, 1, 3.0, 0.5f)));
  ASSERT_TRUE(run(p.resume()).ok);
  render(4800);
  // The engine's fade-out: cosine steps every 50 ms, to silence.
  constexpr int kSteps = 10;
  // In frames: 2400 are the 50 ms between steps at 48 kHz, and 240 are the 5 ms each step may take
  // to settle.
  constexpr std::int64_t kStep = 2400, kSmoothing = 240;
  const auto level = [](int k) { return (1 + std::cos(M_PI * k / kSteps)) / 2; };
  std::vector<VolumeStep> steps;
  for (int k = 1; k <= kSteps; ++k) steps.push_back({k * 50'000, level(k)});
  ASSERT_TRUE(run(p.setVolumeProgram(steps)).ok);
  // Rendered in one go: no loop runs between the steps.
  const auto out = output->render((kSteps + 2) * kStep);
  // Step 0 is the stretch before the program's first change, still at full volume. Each level is
  // sampled from the end of its smoothing to the next step, so a step that came late, or waited
  // for the loop, would leave the old level there.
  for (int k = 0; k <= kSteps; ++k) {
    for (std::int64_t i = k * kStep + kSmoothing; i < (k + 1) * kStep; i += 61)
      ASSERT_NEAR(out[static_cast<std::size_t>(2 * i)], 0.5 * level(k), 1e-6) << "step " << k << ", frame " << i;
  }
  EXPECT_EQ(peak(out, kSteps * kStep + kSmoothing), 0.0);
  // The largest drop is from step 4 to step 5, about 0.077 in the output. Spread evenly over 240
  // frames that is about 0.0003 a frame, while a bare jump would far exceed the limit.
  EXPECT_LT(maxStep(out, 0), 1e-3);

  // setVolume ends a program where it stands; a second program replaces the first.
  ASSERT_TRUE(run(p.setVolumeProgram({{0, 1.0}, {50'000, 0.8}, {100'000, 0.6}})).ok);
  ASSERT_TRUE(run(p.setVolumeProgram({{0, 0.4}, {100'000, 0.2}})).ok);
  // Frame 2500 lies just after 50 ms, where the first program would already be moving towards 0.8.
  // The second one holds 0.4 until 100 ms, which is frame 4800.
  auto next = output->render(3 * static_cast<int>(kStep));
  EXPECT_NEAR(next[2 * (kStep + 100)], 0.5 * 0.4, 1e-6) << "the first program is gone";
  ASSERT_TRUE(run(p.setVolume(0.9)).ok);
  next = output->render(3 * static_cast<int>(kStep));
  EXPECT_NEAR(next[2 * (2 * kStep + 100)], 0.5 * 0.9, 1e-6) << "the rest of the program is gone";
  EXPECT_FALSE(run(p.setVolumeProgram({{50'000, 0.5}, {0, 0.1}})).ok) << "steps out of order";
}

TEST_F(Playback, DenormalSamplesRenderAsSilenceAndTheCallersModeStays) {
  auto& p = load(wav("tiny.wav", constant(kRate, 2, 0.5, 1e-40f)));
  ASSERT_TRUE(run(p.resume()).ok);
  const auto out = render(4800);
  EXPECT_EQ(peak(out), 0.0);
  // This value is itself below the smallest normal float, and the product is about 1e-40. If
  // rendering had left flush-to-zero switched on in this thread, the product would be 0. The
  // volatile keeps the multiplication at run time.
  volatile float tiny = 1e-38f;
  EXPECT_GT(tiny * 0.01f, 0.0f) << "the test's thread still computes denormals";
}

TEST_F(Playback, BalanceLawKeepsTheCentreAndAttenuatesTheFarSide) {
  struct Case {
    double balance;
    double left, right;
  };
  // At balance 0.5 the left side falls to 0.5 * 0.707, about 0.354, while the right stays at 0.5.
  // The near side is not boosted.
  const Case cases[] = {{0, 1, 1}, {-1, 1, 0}, {1, 0, 1}, {0.5, M_SQRT1_2, 1}, {-0.5, 1, M_SQRT1_2}};
  const auto path = wav("dc.wav", constant(kRate, 2, 1.0, 0.5f));
  const auto mono = wav("mono.wav", constant(kRate, 1, 1.0, 0.5f));
  for (const auto& c : cases) {
    for (const auto& file : {path, mono}) {
      auto& p = load(file);
      ASSERT_TRUE(run(p.setBalance(c.balance)).ok);
      ASSERT_TRUE(run(p.resume()).ok);
      const auto out = render(1024);
      // Frame 1000 is well past the starting fade, so only the balance gain is left to measure.
      EXPECT_NEAR(out[2 * 1000], 0.5 * c.left, 1e-4) << "balance " << c.balance << " " << file;
      EXPECT_NEAR(out[2 * 1000 + 1], 0.5 * c.right, 1e-4) << "balance " << c.balance << " " << file;
      ASSERT_TRUE(run(p.dispose()).ok);
      // Lets the disposed player's fade run out, so that its tail is not mixed into the next case.
      render(512);
    }
  }
}

enum class Ending { pause, stop, dispose, panic };

std::string endingName(const ::testing::TestParamInfo<Ending>& info) {
  // Indexed by the enum's value, so the order must match Ending. The names become part of the test
  // names and must stay unique.
  static const char* const kNames[] = {"pause", "stop", "dispose", "panic"};
  return kNames[static_cast<int>(info.param)];
}

class EndsOnDeclick : public Playback, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndsOnDeclick, SilentWithinOneBufferPlusTheDeclick) {
  auto& p = load(wav("sine.wav", sine(kRate, 2, 3.0, 1000, 0.8f)));
  ASSERT_TRUE(run(p.resume()).ok);
  const auto before = render(4800);
  switch (GetParam()) {
    case Ending::pause: ASSERT_TRUE(run(p.pause()).ok); break;
    case Ending::stop: ASSERT_TRUE(run(p.stop()).ok); break;
    case Ending::dispose: ASSERT_TRUE(run(p.dispose()).ok); break;
    case Ending::panic:
      // What the engine's panic does to every player: mute, then tear down.
      ASSERT_TRUE(run(p.setVolume(0)).ok);
      ASSERT_TRUE(run(p.dispose()).ok);
      break;
  }
  // The ending may wait for the next buffer of 256 frames and then takes 192 to fade, hence
  // silence from frame 448.
  auto out = render(4800);
  EXPECT_EQ(peak(out, 256 + kDeclick), 0.0) << "silent after one buffer and the declick";
  EXPECT_GT(peak(out, 0, 32), 0.1) << "faded, not cut";
  const double nominal = 0.8 * 2 * M_PI * 1000 / kRate;
  // 512 samples are the last 256 frames before the call. Joining them to the new output puts the
  // seam itself under the step check, and the even count keeps left and right in place.
  std::vector<float> joined(before.end() - 512, before.end());
  joined.insert(joined.end(), out.begin(), out.end());
  EXPECT_LT(maxStep(joined, 0), nominal * 1.1);
  EXPECT_LT(maxStep(joined, 1), nominal * 1.1);
  if (GetParam() == Ending::pause) {
    EXPECT_EQ(p.state(), PlayerState::paused);
    const auto at = run(p.getCurrentPosition());
    ASSERT_TRUE(at);
    // The faded frames count as played: (4800 + 192) / 48000 s is 104000 microseconds.
    EXPECT_NEAR(static_cast<double>(*at), 1e6 * (4800 + kDeclick) / kRate, 100);
    ASSERT_TRUE(run(p.resume()).ok);
    EXPECT_GT(peak(render(512)), 0.5) << "resumes where it paused";
  }
  if (GetParam() == Ending::stop) {
    EXPECT_EQ(p.state(), PlayerState::stopped);
    EXPECT_EQ(run(p.getCurrentPosition()), Micros{0});
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndsOnDeclick,
                         ::testing::Values(Ending::pause, Ending::stop, Ending::dispose, Ending::panic),
                         endingName);

TEST_F(Playback, TrimsEndPointsAndPassesPlayExactFrameCounts) {
  struct Case {
    PlaybackRegion region;
    ReleaseMode mode;
    std::size_t frames;
  };
  // The file has 48000 frames, and an end of 0 means its end. So {0.25, 0.75, 3} plays 3 * 24000 =
  // 72000 frames, and {0.5, 0, 2} plays the second half twice, 48000.
  const Case cases[] = {
      {{0, 0, 1}, ReleaseMode::release, 48000},        {{0.25, 0.75, 1}, ReleaseMode::release, 24000},
      {{0.25, 0.75, 3}, ReleaseMode::release, 72000},  {{0.5, 0, 2}, ReleaseMode::stop, 48000},
      {{0, 0.1, 4}, ReleaseMode::release, 19200},      {{0.9, 0, 1}, ReleaseMode::stop, 4800},
  };
  const auto path = wav("dc.wav", constant(kRate, 1, 1.0, 0.5f));
  for (const auto& c : cases) {
    auto& p = load(path, c.region);
    int completions = 0;
    auto sub = p.onComplete([&] { ++completions; });
    ASSERT_TRUE(run(p.setReleaseMode(c.mode)).ok);
    ASSERT_TRUE(run(p.resume()).ok);
    // The extra 9600 frames would reveal a pass too many or a late tail.
    const auto out = render(static_cast<int>(c.frames) + 9600);
    EXPECT_EQ(nonSilentFrames(out), c.frames) << c.region.startSeconds << ".." << c.region.endSeconds << " x"
                                              << c.region.passes;
    // The total alone would also fit a sound with a gap that ended later. Requiring the first
    // c.frames frames to be non-silent rules that out.
    EXPECT_EQ(nonSilentFrames(std::vector<float>(out.begin(), out.begin() + 2 * c.frames)), c.frames)
        << "contiguous from the first frame";
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(p.state(), PlayerState::completed);
    ASSERT_TRUE(run(p.dispose()).ok);
  }
}

TEST_F(Playback, EndlessLoopsWrapSeamlesslyAndNeverComplete) {
  const auto signal = ramp(kRate, 2, 1.0);
  const auto path = wav("ramp.wav", signal);
  const std::int64_t start = 12000, end = 24000;
  // Two ways to loop for ever: zero passes, or a single pass under ReleaseMode::loop.
  for (const auto& [region, mode] : {std::pair{PlaybackRegion{0.25, 0.5, 0}, ReleaseMode::release},
                                     std::pair{PlaybackRegion{0.25, 0.5, 1}, ReleaseMode::loop}}) {
    auto& p = load(path, region);
    int completions = 0;
    auto sub = p.onComplete([&] { ++completions; });
    ASSERT_TRUE(run(p.setReleaseMode(mode)).ok);
    ASSERT_TRUE(run(p.resume()).ok);
    const auto out = render(5 * kRate);
    std::size_t mismatches = 0;
    // Five seconds hold 20 passes of 12000 frames. Output frame 12000 must equal source frame
    // 12000 again, with no fade at the wrap, so the comparison is exact.
    for (std::int64_t k = kDeclick; k < 5 * kRate; ++k) {
      const float want = signal.samples[static_cast<std::size_t>(2 * (start + k % (end - start)))];
      if (out[static_cast<std::size_t>(2 * k)] != want) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "every pass replays the region frame for frame";
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(p.state(), PlayerState::playing);
    ASSERT_TRUE(run(p.dispose()).ok);
  }
}

TEST_F(Playback, CompletionOncePositionsEvery20msAndReplayAfterTheEnd) {
  auto& p = load(wav("short.wav", constant(kRate, 2, 0.5, 0.25f)));
  std::vector<std::pair<Millis, Micros>> positions;
  int completions = 0;
  auto s1 = p.onComplete([&] { ++completions; });
  auto s2 = p.onPosition([&](Micros at) { positions.emplace_back(loop.now(), at); });
  EXPECT_EQ(run(p.getDuration()), Micros{500000});
  ASSERT_TRUE(run(p.resume()).ok);
  // 200 blocks are 51200 frames, over twice the sound's 24000, so a repeated completion would be
  // counted.
  for (int i = 0; i < 200; ++i) render(256);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(p.state(), PlayerState::completed);
  ASSERT_GE(positions.size(), 15u);
  for (std::size_t i = 1; i < positions.size(); ++i) {
    // A block lasts about 5.3 ms, so reports cannot fall exactly on 20 ms. The upper bound leaves
    // room for the block that crosses it.
    EXPECT_GE(positions[i].first - positions[i - 1].first, 20);
    EXPECT_LE(positions[i].first - positions[i - 1].first, 30);
    EXPECT_GE(positions[i].second, positions[i - 1].second);
  }
  positions.clear();
  for (int i = 0; i < 20; ++i) render(256);
  EXPECT_TRUE(positions.empty()) << "no positions once completed";
  // A finished sound starts again from its beginning.
  ASSERT_TRUE(run(p.resume()).ok);
  const auto again = render(256);
  EXPECT_GT(peak(again), 0.2);
  // One block is about 5333 microseconds, so a position under 10000 shows the replay counts from
  // the beginning.
  EXPECT_LT(*run(p.getCurrentPosition()), 10000);
  for (int i = 0; i < 200; ++i) render(256);
  EXPECT_EQ(completions, 2);
}

TEST_F(Playback, SeekLandsOnTheExactFrameOfAStreamedSound) {
  const auto signal = ramp(kRate, 2, 30.0);
  auto& p = load(wav("long.wav", signal));
  ASSERT_TRUE(run(p.seek(10'000'000)).ok);
  EXPECT_EQ(run(p.getCurrentPosition()), Micros{10'000'000});
  ASSERT_TRUE(run(p.resume()).ok);
  auto out = render(2048);
  // Ten seconds are 480000 frames, so output frame k must be source frame 480000 + k, bit for bit.
  for (int k = kDeclick; k < 2048; k += 97) {
    ASSERT_EQ(out[static_cast<std::size_t>(2 * k)], signal.samples[static_cast<std::size_t>(2 * (480000 + k))]) << k;
  }
  // While playing: a declick out, the jump, a declick in.
  ASSERT_TRUE(run(p.seek(20'000'000)).ok);
  out = render(2048);
  EXPECT_LT(maxStep(out, 0, 0, 2 * kDeclick + 8), 1.0 / kDeclick) << "no jump: at most a full-scale fade over the declick";
  const auto at = run(p.getCurrentPosition());
  ASSERT_TRUE(at);
  // The first 192 frames still fade out the old place. Only the other 1856 advance from the new
  // one, giving about 20.0387 s.
  EXPECT_NEAR(static_cast<double>(*at), 20e6 + 1e6 * (2048 - kDeclick) / kRate, 100);
  EXPECT_EQ(plugin->underrunCount(), 0u);
}

TEST_F(Playback, APreloadedVoiceStartsInTheNextBufferFromItsStartPoint) {
  const auto path = wav("long.wav", sine(kRate, 2, 40.0, kSineHz, kAmp));
  auto& fromTop = load(path);
  auto& trimmed = load(path, PlaybackRegion{31.0, 0, 1});
  for (auto* p : {&fromTop, &trimmed}) {
    ASSERT_TRUE(run(p->resume()).ok);
    const auto out = render(256);
    EXPECT_GT(peak(out, 0, 256), 0.05);
    EXPECT_LE(nonSilentFrames(out), 256u);
    // A few frames may be zero because both start points fall on a zero crossing of the sine: 31 s
    // hold 13640 whole cycles.
    EXPECT_GE(nonSilentFrames(out), 250u) << "sound from the first frame of the first buffer";
    ASSERT_TRUE(run(p->stop()).ok);
    // Plays out the stopped voice's fade, so the next voice's first buffer holds that voice alone.
    render(512);
  }
  const auto at = run(trimmed.getCurrentPosition());
  EXPECT_EQ(at, Micros{31'000'000}) << "stop goes back to the start point";
  EXPECT_EQ(plugin->underrunCount(), 0u);
}

TEST_F(Playback, OperationsOnADisposedOrEmptyPlayerFailCleanly) {
  auto p = plugin->createPlayer();
  EXPECT_FALSE(run(p->resume()).ok);
  EXPECT_FALSE(run(p->seek(1000)).ok);
  EXPECT_EQ(run(p->getDuration()), std::nullopt);
  EXPECT_FALSE(run(p->setRegion({0.5, 0.2, 1})).ok) << "ends before it starts";
  EXPECT_FALSE(run(p->setVolume(std::nan(""))).ok);
  ASSERT_TRUE(run(p->dispose()).ok);
  EXPECT_EQ(p->state(), PlayerState::disposed);
  // The file is a valid one, so the refusal comes from the player being disposed.
  EXPECT_FALSE(run(p->setSource({AudioSource::Kind::File, wav("a.wav", constant(kRate, 2, 0.1, 0.1f))})).ok);
  EXPECT_FALSE(run(p->resume()).ok);
}

}  // namespace
}  // namespace corvane::audiotest
