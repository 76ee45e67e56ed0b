/*
 * Holds the rules behind the automation switches and the delay controls: which flags a flipped
 * switch leaves on, and how a delay in milliseconds becomes text, slider bounds or a parsed value.
 * The functions share no state; delayValueLabel builds on formatDelaySeconds, and
 * delaySliderDivisions on delaySliderMax.
 */
#include "app/editors/cue_automation_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/editors/editor_numbers.h"

namespace corvane {

std::string toString(CueAutomationOption option) {
  switch (option) {
    case CueAutomationOption::loop: return "CueAutomationOption.loop";
    case CueAutomationOption::triggerNext: return "CueAutomationOption.triggerNext";
    case CueAutomationOption::triggerNextInstant: return "CueAutomationOption.triggerNextInstant";
  }
  // Reached only by a value outside the enumerators.
  return "CueAutomationOption.loop";
}

CueAutomation setAutomation(CueAutomationOption option, bool enabled) {
  const bool loop = enabled && option == CueAutomationOption::loop;
  const bool next = enabled && option == CueAutomationOption::triggerNext;
  const bool instant = enabled && option == CueAutomationOption::triggerNextInstant;
  return CueAutomation::from(loop, next, instant);
}

std::string formatDelaySeconds(std::int64_t ms) {
  // Adding 100 keeps the remainder from going negative: -50 gives 50, not -50.
  const std::int64_t rem = ((ms % 100) + 100) % 100;
  const int decimals = rem == 0 ? 1 : 3;
  char buf[64];
  // to_chars ignores the locale, so the decimal mark is a point everywhere.
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(ms) / 1000.0,
                                 std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::optional<std::int64_t> parseDelayField(std::string_view text) {
  const auto s = parseTypedDecimal(text);
  if (!s || *s < 0 || *s > kMaxDelaySeconds) return std::nullopt;
  return static_cast<std::int64_t>(roundHalfAway(*s * 1000.0));
}

std::string delayChipLabel(std::int64_t ms) {
  if (ms == 0) return "OFF";
  if (ms < 1000) return std::to_string(ms) + "ms";
  // Division drops the rest, so 1500 reads "1s" and 90000 reads "1 min".
  if (ms < 60000) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms / 60000) + " min";
}

std::string delayValueLabel(std::int64_t ms) {
  if (ms < 1000) return std::to_string(ms) + "ms";
  return formatDelaySeconds(ms) + "s";
}

std::int64_t delaySliderMax(std::int64_t delayMs) { return std::max<std::int64_t>(10000, delayMs); }

int delaySliderDivisions(std::int64_t delayMs) {
  // A delay of 25000 gives 250 divisions; anything up to 10000 gives 100.
  return static_cast<int>(roundHalfAway(static_cast<double>(delaySliderMax(delayMs)) / 100.0));
}

}  // namespace corvane
