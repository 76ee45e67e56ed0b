/*
 * Keeps a bounded in-memory list of audio incidents and renders an entry as one text line. log
 * stamps the entry with the wall clock, drops the oldest beyond the limit and then calls the
 * listeners, so a listener reading entries() already finds the new one.
 */
#include "app/audio/audio_diagnostics.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/main_loop.h"

namespace corvane {

namespace {
std::int64_t wallNowMs() {
  // Without a main loop the system clock supplies the time, so logging does not depend on a
  // running loop.
  if (hasMainLoop()) return mainLoop().wallNow();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

const char* diagnosticLevelMark(DiagnosticLogLevel level) {
  switch (level) {
    case DiagnosticLogLevel::debug:
      return "🔍";
    case DiagnosticLogLevel::info:
      return "🎵";
    case DiagnosticLogLevel::warning:
      return "⚠️";
    case DiagnosticLogLevel::error:
      return "❌";
  }
  return "🔍";
}

std::string DiagnosticLog::toString() const {
  std::int64_t seconds = time / 1000;
  std::int64_t millis = time % 1000;
  // Division truncates towards zero, so a time before the epoch needs a borrow: -1 gives 0 s and
  // -1 ms, which becomes -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  return std::string("[") + stamp + "] " + diagnosticLevelMark(level) + " [" + tag + "] " + message;
}

AudioDiagnostics& AudioDiagnostics::instance() {
  static AudioDiagnostics diagnostics;
  return diagnostics;
}

void AudioDiagnostics::log(const std::string& tag, const std::string& message, DiagnosticLogLevel level) {
  _entries.push_back(DiagnosticLog{wallNowMs(), tag, message, level});
  while (_entries.size() > kMaxEntries) _entries.pop_front();
  for (std::size_t i = 0; i < _listeners.size(); ++i) _listeners[i]();
}

void AudioDiagnostics::resetForTesting() {
  _entries.clear();
  _listeners.clear();
}

}  // namespace corvane
