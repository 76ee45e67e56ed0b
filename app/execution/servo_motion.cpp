/*
 * Stateless arithmetic for servo steps. A speed becomes a rate, the rate and the angle gap become
 * a rounded-up move time, and the total chains the steps by using each target as the next start.
 */
#include "app/execution/servo_motion.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

int servoDegreesPerSecond(int speed) {
  // Speed 0 gives 20, speed 50 gives 310; from speed 83 (501) on, the cap below applies.
  const int rate = std::clamp(speed, 0, 100) * 580 / 100 + 20;
  return std::min(rate, 500);
}

std::int64_t servoMoveMs(std::optional<int> previousAngle, std::optional<int> nextAngle, int speed) {
  const std::int64_t travel = previousAngle && nextAngle ? std::abs(*nextAngle - *previousAngle) : 180;
  if (travel == 0) return 0;
  const std::int64_t rate = servoDegreesPerSecond(speed);
  // Adding rate - 1 rounds up: 90 degrees at 310 take 291 ms, plus 20 makes 311.
  return (travel * 1000 + rate - 1) / rate + 20;
}

std::optional<int> servoTargetAngle(const ServoStep& step) {
  if (step.returnToZero()) return std::nullopt;
  return step.angle();
}

int servoCommandAngle(const ServoStep& step) {
  return step.returnToZero() ? kServoZeroAngle : step.angle();
}

std::int64_t servoTotalMs(const std::vector<ServoStep>& steps) {
  std::int64_t total = 0;
  std::optional<int> previous;
  for (const auto& step : steps) {
    // The first step and one after a return to zero start from an unknown angle, so they count as
    // 180 degrees.
    const auto target = servoTargetAngle(step);
    total += servoMoveMs(previous, target, step.speed()) + step.holdMs();
    previous = target;
  }
  return total;
}

bool isLocalStrikeSequence(const std::vector<ServoStep>& steps) {
  if (steps.size() != 2) return false;
  const ServoStep& out = steps[0];
  const ServoStep& back = steps[1];
  return !out.returnToZero() && out.holdMs() == 0 && !out.sustainPosition() && back.returnToZero() &&
         back.holdMs() == 0 && !back.sustainPosition();
}

}  // namespace corvane
