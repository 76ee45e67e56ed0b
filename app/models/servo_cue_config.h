#pragma once

#include <optional>
#include <vector>

#include "base/json.h"
#include "app/models/json_type_error.h"
#include "app/models/result.h"

namespace corvane {

// One move of a servo cue. Values read from a cue are rounded and limited to their ranges.
class ServoStep {
 public:
  static constexpr int kMaxAngle = 180;
  static constexpr int kMaxSpeed = 100;
  static constexpr int kMaxHoldMs = 3'600'000;
  static constexpr int kMaxSustainSeconds = 3600;

  ServoStep(int angle, int speed, int holdMs, bool returnToZero, bool sustainPosition, int sustainSeconds)
      : _angle(angle),
        _speed(speed),
        _holdMs(holdMs),
        _returnToZero(returnToZero),
        _sustainPosition(sustainPosition),
        _sustainSeconds(sustainSeconds) {}

  // The one step of a servo cue without a usable step: angle 180 at speed 50.
  static ServoStep defaultStep() { return ServoStep(180, 50, 0, false, false, 0); }

  int angle() const { return _angle; }
  int speed() const { return _speed; }
  int holdMs() const { return _holdMs; }
  bool returnToZero() const { return _returnToZero; }
  bool sustainPosition() const { return _sustainPosition; }
  int sustainSeconds() const { return _sustainSeconds; }

  // "angle", "speed", "holdMs" always; "returnToZero" only when set; "sustainPosition" and
  // "sustainSeconds" only while the position is sustained.
  Json toJson() const;
  static Result<ServoStep, JsonTypeError> fromJson(const Json& object);

  friend bool operator==(const ServoStep&, const ServoStep&) = default;

 private:
  int _angle;
  int _speed;
  int _holdMs;
  bool _returnToZero;
  bool _sustainPosition;
  int _sustainSeconds;
};

// The typed reading of a servo cue's module parameters.
class ServoCueConfig {
 public:
  static constexpr std::size_t kMaxSteps = 12;
  static constexpr int kDefaultPin = 3;

  ServoCueConfig(int moduleIndex, std::optional<int> moduleControlId, int pin, std::vector<ServoStep> steps,
                 bool strikeOnModule)
      : _moduleIndex(moduleIndex),
        _moduleControlId(moduleControlId),
        _pin(pin),
        _steps(std::move(steps)),
        _strikeOnModule(strikeOnModule) {}

  int moduleIndex() const { return _moduleIndex; }
  const std::optional<int>& moduleControlId() const { return _moduleControlId; }
  int pin() const { return _pin; }
  // 1 to 12 steps when read from a cue.
  const std::vector<ServoStep>& steps() const { return _steps; }
  bool strikeOnModule() const { return _strikeOnModule; }

  // Reads a cue's module parameters; null (a cue without parameters) reads as an empty object.
  // At most the first 12 object elements of "steps" are read; without one, the default step.
  static Result<ServoCueConfig, JsonTypeError> fromJson(const Json& moduleParams);
  static Result<ServoCueConfig, JsonTypeError> fromJson(const Json* moduleParams);

  friend bool operator==(const ServoCueConfig&, const ServoCueConfig&) = default;

 private:
  int _moduleIndex;
  std::optional<int> _moduleControlId;
  int _pin;
  std::vector<ServoStep> _steps;
  bool _strikeOnModule;
};

}  // namespace corvane
