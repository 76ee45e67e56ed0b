#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::assets {

// sin(2*pi*m/N) for m in [0, N). An oscillator that advances a whole number of entries per
// frame completes a whole number of cycles in N frames, so a loop of N frames built only from
// such oscillators ends exactly where it starts: the seam has no click by construction.
class PeriodicSineTable {
 public:
  explicit PeriodicSineTable(size_t period);

  size_t period() const { return _table.size(); }
  double at(uint64_t index) const { return _table[index % _table.size()]; }
  const double* data() const { return _table.data(); }
  // Whole cycles per period that come closest to `hz` at `sampleRate`.
  int64_t cyclesFor(double hz, double sampleRate) const;

 private:
  std::vector<double> _table;
};

// One partial: `cycles` whole cycles per table period, started at `startIndex`.
class PeriodicOscillator {
 public:
  PeriodicOscillator(const PeriodicSineTable& table, int64_t cycles, uint64_t startIndex = 0);
  // The value at `frame` (any frame, wrapping with the period).
  double at(uint64_t frame) const { return _table->at(_start + _step * (frame % _table->period())); }
  // out[n] += level * gain[n] * value(n) for n in [begin, end), end <= period: the hot loop of
  // the pads, stepping the table index instead of recomputing it.
  void accumulate(double* out, const double* gain, double level, size_t begin, size_t end) const;

 private:
  const PeriodicSineTable* _table;
  uint64_t _step;
  uint64_t _start;
};

}  // namespace corvane::assets
