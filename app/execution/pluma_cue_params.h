#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "base/json.h"

namespace corvane {

// A motor cue's settings, read from its module parameters at every run. Numbers of another
// JSON kind count as missing.
struct PlumaCueParams {
  static constexpr std::int64_t kMinDurationMs = 100;
  static constexpr std::int64_t kMaxDurationMs = 86'400'000;

  std::optional<int> controlId;  // truncated; below 1 counts as none
  std::optional<int> moduleIndex;
  std::optional<int> secondControlId;
  std::optional<int> secondModuleIndex;
  double power = 0;
  double horizontal = 0;
  double trim = 0;
  int assist = 0;             // -100..100, rounded
  int assistSmoothness = 60;  // 1..100, rounded
  int rampUpMs = 500;         // rounded, then quantised
  int rampDownMs = 500;
  bool sendRamps = false;                  // the parameters hold "rampUpMs" or "rampDownMs"
  int rangeMin = 0;                        // 0..1000, truncated
  int rangeMax = 1000;                     // rangeMin..1000, truncated
  std::optional<std::int64_t> durationMs;  // rounded and capped; none when missing

  bool hasSecondMotor() const { return secondControlId || secondModuleIndex; }
  bool durationValid() const { return durationMs && *durationMs >= kMinDurationMs; }

  static PlumaCueParams read(const Json& params, int defaultRangeMin, int defaultRangeMax);
};

// Limits a ramp to 200..3000 ms, then rounds it up to a multiple of 100.
int quantizeRampMs(std::int64_t ms);
// The value setRampRates carries for a quantised ramp: ceil((3000 - ramp) / 29).
int rampRateValue(int quantizedRampMs);
// A power 0..1000 placed into the travel range, rounded.
int scaleMotorPower(int power, int rangeMin, int rangeMax);
// The powers of two motors steered together: (first, second). A moving pair never gets 0.
std::pair<int, int> mixMotorPowers(double power, double horizontal, double trim);

}  // namespace corvane
