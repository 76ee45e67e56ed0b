// The preview on the real mixer, rendered offline: only the trimmed part sounds, and it
// fades in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/editors/audio_cue_editor_controller.h"
#include "base/async.h"
#include "tests/platform/audio/player_harness.h"

namespace corvane::audiotest {
namespace {

class PreviewOnMixer : public MixerHarness {
 protected:
  void pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      loop.runUntilIdle();
      if (!done()) loop.waitForExternal(std::chrono::milliseconds(50));
    }
  }
};

TEST_F(PreviewOnMixer, OnlyTheTrimmedPartSoundsAndItFadesIn) {
  // -0.5 before the trim start, +0.5 inside the trim, +1.0 after its end: the sign and the
  // size of every rendered sample tell where in the file it came from.
  const auto path = wav("three.wav", makeSignal(kRate, 2, 3 * kRate, [](std::int64_t frame, int) {
                          if (frame < kRate) return -0.5f;
                          if (frame < 2 * kRate) return 0.5f;
                          return 1.0f;
                        }));
  AudioCueEditorServices services;
  services.loop = &loop;
  services.makePlayer = [this] { return plugin->createPlayer(); };
  services.copyOnWorkerPool = false;
  SimpleCue::Fields f;
  f.id = "preview-1";
  f.type = CueType::audio;
  f.path = path;
  f.fadeIn = 0.5;
  f.startAt = 1;
  f.endAt = 2;
  auto editor = std::make_unique<AudioCueEditorController>(
      services, SimpleCue(f), [] { return std::string(); }, [](const std::string&, bool) {}, 1, 1);
  editor->attachPreview();
  pumpUntil([&] { return editor->values().audioLoaded; });
  ASSERT_TRUE(editor->values().audioLoaded);
  ASSERT_NEAR(editor->values().clipDuration, 3.0, 0.01);

  editor->togglePreview();
  pumpUntil([&] { return editor->values().preview.playing; });
  ASSERT_TRUE(editor->values().preview.playing);
  settle();
  // 10 ms buffers with the loop keeping pace, as on a show computer: the fade follows the
  // reported positions.
  std::vector<float> out;
  for (int i = 0; i < 150; ++i) {
    const auto buffer = render(kRate / 100);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }

  std::int64_t first = -1;
  std::int64_t last = -1;
  float minSample = 0;
  float level = 0;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(out.size()) / 2; ++i) {
    const float s = out[static_cast<std::size_t>(2 * i)];
    minSample = std::min(minSample, s);
    if (std::abs(s) > 1e-4f) {
      if (first < 0) first = i;
      last = i;
    }
  }
  ASSERT_GE(first, 0) << "nothing sounded";
  // The level well after the fade-in.
  level = out[static_cast<std::size_t>(2 * (first + kRate * 8 / 10))];
  ASSERT_GT(level, 0.1f) << "first " << first << " last " << last;
  float peak = 0;
  for (float s : out) peak = std::max(peak, s);
  EXPECT_GE(minSample, -1e-4f) << "the part before the trim start sounded";
  EXPECT_LE(peak, level * 1.02f) << "the part after the trim end sounded";
  // One second of sound, give or take the declick at the end.
  EXPECT_NEAR(static_cast<double>(last - first), kRate, kRate * 0.03);
  // The fade-in: quiet at first, about half way at its middle, full at its end.
  double head = 0;
  for (std::int64_t i = first; i < first + kRate / 20; ++i) head += out[static_cast<std::size_t>(2 * i)];
  head /= kRate / 20.0;
  EXPECT_LT(head, level * 0.2);
  const float middle = out[static_cast<std::size_t>(2 * (first + kRate / 4))];
  EXPECT_GT(middle, level * 0.25f);
  EXPECT_LT(middle, level * 0.75f);

  EXPECT_FALSE(editor->values().preview.playing);
  bool closed = false;
  struct Local {
    static Task<void> run(Task<void> t, bool* flag) {
      co_await std::move(t);
      *flag = true;
    }
  };
  spawn(Local::run(editor->close(), &closed));
  pumpUntil([&] { return closed; });
  EXPECT_TRUE(closed);
  render(512);
}

}  // namespace
}  // namespace corvane::audiotest
