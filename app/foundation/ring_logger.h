#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace corvane {

class EventLogger;

enum class LogLevel { info, warn, error };

// "info", "warn", "error".
std::string_view levelName(LogLevel level);
// "LogLevel." followed by the level's name.
std::string toString(LogLevel level);

// One call of the ring log, as it was made.
struct LogEntry {
  std::int64_t wallMs = 0;  // milliseconds since the Unix epoch
  LogLevel level = LogLevel::info;
  std::string tag;
  std::string message;
  std::shared_ptr<const Json> data;  // null when the call had none
};

// The tagged step log of a screen: keeps its last 2000 entries in memory and forwards every
// entry to the event log, which keeps warnings and errors only. Owned by the screen that
// made it. Loop thread only.
class CorvaneRingLogger {
 public:
  static constexpr std::size_t kCapacity = 2000;

  // Forwards to `eventLog`; null: the process-wide EventLogger::instance().
  explicit CorvaneRingLogger(EventLogger* eventLog = nullptr);

  void log(LogLevel level, std::string_view tag, std::string_view message, const Json* data);
  void info(std::string_view tag, std::string_view message);
  void info(std::string_view tag, std::string_view message, const Json& data);
  void warn(std::string_view tag, std::string_view message);
  void error(std::string_view tag, std::string_view message);
  void error(std::string_view tag, std::string_view message, const Json& data);

  // The number of entries stored (0 to 2000).
  std::size_t count() const { return _entries.size(); }
  // Where the next entry goes once the ring is full.
  std::size_t overwritePosition() const { return _next; }
  // The stored entries, oldest first.
  std::vector<LogEntry> entries() const;

 private:
  EventLogger* _eventLog;
  std::vector<LogEntry> _entries;
  std::size_t _next = 0;
};

}  // namespace corvane
