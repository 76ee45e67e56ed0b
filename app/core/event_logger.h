#pragma once

#include <string>
#include <string_view>

#include "app/core/json.h"

namespace corvane {

class Loop;

enum class LoggerLevel { debug, info, warning, error };

// The process-wide event log: warnings and errors as JSON lines in logs/corvane.log beside
// the data folder, with personal data redacted, written in batches and rotated.
// Loop thread only. A logging call never waits for the disk and never fails.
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

  // Implementation detail fixed by the logging work; see event_logger.cpp.
  class Impl;

 private:
  EventLogger();
  Impl* _impl;
};

}  // namespace corvane
