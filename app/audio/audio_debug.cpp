/*
 * Passes trace lines to one replaceable function and drops them while that function is empty; it
 * also renders seconds for those lines.
 */
#include "app/audio/audio_debug.h"

#include <charconv>
#include <cmath>

namespace corvane {

namespace {
AudioDebugSink& sink() {
  static AudioDebugSink s;
  return s;
}
}  // namespace

void setAudioDebugSink(AudioDebugSink s) {
  sink() = std::move(s);
}

bool audioDebugEnabled() {
  return static_cast<bool>(sink());
}

void audioDebug(const std::string& line) {
  if (auto& s = sink()) s(line);
}

std::string formatSeconds(double seconds) {
  if (!std::isfinite(seconds)) return std::isnan(seconds) ? "NaN" : (seconds > 0 ? "Infinity" : "-Infinity");
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds);
  if (ec != std::errc()) return "0.0";
  std::string out(buf, end);
  // to_chars writes the shortest text that reads back equal, so 2.0 arrives as "2" and gets ".0",
  // while "0.25" or an exponent form stays untouched.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace corvane
