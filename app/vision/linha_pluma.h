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
  bool armed() const { return _armed; }
  double minimumDistance() const { return _minimumDistance; }

 private:
  double _minimumDistance;
  bool _armed = false;
};

// Turns results into motor commands; without hand tracking there is nothing to turn.
class LinhaPlumaCommandGate {};

}  // namespace corvane
