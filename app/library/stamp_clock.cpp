/*
 * Reads the loop's wall clock for each stamp and remembers the last one given, so stamps keep
 * rising even when the clock is set back.
 */
#include "app/library/stamp_clock.h"

#include "base/loop.h"

namespace corvane {

std::int64_t StampClock::wallMillis() const {
  return _loop->wallNow();
}

std::int64_t StampClock::nextMillis() {
  const std::int64_t now = wallMillis();
  _lastMillis = now > _lastMillis ? now : _lastMillis + 1;
  return _lastMillis;
}

std::int64_t StampClock::nextMicros() {
  const std::int64_t now = wallMillis() * 1000;
  // Two calls at 5 ms give 5000, then 5001.
  _lastMicros = now > _lastMicros ? now : _lastMicros + 1;
  return _lastMicros;
}

DateTime StampClock::localNow() const {
  return DateTime::fromMicrosecondsSinceEpoch(wallMillis() * 1000, false);
}

}  // namespace corvane
