/*
 * Synthesises a five-second stereo impact: a low thump under three nearly simultaneous rod
 * strikes, then sixteen more that spread out and soften. Everything is added into one buffer,
 * which is filtered, faded and levelled as a whole, so the gains inside the generators only set
 * the balance between the parts. The chimes draw phases, ticks, rod choice and timing from one
 * noise source with a fixed seed, so one extra or missing draw alters the strikes that follow.
 */
#include "tools/asset_synth/impact_chimes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "tools/asset_synth/demo_sound_settings.h"
#include "tools/asset_synth/noise_source.h"
#include "tools/asset_synth/sound_shaping.h"

namespace corvane::assets {
namespace {

constexpr double kRate = kSampleRate;
constexpr size_t kFrames = static_cast<size_t>(kChimesFrames);
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Leaves room for the fade-in before the first strike.
constexpr double kStartSeconds = 0.002;

double midiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A free bar's inharmonic modes: what makes a rod sound like a chime, not a tone.
constexpr std::array<double, 5> kModeRatios{1.0, 2.756, 5.404, 8.933, 13.344};
constexpr std::array<double, 5> kModeLevels{1.0, 0.55, 0.3, 0.15, 0.07};
// Pentatonic rods around C6.
constexpr std::array<int, 6> kRods{84, 86, 88, 91, 93, 96};

void strikeRod(StereoBuffer& out, int note, double onsetSeconds, double velocity, double position, NoiseSource& noise) {
  const Pan pan = Pan::at(position);
  const size_t onset = static_cast<size_t>(onsetSeconds * kRate);
  if (onset >= kFrames) return;
  const size_t attack = static_cast<size_t>(0.0015 * kRate);
  const double hz = midiHz(note);
  for (size_t m = 0; m < kModeRatios.size(); ++m) {
    const double mode = hz * kModeRatios[m];
    // The ratios ascend, so the first mode that is too high ends the loop; a sine above 24 kHz,
    // half the sample rate, would alias. Note 96 is about 2093 Hz: its fourth mode, near 18.7 kHz,
    // sounds and its fifth, near 27.9 kHz, is dropped.
    if (mode > 19000.0) break;
    const double tau = 2.4 / std::pow(kModeRatios[m], 0.6);
    const double phase0 = noise.unit() * kTwoPi;
    for (size_t n = onset; n < kFrames; ++n) {
      const double u = static_cast<double>(n - onset);
      double env = velocity * kModeLevels[m] * std::exp(-u / (tau * kRate));
      // Tested before the attack ramp, which is zero at the onset and would otherwise end the mode
      // on its first sample.
      if (env < 1e-6) break;
      if (n - onset < attack) env *= u / static_cast<double>(attack);
      // A second component a little sharp: a real rod's two bending planes beat slowly.
      const double s = std::sin(kTwoPi * mode * u / kRate + phase0) +
                       0.5 * std::sin(kTwoPi * mode * 1.0009 * u / kRate + 2.0 * phase0);
      out.addPanned(n, 0.2 * env * s, pan);
    }
  }
  // The metallic tick of the striker.
  const size_t tick = static_cast<size_t>(0.003 * kRate);
  double previous = 0.0;
  for (size_t n = onset; n < std::min(kFrames, onset + tick); ++n) {
    const double x = noise.bipolar();
    const double g = 0.08 * velocity * (1.0 - static_cast<double>(n - onset) / tick);
    out.addPanned(n, g * (x - previous), pan);
    previous = x;
  }
}

void addThump(StereoBuffer& out) {
  const size_t start = static_cast<size_t>(kStartSeconds * kRate);
  const size_t attack = static_cast<size_t>(0.002 * kRate);
  NoiseSource noise(0x7E0B1A55u);
  double phase = 0.0;
  double lowPassed = 0.0;
  for (size_t n = start; n < kFrames; ++n) {
    const double u = static_cast<double>(n - start) / kRate;
    const double ramp = n - start < attack ? static_cast<double>(n - start) / attack : 1.0;
    // The phase is summed step by step because the pitch glides from 120 Hz towards 50 Hz;
    // multiplying the current frequency by the elapsed time would give a different glide.
    phase += kTwoPi * (50.0 + 70.0 * std::exp(-u / 0.05)) / kRate;
    double s = 1.0 * std::exp(-u / 0.35) * std::sin(phase);
    lowPassed += 0.2 * (noise.bipolar() - lowPassed);
    s += 0.6 * std::exp(-u / 0.03) * lowPassed;
    out.left[n] += ramp * s;
    out.right[n] += ramp * s;
    if (u > 3.0) break;
  }
}

void addChimes(StereoBuffer& out) {
  NoiseSource noise(0xC41AE5u);
  // The impact: three rods at once, a few milliseconds apart.
  strikeRod(out, kRods[0], kStartSeconds, 1.0, -0.2, noise);
  strikeRod(out, kRods[2], kStartSeconds + 0.012, 0.9, 0.25, noise);
  strikeRod(out, kRods[4], kStartSeconds + 0.027, 0.8, 0.0, noise);
  // Then the cascade: the gaps widen and the strikes soften as the rods settle.
  double t = kStartSeconds + 0.09;
  size_t previous = 4;
  for (int i = 0; i < 16; ++i) {
    const double progress = i / 15.0;
    size_t rod = static_cast<size_t>(noise.unit() * kRods.size());
    // A repeat moves on by one to four places among six rods, so it can't land on the same one:
    // with 4 drawn after 4, a further draw of 0.5 gives (4 + 1 + 2) % 6 = 1. This relies on unit()
    // staying below 1.
    if (rod == previous) rod = (rod + 1 + static_cast<size_t>(noise.unit() * 4)) % kRods.size();
    previous = rod;
    const double velocity = std::clamp(0.85 - 0.5 * progress + 0.15 * noise.bipolar(), 0.2, 1.0);
    const double pan = 0.75 * noise.bipolar();
    strikeRod(out, kRods[rod], t, velocity, pan, noise);
    // Gaps grow from 42-78 ms after the first strike to 186-345 ms before the last. Even the
    // widest put the last strike near 3.3 s, inside the buffer.
    t += (0.06 + 0.22 * progress) * (0.7 + 0.6 * noise.unit());
  }
}

}  // namespace

StereoBuffer renderImpactChimes() {
  StereoBuffer out(kFrames);
  addThump(out);
  addChimes(out);
  // The filter runs before the fades so that it can't disturb the finished edges, and levelling is
  // last so that no later step moves the level or peak.
  shaping::blockDc(out, kRate);
  shaping::fadeIn(out, static_cast<size_t>(kStartSeconds * kRate));
  shaping::fadeOut(out, static_cast<size_t>(1.3 * kRate));
  shaping::levelTo(out, kTargetRmsDbfs, kWavCeilingDbfs, kRate);
  return out;
}

}  // namespace corvane::assets
