#include "tools/asset_synth/ambient_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "tools/asset_synth/demo_sound_settings.h"
#include "tools/asset_synth/noise_source.h"
#include "tools/asset_synth/periodic_sine_table.h"
#include "tools/asset_synth/sound_shaping.h"

namespace corvane::assets {
namespace {

constexpr double kRate = kSampleRate;
constexpr size_t kFrames = static_cast<size_t>(kLoopFrames);
constexpr int kChordCount = 4;
constexpr double kChordSeconds = static_cast<double>(kLoopSeconds) / kChordCount;
constexpr double kCrossfadeSeconds = 2.5;

double midiHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Chord {
  int bass;
  std::array<int, 5> pad;
  // High motif: note and its onset within the chord, in seconds.
  std::array<std::pair<int, double>, 3> motif;
};

// Dmaj9, Bm11, Gmaj9, Asus4(add9): a slow cadence that leads back into its own start.
constexpr std::array<Chord, kChordCount> kChords{{
    {38, {50, 57, 64, 66, 69}, {{{81, 0.8}, {78, 2.9}, {76, 5.1}}}},
    {35, {47, 54, 62, 64, 69}, {{{78, 0.8}, {74, 3.0}, {76, 5.3}}}},
    {31, {43, 50, 59, 66, 69}, {{{83, 0.7}, {81, 2.8}, {78, 5.0}}}},
    {33, {45, 52, 59, 62, 64}, {{{76, 0.9}, {74, 3.1}, {71, 5.4}}}},
}};

// Weight of chord `index` at `frame`: a raised-cosine rise across the start of its span and a
// fall across its end, measured around the loop, so neighbouring weights always sum to one.
double chordWeight(int index, size_t frame) {
  const double loop = static_cast<double>(kLoopSeconds);
  const double t = static_cast<double>(frame) / kRate;
  const double start = index * kChordSeconds - kCrossfadeSeconds / 2.0;
  double local = std::fmod(t - start + 2.0 * loop, loop);
  if (local < kCrossfadeSeconds) return 0.5 - 0.5 * std::cos(std::numbers::pi * local / kCrossfadeSeconds);
  if (local < kChordSeconds) return 1.0;
  local -= kChordSeconds;
  if (local < kCrossfadeSeconds) return 0.5 + 0.5 * std::cos(std::numbers::pi * local / kCrossfadeSeconds);
  return 0.0;
}

// The stretches of the loop where a chord sounds (its weight is not zero): one, or two when
// its span crosses the loop's end.
std::vector<std::pair<size_t, size_t>> activeRuns(const std::vector<double>& weight) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t n = 0; n < weight.size();) {
    if (weight[n] == 0.0) {
      ++n;
      continue;
    }
    const size_t begin = n;
    while (n < weight.size() && weight[n] != 0.0) ++n;
    runs.emplace_back(begin, n);
  }
  return runs;
}

// A pad note: two voices a fraction of a hertz apart (a slow chorus), each a few soft
// harmonics, breathing at a whole number of cycles per loop.
void addPadNote(StereoBuffer& out, const PeriodicSineTable& table, const std::vector<double>& weight,
                const std::vector<std::pair<size_t, size_t>>& runs, int note, double level, int voiceSeed) {
  const double hz = midiHz(note);
  const int harmonics = std::clamp(static_cast<int>(2400.0 / hz), 1, 6);
  const PeriodicOscillator breath(table, 2 + voiceSeed % 4, static_cast<uint64_t>(voiceSeed) * 104729u);
  std::vector<double> envelope(kFrames, 0.0);
  for (const auto& [begin, end] : runs) {
    for (size_t n = begin; n < end; ++n) envelope[n] = weight[n] * (1.0 + 0.15 * breath.at(n));
  }
  std::vector<double> voiceSum(kFrames, 0.0);
  for (int voice = 0; voice < 2; ++voice) {
    const int64_t base = table.cyclesFor(hz, kRate) + (voice == 0 ? 4 : -4);
    const Pan pan = Pan::at((voice == 0 ? -0.45 : 0.45) + 0.1 * ((voiceSeed % 3) - 1));
    for (const auto& [begin, end] : runs) std::fill(voiceSum.begin() + begin, voiceSum.begin() + end, 0.0);
    for (int h = 1; h <= harmonics; ++h) {
      const PeriodicOscillator partial(table, base * h, static_cast<uint64_t>(voiceSeed * 7919 + h * 31337 + voice));
      const double amplitude = level / std::pow(static_cast<double>(h), 1.8);
      for (const auto& [begin, end] : runs) partial.accumulate(voiceSum.data(), envelope.data(), amplitude, begin, end);
    }
    for (const auto& [begin, end] : runs) {
      for (size_t n = begin; n < end; ++n) out.addPanned(n, voiceSum[n], pan);
    }
  }
}

// A soft mallet note whose decay wraps around the loop's end into its start.
void addMotifNote(StereoBuffer& out, const PeriodicSineTable& table, int note, double onsetSeconds, const Pan& pan) {
  const size_t onset = static_cast<size_t>(std::llround(onsetSeconds * kRate)) % kFrames;
  const size_t attack = static_cast<size_t>(0.006 * kRate);
  const size_t length = static_cast<size_t>(10.0 * kRate);
  const size_t tail = static_cast<size_t>(1.0 * kRate);
  const int64_t cycles = table.cyclesFor(midiHz(note), kRate);
  constexpr std::array<double, 3> kPartialLevels{1.0, 0.22, 0.07};
  for (int h = 1; h <= 3; ++h) {
    const PeriodicOscillator partial(table, cycles * h);
    const double tau = 1.6 / h;
    for (size_t u = 0; u < length; ++u) {
      double env = std::exp(-static_cast<double>(u) / (tau * kRate));
      if (u < attack) env *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(u) / attack);
      if (u + tail > length) env *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(length - u) / tail);
      const size_t frame = (onset + u) % kFrames;
      out.addPanned(frame, 0.32 * kPartialLevels[h - 1] * env * partial.at(frame), pan);
    }
  }
}

// Ping-pong echoes read around the loop, so echoes of the last notes land in the first bars.
void addCircularEchoes(StereoBuffer& out, const StereoBuffer& dry) {
  const size_t delay = static_cast<size_t>(0.625 * kRate);
  double gain = 1.0;
  for (int tap = 1; tap <= 6; ++tap) {
    gain *= 0.5;
    const bool cross = tap % 2 == 1;
    const size_t shift = (tap * delay) % kFrames;
    for (size_t n = 0; n < kFrames; ++n) {
      const size_t from = (n + kFrames - shift) % kFrames;
      out.left[n] += gain * (cross ? dry.right[from] : dry.left[from]);
      out.right[n] += gain * (cross ? dry.left[from] : dry.right[from]);
    }
  }
}

// Two one-pole low-passes run twice around the loop: the second lap starts from the state
// the first one ended in, which is the steady periodic answer.
void circularLowPass(std::vector<double>& channel, double cutoffHz) {
  const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * cutoffHz / kRate);
  for (int stage = 0; stage < 2; ++stage) {
    double state = 0.0;
    for (int lap = 0; lap < 2; ++lap) {
      for (size_t n = 0; n < channel.size(); ++n) {
        state += a * (channel[n] - state);
        if (lap == 1) channel[n] = state;
      }
    }
  }
}

void addAir(StereoBuffer& out, const PeriodicSineTable& table) {
  StereoBuffer air(kFrames);
  NoiseSource noise(0xC0A7A1E5u);
  for (size_t n = 0; n < kFrames; ++n) {
    air.left[n] = noise.bipolar();
    air.right[n] = noise.bipolar();
  }
  circularLowPass(air.left, 450.0);
  circularLowPass(air.right, 450.0);
  const PeriodicOscillator swell(table, 1, table.period() / 4 * 3);
  for (size_t n = 0; n < kFrames; ++n) {
    const double g = 0.35 * (0.6 + 0.4 * swell.at(n));
    out.left[n] += g * air.left[n];
    out.right[n] += g * air.right[n];
  }
}

}  // namespace

StereoBuffer renderAmbientLoop() {
  const PeriodicSineTable table(kFrames);
  StereoBuffer out(kFrames);

  std::vector<double> weight(kFrames);
  for (int c = 0; c < kChordCount; ++c) {
    for (size_t n = 0; n < kFrames; ++n) weight[n] = chordWeight(c, n);
    const auto runs = activeRuns(weight);
    const Chord& chord = kChords[static_cast<size_t>(c)];
    addPadNote(out, table, weight, runs, chord.bass, 0.5, c * 11 + 1);
    for (size_t i = 0; i < chord.pad.size(); ++i) {
      addPadNote(out, table, weight, runs, chord.pad[i], 0.3, c * 11 + static_cast<int>(i) + 2);
    }
  }

  StereoBuffer motif(kFrames);
  int noteIndex = 0;
  for (int c = 0; c < kChordCount; ++c) {
    for (const auto& [note, onset] : kChords[static_cast<size_t>(c)].motif) {
      const Pan pan = Pan::at((noteIndex++ % 2 == 0) ? -0.35 : 0.35);
      addMotifNote(motif, table, note, c * kChordSeconds + onset, pan);
    }
  }
  out.add(motif);
  addCircularEchoes(out, motif);
  addAir(out, table);

  // Only loop-safe level changes here: a limiter's gain curve would not be periodic.
  shaping::removeMean(out);
  shaping::scale(out, shaping::fromDb(kTargetRmsDbfs - shaping::rmsDbfs(out)));
  const double peak = shaping::peakDbfs(out);
  if (peak > kMp3SourceCeilingDbfs) shaping::scale(out, shaping::fromDb(kMp3SourceCeilingDbfs - peak));
  return out;
}

}  // namespace corvane::assets
