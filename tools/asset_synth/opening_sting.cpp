/*
 * Adds three layers into one zeroed stereo buffer, then shapes the sum in place. The layers are a
 * detuned chord, filtered noise and a struck boom, and they meet at kHitSeconds, where the swell
 * peaks and the hit begins. The shaping order matters: the DC filter runs before the fades because
 * its memory would disturb a silent ending, and levelling comes last because the fades change the
 * RMS.
 */
#include "tools/asset_synth/opening_sting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/asset_synth/demo_sound_settings.h"
#include "tools/asset_synth/noise_source.h"
#include "tools/asset_synth/sound_shaping.h"

namespace corvane::assets {
namespace {

constexpr double kRate = kSampleRate;
constexpr size_t kFrames = static_cast<size_t>(kStingFrames);
constexpr double kHitSeconds = 3.3;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Equal temperament from note 69 at 440 Hz, twelve notes to a doubling: 57 gives 220 Hz and 38
// about 73.4 Hz.
double midiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// 0 at the start, 1 at the hit; the tone brightens and the level climbs with it.
double progress(double t) {
  return std::clamp(t / kHitSeconds, 0.0, 1.0);
}

double chordEnvelope(double t) {
  if (t < kHitSeconds) return std::pow(progress(t), 2.4);
  return 0.3 + 0.7 * std::exp(-(t - kHitSeconds) / 0.35);
}

void addChord(StereoBuffer& out) {
  constexpr std::array<int, 7> kNotes{38, 50, 57, 62, 66, 69, 74};
  constexpr std::array<double, 3> kDetuneCents{-7.0, 0.0, 7.0};
  constexpr std::array<double, 3> kPans{-0.6, 0.0, 0.6};
  // Per frame: the level, and the ratio between neighbouring harmonics, which opens from
  // dark to bright as the swell grows.
  std::vector<double> envelope(kFrames);
  std::vector<double> rolloff(kFrames);
  for (size_t n = 0; n < kFrames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double p = progress(t);
    envelope[n] = chordEnvelope(t);
    // About 0.43 at the start and 0.91 from the hit onwards. Harmonic h is weighted by this ratio
    // to the power h - 1, so the upper ones gain most as the swell grows.
    rolloff[n] = std::exp(-1.0 / (1.2 + 9.0 * p * p));
  }
  for (size_t i = 0; i < kNotes.size(); ++i) {
    const double level = kNotes[i] < 45 ? 0.5 : 0.22;
    for (size_t v = 0; v < kDetuneCents.size(); ++v) {
      const Pan pan = Pan::at(kPans[v]);
      const double hz = midiHz(kNotes[i]) * std::pow(2.0, kDetuneCents[v] / 1200.0);
      // Stays below 15 kHz to avoid aliasing. The highest note, 74 near 587 Hz, would allow 25, so
      // the cap of 24 decides for this chord.
      const int harmonics = std::min(24, static_cast<int>(15000.0 / hz));
      const double w = kTwoPi * hz / kRate;
      // i * 3 + v numbers the voices 0 to 20, so each starts at its own phase and the voices don't
      // all peak together.
      const double phase0 = 0.37 * static_cast<double>(i * 3 + v);
      for (size_t n = 0; n < kFrames; ++n) {
        // A sawtooth's 1/h series; sin(h*a) by the Chebyshev recurrence over h.
        const double a = w * static_cast<double>(n) + phase0;
        const double twoCos = 2.0 * std::cos(a);
        double previous = 0.0;
        double current = std::sin(a);
        double bright = 1.0;
        double sum = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
          sum += bright / h * current;
          // sin((h+1)a) = 2cos(a)sin(ha) - sin((h-1)a), with previous starting as sin(0). One sine
          // and one cosine per frame serve all the harmonics.
          const double next = twoCos * current - previous;
          previous = current;
          current = next;
          bright *= rolloff[n];
        }
        out.addPanned(n, level * envelope[n] * sum, pan);
      }
    }
  }
}

// White noise through a one-pole low-pass whose cutoff rises from 300 Hz to 9 kHz.
void addRiser(StereoBuffer& out) {
  NoiseSource noise(0x5717A6E1u);
  const size_t hit = static_cast<size_t>(kHitSeconds * kRate);
  const size_t release = static_cast<size_t>(0.03 * kRate);
  double stateL = 0.0, stateR = 0.0;
  for (size_t n = 0; n < hit + release && n < kFrames; ++n) {
    const double p = progress(static_cast<double>(n) / kRate);
    // Rises by equal ratios in equal times: halfway to the hit it is about 1643 Hz, not the 4650
    // Hz of a straight line.
    const double cutoff = 300.0 * std::pow(30.0, p);
    const double a = 1.0 - std::exp(-kTwoPi * cutoff / kRate);
    stateL += a * (noise.bipolar() - stateL);
    stateR += a * (noise.bipolar() - stateR);
    double g = 0.5 * std::pow(p, 3.0);
    // Past the hit p stays at 1, so this half cosine takes the gain from 0.5 down to nearly zero
    // over 30 ms instead of cutting the noise off.
    if (n >= hit) g *= 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(n - hit) / release);
    out.left[n] += g * stateL;
    out.right[n] += g * stateR;
  }
}

void addHit(StereoBuffer& out) {
  const size_t hit = static_cast<size_t>(kHitSeconds * kRate);
  const size_t attack = static_cast<size_t>(0.002 * kRate);
  NoiseSource noise(0xB0057EDu);
  // The phase is summed frame by frame because the pitch moves; multiplying the current pitch by
  // the elapsed time would give a different sweep.
  double phase = 0.0;
  double previousL = 0.0, previousR = 0.0;
  for (size_t n = hit; n < kFrames; ++n) {
    const double u = static_cast<double>(n - hit) / kRate;
    // Starts at zero and reaches 1 after 2 ms, so neither the boom nor the wash begins with a
    // step.
    const double ramp = n - hit < attack ? static_cast<double>(n - hit) / attack : 1.0;
    // The boom's pitch falls from 115 Hz to 45 Hz in a few tens of milliseconds.
    phase += kTwoPi * (45.0 + 70.0 * std::exp(-u / 0.06)) / kRate;
    const double boom = 1.1 * std::exp(-u / 0.45) * std::sin(phase);
    out.left[n] += ramp * boom;
    out.right[n] += ramp * boom;
    // First difference of white noise: a bright wash, independent per side.
    const double l = noise.bipolar(), r = noise.bipolar();
    const double wash = 0.25 * ramp * std::exp(-u / 0.7);
    out.left[n] += wash * (l - previousL);
    out.right[n] += wash * (r - previousR);
    previousL = l;
    previousR = r;
  }
}

}  // namespace

StereoBuffer renderOpeningSting() {
  StereoBuffer out(kFrames);
  addChord(out);
  addRiser(out);
  addHit(out);
  shaping::blockDc(out, kRate);
  shaping::fadeIn(out, static_cast<size_t>(0.01 * kRate));
  shaping::fadeOut(out, static_cast<size_t>(0.9 * kRate));
  shaping::levelTo(out, kTargetRmsDbfs, kWavCeilingDbfs, kRate);
  return out;
}

}  // namespace corvane::assets
