#pragma once

#include <cstdint>

#include "app/models/date_time.h"

namespace corvane {

class Loop;

// Time stamps for the library's new ids ("show_", "pl_copy_", "act_mig_", ...) and trash
// entry names, read from the loop's wall clock. Two stamps of one clock never repeat: a stamp
// asked for within the same millisecond (or microsecond) as the one before takes the next
// value, so two shows made in one millisecond never share an id and two trash entries of one
// playlist never share a folder. Loop thread only.
class StampClock {
 public:
  explicit StampClock(Loop& loop) : _loop(&loop) {}

  // Milliseconds since the epoch, later than every earlier nextMillis of this clock.
  std::int64_t nextMillis();
  // Microseconds since the epoch, later than every earlier nextMicros of this clock.
  std::int64_t nextMicros();
  // The wall clock as it stands, in milliseconds since the epoch.
  std::int64_t wallMillis() const;
  // The current local date and time, for the createdAt of new shows.
  DateTime localNow() const;

  Loop& loop() const { return *_loop; }

 private:
  Loop* _loop;
  std::int64_t _lastMillis = 0;
  std::int64_t _lastMicros = 0;
};

}  // namespace corvane
