#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

enum class DiagnosticLogLevel { debug, info, warning, error };

// One audio incident.
struct DiagnosticLog {
  std::int64_t time = 0;  // wall clock, milliseconds since the Unix epoch
  std::string tag;
  std::string message;
  DiagnosticLogLevel level = DiagnosticLogLevel::info;

  bool operator==(const DiagnosticLog&) const = default;
  // "[HH:MM:SS.mmm] <mark> [<tag>] <message>", the time in local time.
  std::string toString() const;
};

// The last 200 audio incidents (failed engine operations, cancelled starts, unconfirmed panic
// stops, list repairs), kept in memory for the whole run. Loop thread only.
class AudioDiagnostics {
 public:
  static constexpr std::size_t kMaxEntries = 200;
  static AudioDiagnostics& instance();

  void log(const std::string& tag, const std::string& message, DiagnosticLogLevel level);
  const std::deque<DiagnosticLog>& entries() const { return _entries; }
  // Told after every new entry; a listener must not add listeners while being told.
  void addListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }

  // Tests only: the process-wide log starts empty again.
  void resetForTesting();

 private:
  std::deque<DiagnosticLog> _entries;
  std::vector<std::function<void()>> _listeners;
};

const char* diagnosticLevelMark(DiagnosticLogLevel level);

}  // namespace corvane
