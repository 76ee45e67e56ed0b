#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/task.h"

namespace corvane {

class Loop;

enum class LoggerLevel { debug, info, warning, error };

// "debug", "info", "warning", "error".
std::string_view levelName(LoggerLevel level);
// "LoggerLevel." followed by the level's name.
std::string toString(LoggerLevel level);

// The process-wide event log: warnings and errors as JSON lines in logs/corvane.log beside
// the data folder, with personal data redacted, written in batches and rotated.
// Loop thread only. A logging call never waits for the disk and never fails.
//
// Lines go to a queue that one background writer at a time empties, in order; the writer
// keeps writing until the queue is empty, so lines that arrive while it runs are never left
// behind. The loop is used only for the 350 ms batching timer; the writer never posts back
// to it. Before any loop exists the timer is skipped; warnings and errors still reach the
// file, since each of them starts the writer at once.
class EventLogger {
 public:
  static EventLogger& instance();

  void error(std::string_view tag, std::string_view message);
  void error(std::string_view tag, std::string_view message, const Json& ctx);
  void warning(std::string_view tag, std::string_view message);
  void warning(std::string_view tag, std::string_view message, const Json& ctx);
  void info(std::string_view tag, std::string_view message);
  void info(std::string_view tag, std::string_view message, const Json& ctx);
  void log(LoggerLevel level, std::string_view tag, std::string_view message, const Json* ctx);

  // Completes when every line logged before the call has been written (or dropped because
  // the file cannot be written). With `force`, also retries a failed initialisation.
  Task<void> flush(bool force = false);

  // Writes everything still queued on the calling thread and returns when it is on disk.
  // For orderly shutdown: start-up calls it when the application exits (the shared log also
  // runs it from an exit handler).
  void flushNow();

  struct Options {
    // The loop of the batching timer; null: the application's main loop, once there is one.
    Loop* loop = nullptr;
    // The documents folder; "" when there is none. Default: documentsFolder().
    std::function<std::string()> documentsFolder;
    // Microseconds since the Unix epoch for the "ts" of a line. Default: the system clock.
    std::function<std::int64_t()> wallMicros;
    std::uint64_t maxBytes = 1'048'576;
    int keptFiles = 5;
    // Test seam: runs on the writer's thread before each batch is written.
    std::function<void()> beforeBatch;
  };
  // A separate log for tests; the product uses instance(). Flushes what is queued when
  // destroyed.
  explicit EventLogger(Options options);
  ~EventLogger();
  EventLogger(const EventLogger&) = delete;
  EventLogger& operator=(const EventLogger&) = delete;

  // Whether a background write is scheduled or running (tests wait on it).
  bool isFlushing() const;
  // The remembered logs/corvane.log, "" until the first successful initialisation.
  std::string logFilePath() const;

  // Implementation detail fixed by the logging work; see event_logger.cpp.
  class Impl;

 private:
  EventLogger();
  std::unique_ptr<Impl> _impl;
};

}  // namespace corvane
