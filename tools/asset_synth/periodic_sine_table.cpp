/*
 * Fills a table with one sine cycle and reads it at whole-entry strides, so wrapping the index
 * needs no interpolation and adds no phase error.
 */
#include "tools/asset_synth/periodic_sine_table.h"

#include <cmath>
#include <numbers>

namespace corvane::assets {

PeriodicSineTable::PeriodicSineTable(size_t period) : _table(period) {
  for (size_t m = 0; m < period; ++m) {
    _table[m] = std::sin(2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(period));
  }
}

int64_t PeriodicSineTable::cyclesFor(double hz, double sampleRate) const {
  return std::llround(hz * static_cast<double>(_table.size()) / sampleRate);
}

// Keeps a pointer, so the table must outlive the oscillator.
PeriodicOscillator::PeriodicOscillator(const PeriodicSineTable& table, int64_t cycles, uint64_t startIndex)
    : _table(&table),
      _step(static_cast<uint64_t>(cycles < 0 ? -cycles : cycles)),
      _start(startIndex % table.period()) {}

void PeriodicOscillator::accumulate(double* out, const double* gain, double level, size_t begin, size_t end) const {
  const size_t period = _table->period();
  const uint64_t step = _step % period;
  uint64_t index = (_start + step * begin) % period;
  const double* values = _table->data();
  for (size_t n = begin; n < end; ++n) {
    out[n] += level * gain[n] * values[index];
    index += step;
    // Both index and step are below period, so one subtraction is enough.
    if (index >= period) index -= period;
  }
}

}  // namespace corvane::assets
