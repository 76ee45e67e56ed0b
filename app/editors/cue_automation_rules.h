#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/cue_automation.h"

namespace corvane {

// The automation switches of an audio cue, in the order they are shown.
enum class CueAutomationOption { loop, triggerNext, triggerNextInstant };
// "CueAutomationOption.loop", ...
std::string toString(CueAutomationOption option);

// What the flags become when the operator flips one switch: on leaves only that option on,
// off leaves all three off; then the precedence rule.
CueAutomation setAutomation(CueAutomationOption option, bool enabled);

// The delay shortcuts, in milliseconds.
inline constexpr std::array<std::int64_t, 9> kDelayChips = {0, 500, 1000, 2000, 5000, 10000, 60000, 120000, 300000};
inline constexpr double kMaxDelaySeconds = 86400;

// Seconds with a point: one decimal for whole tenths, three otherwise (1500 -> "1.5",
// 1250 -> "1.250").
std::string formatDelaySeconds(std::int64_t ms);
// The delay field's text: seconds with "," or "." as decimal mark, 0..86400; none leaves
// the delay as it was (out of range, unreadable, empty).
std::optional<std::int64_t> parseDelayField(std::string_view text);
// "OFF", "500ms", "2s", "5 min".
std::string delayChipLabel(std::int64_t ms);
// The value label beside the field: "750ms" under a second, else "1.5s".
std::string delayValueLabel(std::int64_t ms);
// The slider runs to 10 s or the delay when larger, in steps of about 100 ms.
std::int64_t delaySliderMax(std::int64_t delayMs);
int delaySliderDivisions(std::int64_t delayMs);

}  // namespace corvane
