#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Line control: a DC-motor line of the controller driven by both hands. Hand tracking for
// it is absent in this system, so only the idle result is ever published.
enum class LinhaPlumaState { desarmado, armado };
enum class LinhaPlumaControlMode { neutral, subindo, descendo };

std::string toString(LinhaPlumaState state);
std::string toString(LinhaPlumaControlMode mode);

struct LinhaPlumaResult {
  bool handsVisible = false;
  LinhaPlumaState state = LinhaPlumaState::desarmado;
  std::optional<double> handDistance;
  std::optional<std::int64_t> motorCommand;
  double power = 0;
  double lateral = 0;
  LinhaPlumaControlMode mode = LinhaPlumaControlMode::neutral;

  static LinhaPlumaResult idle() { return {}; }
  bool operator==(const LinhaPlumaResult&) const = default;
};

// The stroke the overlay paints a result with: ARGB colour, 5 px wide with round ends.
struct LinhaPlumaStroke {
  std::uint32_t argb = 0;
  double width = 5;
};
// White at 54 % while disarmed; armed: white at 70 % when neutral, cyan for the second mode,
// amber for any later one.
LinhaPlumaStroke linhaPlumaStroke(const LinhaPlumaResult& result);

class LinhaPlumaController {
 public:
  explicit LinhaPlumaController(double minimumDistance = 0.12) : _minimumDistance(minimumDistance) {}
  void setArmed(bool armed) {
    if (armed != _armed) _armed = armed;
  }
  void disarm() { _armed = false; }
  bool armed() const { return _armed; }
  double minimumDistance() const { return _minimumDistance; }

  // Clamps each value to its range; the maximum distance stays at least 0.05 above the
  // minimum. The values after the minimum are kept for the line tracking.
  void configure(double powerRate, double lateralSensitivity, double maximumDistance, double minimumDistance,
                 double motionSensitivity);
  double maximumDistance() const { return _maximumDistance; }
  double motionSensitivity() const { return _motionSensitivity; }
  double lateralSensitivity() const { return _lateralSensitivity; }
  double powerRate() const { return _powerRate; }

 private:
  double _minimumDistance;
  double _maximumDistance = 0.5;
  double _motionSensitivity = 1.0;
  double _lateralSensitivity = 1.0;
  double _powerRate = 0.15;
  bool _armed = false;
};

// Turns results into motor commands; without hand tracking there is nothing to turn, so
// the held height power stays 0.
class LinhaPlumaCommandGate {
 public:
  double heldHeightPower() const { return 0; }
  void reset() {}
};

}  // namespace corvane
