#include "tools/asset_synth/sound_shaping.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

namespace corvane::assets::shaping {

double toDb(double linear) {
  return 20.0 * std::log10(std::max(linear, 1e-12));
}
double fromDb(double db) {
  return std::pow(10.0, db / 20.0);
}

double rmsDbfs(const StereoBuffer& buffer) {
  if (buffer.frames() == 0) return toDb(0.0);
  double sum = 0.0;
  for (size_t i = 0; i < buffer.frames(); ++i) {
    sum += buffer.left[i] * buffer.left[i] + buffer.right[i] * buffer.right[i];
  }
  return toDb(std::sqrt(sum / (2.0 * static_cast<double>(buffer.frames()))));
}

double peakDbfs(const StereoBuffer& buffer) {
  double peak = 0.0;
  for (size_t i = 0; i < buffer.frames(); ++i) {
    peak = std::max({peak, std::abs(buffer.left[i]), std::abs(buffer.right[i])});
  }
  return toDb(peak);
}

namespace {
void subtractMean(std::vector<double>& channel) {
  if (channel.empty()) return;
  double sum = 0.0;
  for (double s : channel) sum += s;
  const double mean = sum / static_cast<double>(channel.size());
  for (double& s : channel) s -= mean;
}

void highPass(std::vector<double>& channel, double sampleRate) {
  const double r = std::exp(-2.0 * std::numbers::pi * 15.0 / sampleRate);
  double previousIn = 0.0;
  double previousOut = 0.0;
  for (double& s : channel) {
    const double out = s - previousIn + r * previousOut;
    previousIn = s;
    previousOut = out;
    s = out;
  }
}
}  // namespace

void removeMean(StereoBuffer& buffer) {
  subtractMean(buffer.left);
  subtractMean(buffer.right);
}

void blockDc(StereoBuffer& buffer, double sampleRate) {
  highPass(buffer.left, sampleRate);
  highPass(buffer.right, sampleRate);
}

void fadeIn(StereoBuffer& buffer, size_t frames) {
  frames = std::min(frames, buffer.frames());
  for (size_t i = 0; i < frames; ++i) {
    const double g = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(frames));
    buffer.left[i] *= g;
    buffer.right[i] *= g;
  }
}

void fadeOut(StereoBuffer& buffer, size_t frames) {
  frames = std::min(frames, buffer.frames());
  const size_t start = buffer.frames() - frames;
  for (size_t i = 0; i < frames; ++i) {
    // Reaches exactly zero on the last frame.
    const double x = static_cast<double>(i + 1) / static_cast<double>(frames);
    const double g = 0.5 + 0.5 * std::cos(std::numbers::pi * x);
    buffer.left[start + i] *= g;
    buffer.right[start + i] *= g;
  }
}

void scale(StereoBuffer& buffer, double gain) {
  for (size_t i = 0; i < buffer.frames(); ++i) {
    buffer.left[i] *= gain;
    buffer.right[i] *= gain;
  }
}

void limitPeaks(StereoBuffer& buffer, double ceilingDbfs, double sampleRate) {
  const size_t n = buffer.frames();
  if (n == 0) return;
  const double ceiling = fromDb(ceilingDbfs);
  const size_t window = std::max<size_t>(1, static_cast<size_t>(0.005 * sampleRate));
  const double release = 1.0 - std::exp(-1.0 / (0.150 * sampleRate));

  std::vector<double> required(n);
  for (size_t i = 0; i < n; ++i) {
    const double peak = std::max(std::abs(buffer.left[i]), std::abs(buffer.right[i]));
    required[i] = peak > ceiling ? ceiling / peak : 1.0;
  }

  // Forward-looking minimum over `window` frames (monotonic deque), so the gain is already
  // down when a peak arrives.
  std::vector<double> lookAhead(n);
  std::deque<size_t> candidates;
  for (size_t i = n; i-- > 0;) {
    while (!candidates.empty() && required[candidates.back()] >= required[i]) candidates.pop_back();
    candidates.push_back(i);
    while (candidates.front() >= i + window) candidates.pop_front();
    lookAhead[i] = required[candidates.front()];
  }

  // Slow recovery; never above the look-ahead minimum.
  double held = 1.0;
  for (size_t i = 0; i < n; ++i) {
    held = std::min(lookAhead[i], held + (1.0 - held) * release);
    lookAhead[i] = held;
  }

  // A trailing box average over the same window smooths the attack; every frame it averages
  // for a peak lies within that peak's look-ahead, so the peak's limit still holds.
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sum += lookAhead[i];
    if (i >= window) sum -= lookAhead[i - window];
    const double count = static_cast<double>(std::min(i + 1, window));
    // Before the first full window, the missing frames count as copies of the first one,
    // whose look-ahead covers every peak that early.
    const double gain = (sum + (static_cast<double>(window) - count) * lookAhead[0]) / static_cast<double>(window);
    // Guards against rounding only.
    const double bounded = std::min(gain, required[i]);
    buffer.left[i] *= bounded;
    buffer.right[i] *= bounded;
  }
}

double levelTo(StereoBuffer& buffer, double targetDbfs, double ceilingDbfs, double sampleRate) {
  for (int pass = 0; pass < 6; ++pass) {
    scale(buffer, fromDb(targetDbfs - rmsDbfs(buffer)));
    if (peakDbfs(buffer) <= ceilingDbfs) break;
    limitPeaks(buffer, ceilingDbfs, sampleRate);
    if (std::abs(rmsDbfs(buffer) - targetDbfs) < 0.1) break;
  }
  // Whatever the passes reached, the ceiling holds.
  const double peak = peakDbfs(buffer);
  if (peak > ceilingDbfs) scale(buffer, fromDb(ceilingDbfs - peak));
  return rmsDbfs(buffer);
}

}  // namespace corvane::assets::shaping
