#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/models/servo_cue_config.h"

namespace corvane {

// Angles sent to a servo module besides 0..180: back to the module's zero position, and
// release (stop holding the position).
inline constexpr int kServoZeroAngle = 254;
inline constexpr int kServoReleaseAngle = 255;

// Degrees per second at a speed 0..100, at most 500.
int servoDegreesPerSecond(int speed);
// Milliseconds a move takes; an unknown angle makes the travel 180 degrees, no travel 0 ms.
std::int64_t servoMoveMs(std::optional<int> previousAngle, std::optional<int> nextAngle, int speed);
// The angle a step ends at: unknown for a step back to zero.
std::optional<int> servoTargetAngle(const ServoStep& step);
// The angle its move command carries.
int servoCommandAngle(const ServoStep& step);
// The whole sequence: every move from the previous step's target, plus every hold.
std::int64_t servoTotalMs(const std::vector<ServoStep>& steps);
// Out and back without waiting: what a module can strike by itself.
bool isLocalStrikeSequence(const std::vector<ServoStep>& steps);

}  // namespace corvane
