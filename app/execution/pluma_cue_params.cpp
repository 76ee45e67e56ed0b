/*
 * Reads a motor cue's loosely typed parameters into bounded values and does the arithmetic behind
 * motor powers and ramp rates. read puts a default in place of a missing number before it limits
 * the result, so defaults obey the same bounds. power, horizontal and trim leave it unlimited;
 * mixMotorPowers bounds them. Nothing here keeps state.
 */
#include "app/execution/pluma_cue_params.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/models/module_params.h"

namespace corvane {

namespace {

using module_params::number;
using module_params::roundInto;
using module_params::truncateInto;

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

std::optional<int> targetValue(const Json& params, std::string_view key, std::string_view altKey) {
  const auto v = number(params, key, altKey);
  if (!v) return std::nullopt;
  // Truncation comes before the test, so 0.9 becomes 0 and counts as no target, while 1.9 becomes
  // 1.
  const auto whole = truncateInto(*v, 0, kIntMax);
  if (whole < 1) return std::nullopt;
  return static_cast<int>(whole);
}

}  // namespace

PlumaCueParams PlumaCueParams::read(const Json& params, int defaultRangeMin, int defaultRangeMax) {
  PlumaCueParams p;
  p.controlId = targetValue(params, "moduleControlId", "module_control_id");
  p.moduleIndex = targetValue(params, "moduleIndex", "module_index");
  p.secondControlId = targetValue(params, "secondModuleControlId", "second_module_control_id");
  p.secondModuleIndex = targetValue(params, "secondModuleIndex", "second_module_index");
  p.power = number(params, "power").value_or(0);
  p.horizontal = number(params, "horizontal").value_or(0);
  p.trim = number(params, "trim").value_or(0);
  p.assist = static_cast<int>(roundInto(number(params, "assist").value_or(0), -100, 100));
  p.assistSmoothness = static_cast<int>(roundInto(number(params, "assistSmoothness").value_or(60), 1, 100));
  p.sendRamps = module_params::either(params, "rampUpMs") || module_params::either(params, "rampDownMs");
  p.rampUpMs = quantizeRampMs(roundInto(number(params, "rampUpMs").value_or(500), 0, 1'000'000));
  p.rampDownMs = quantizeRampMs(roundInto(number(params, "rampDownMs").value_or(500), 0, 1'000'000));
  p.rangeMin = static_cast<int>(truncateInto(number(params, "rangeMin").value_or(defaultRangeMin), 0, 1000));
  // The lower bound is the rangeMin just read, so that line must come first: 600 with a rangeMax
  // of 400 gives 600..600.
  p.rangeMax = static_cast<int>(truncateInto(number(params, "rangeMax").value_or(defaultRangeMax), p.rangeMin, 1000));
  if (const auto d = number(params, "durationMs", "duration_ms")) {
    // A zero or negative duration is kept as it is, which lets durationValid refuse it.
    p.durationMs = roundInto(*d, std::numeric_limits<std::int64_t>::min() / 2, kMaxDurationMs);
  }
  return p;
}

int quantizeRampMs(std::int64_t ms) {
  // Limiting first keeps the result within 3000: 0 gives 200, 501 gives 600, 2950 gives 3000.
  const std::int64_t limited = std::clamp<std::int64_t>(ms, 200, 3000);
  return static_cast<int>((limited + 99) / 100 * 100);
}

int rampRateValue(int quantizedRampMs) {
  // Shorter ramps give larger values: 3000 gives 0, 500 gives 87 (2500 / 29 = 86.2), 200 gives 97.
  return static_cast<int>(std::ceil((3000.0 - quantizedRampMs) / 29.0));
}

int scaleMotorPower(int power, int rangeMin, int rangeMax) {
  const int lo = std::clamp(rangeMin, 0, 1000);
  const int hi = std::clamp(rangeMax, lo, 1000);
  // Power 0 lands on lo, not on 0; 500 in 200..800 gives 500.
  return static_cast<int>(std::round(lo + static_cast<double>(power) * (hi - lo) / 1000.0));
}

std::pair<int, int> mixMotorPowers(double power, double horizontal, double trim) {
  const auto a = roundInto(power, 0, 1000);
  const double v = std::clamp(horizontal + trim, -1000.0, 1000.0);
  const auto c = roundInto(std::fabs(v), 0, 1000);
  // The pair is centred on the power, c apart, and capped so the stronger motor stays within 1000.
  // Power 800 with horizontal 400 gives base 600, so (600, 1000).
  const auto base = roundInto(static_cast<double>(a) - static_cast<double>(c) / 2.0, 0, 1000 - c);
  std::int64_t first = v >= 0 ? base : base + c;
  std::int64_t second = v >= 0 ? base + c : base;
  // Must precede the clamps to 1, which would set a stopped pair moving.
  if (a < 1) return {0, 0};
  first = std::clamp<std::int64_t>(first, 1, 1000);
  second = std::clamp<std::int64_t>(second, 1, 1000);
  return {static_cast<int>(first), static_cast<int>(second)};
}

}  // namespace corvane
