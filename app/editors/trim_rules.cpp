/*
 * Collects the calculations behind trimming an audio cue: reading and writing times, keeping trim
 * points and fades inside the clip, and shaping balance and fade values. The functions keep no
 * state, and most numeric input passes through finiteOr, so NaN or infinity turns into a usable
 * number. The length computed by fadeLimits fits the clip argument of the fade functions after it.
 */
#include "app/editors/trim_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/editors/editor_numbers.h"
#include "app/models/simple_cue.h"

namespace corvane {
namespace {

std::string twoDigits(long long v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

std::string formatTrimTime(double seconds) {
  // Rounding once to whole milliseconds before splitting carries correctly: 59.9996 s becomes
  // 60000 ms and reads "01:00.000", not "00:60.000".
  long long ms = roundHalfAway(finiteOr(seconds, 0) * 1000.0);
  if (ms < 0) ms = 0;
  const long long minutes = ms / 60000;
  const long long secs = (ms % 60000) / 1000;
  const long long millis = ms % 1000;
  return twoDigits(minutes, 2) + ":" + twoDigits(secs, 2) + "." + twoDigits(millis, 3);
}

std::optional<double> parseTrimTime(std::string_view text) {
  std::string s(text);
  std::vector<std::string> parts;
  std::string current;
  for (char c : s) {
    if (c == ':') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // No colon closes the last part, so it is added here; "90" gives one part, "1:15.5" gives two.
  parts.push_back(current);
  if (parts.size() > 2) return std::nullopt;
  // A blank-only whole text is an empty part too.
  for (const auto& p : parts) {
    if (p.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  }
  const auto secs = parseTypedDecimal(parts.back());
  if (!secs) return std::nullopt;
  double minutes = 0;
  if (parts.size() == 2) {
    const auto m = parseTypedDecimal(parts.front());
    if (!m) return std::nullopt;
    minutes = *m;
  }
  // Seconds above 59 are simply added, so "1:75" gives 135.
  const double value = minutes * 60.0 + *secs;
  if (!std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

TrimPoints normalizeTrim(double start, double end, double duration) {
  const double d = (std::isfinite(duration) && duration > 0) ? duration : 0;
  start = finiteOr(start, 0);
  end = finiteOr(end, 0);
  TrimPoints out;
  out.start = d > 0 ? std::clamp(start, 0.0, d - 0.001) : 0.0;
  // An end of 0 or less stands for the end of the file: start 3, end 0 and duration 10 give 3 to
  // 10.
  const double e = end > 0 ? end : d;
  // The end stays at least a millisecond after the start; with start 3 and duration 10, an end of
  // 2 becomes 3.001.
  out.end = d > 0 ? std::clamp(e, out.start + 0.001, d) : std::clamp(e, 0.0, d);
  return out;
}

TrimPoints normalizeTrim(const SimpleCue& cue, double duration) {
  return normalizeTrim(cue.startAt(), cue.endAt(), duration);
}

std::string getCleanFileName(std::string_view path) {
  // Stored paths come from Windows shows too: either separator ends the folder part.
  const auto slash = path.find_last_of("\\/");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // The underscore is required, so "12_intro.wav" becomes "intro.wav" while "2024.wav" stays
  // whole.
  if (digits > 0 && digits < name.size() && name[digits] == '_') name.erase(0, digits + 1);
  return name;
}

FadeLimits fadeLimits(double trimStart, double trimEnd, double fadeIn, double fadeOut) {
  FadeLimits l;
  l.clip = std::max(finiteOr(trimEnd - trimStart, 0), 0.1);
  // The upper end also covers the current fade, so a 12 s fade on a 4 s clip still fits on its
  // slider.
  l.inMax = std::max({l.clip, finiteOr(fadeIn, 0), 10.0});
  l.outMax = std::max({l.clip, finiteOr(fadeOut, 0), 10.0});
  return l;
}

double clampFadeIn(double requested, double fadeOut, double clip) {
  // With clip 5 and fade-out 3, a request of 4 is cut to 2. The clip must not be negative, as
  // std::clamp needs ordered bounds.
  const double room = std::clamp(clip - finiteOr(fadeOut, 0), 0.0, clip);
  return std::clamp(finiteOr(requested, 0), 0.0, room);
}

double clampFadeOut(double requested, double fadeIn, double clip) {
  const double room = std::clamp(clip - finiteOr(fadeIn, 0), 0.0, clip);
  return std::clamp(finiteOr(requested, 0), 0.0, room);
}

std::optional<int> fadesWarningPercent(double fadeIn, double fadeOut, double clip) {
  // Written as a negation so that NaN leaves here too; it also guards the division below.
  if (!(clip > 0)) return std::nullopt;
  const double sum = finiteOr(fadeIn, 0) + finiteOr(fadeOut, 0);
  if (sum <= 0.9 * clip) return std::nullopt;
  // Fades of 5 and 4.5 in a clip of 10 exceed the limit of 9 and give 95.
  return static_cast<int>(roundHalfAway(sum / clip * 100.0));
}

double snapBalance(double value) {
  value = std::clamp(finiteOr(value, 0), -1.0, 1.0);
  return std::abs(value) < 0.05 ? 0.0 : value;
}

std::optional<std::string> balanceSideText(double balance) {
  if (balance == 0 || std::abs(balance) < 0.01) return std::nullopt;
  // The letter carries the sign, so the percent is taken from the absolute value.
  return std::string(balance < 0 ? "E " : "D ") + std::to_string(roundHalfAway(std::abs(balance) * 100)) + "%";
}

double fadeCurve(double x) {
  // The curve is flat at both ends and passes 0.5 at the middle, where the cosine is 0.
  return (1.0 - std::cos(std::numbers::pi * std::clamp(finiteOr(x, 0), 0.0, 1.0))) / 2.0;
}

}  // namespace corvane
