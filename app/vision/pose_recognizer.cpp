/*
 * Feeds each sample to the matcher and hands the match to advance(), which times the hold and
 * decides when a pose fires. Hand and body have their own Hold but share the last result and the
 * cool-down. Samples are ignored until start() has run and active poses are set.
 */
#include "app/vision/pose_recognizer.h"

#include <algorithm>

namespace corvane {

PoseRecognizer::PoseRecognizer(Loop& loop, std::shared_ptr<PoseMatcher> matcher, MatchSettings settings)
    : _loop(loop), _matcher(matcher ? std::move(matcher) : std::make_shared<ReferencePoseMatcher>()),
      _settings(settings) {}

void PoseRecognizer::setPoses(const std::vector<PoseGesture>& poses) {
  _poses.clear();
  for (const auto& p : poses) {
    if (p.isActive) _poses.push_back(p);
  }
}

void PoseRecognizer::start() {
  _active = true;
  reset();
}

void PoseRecognizer::stop() {
  _active = false;
  reset();
}

// Also ends a running cool-down, so after a restart only the hold time delays an action.
void PoseRecognizer::reset() {
  _lastResult.reset();
  _tracker.reset();
  _handHold = {};
  _bodyHold = {};
  _cooldownUntil.reset();
  _smoother.reset();
}

PoseRecognizer::Outcome PoseRecognizer::processHand(const CorvaneHandPose& sample) {
  if (!_active || _poses.empty()) return {};
  const CorvaneHandPose smoothed = _smoother.smooth(sample, _loop.now());
  auto match = _matcher->matchHand(_poses, smoothed, _settings);
  return advance(_handHold, std::move(match));
}

PoseRecognizer::Outcome PoseRecognizer::processBody(const CorvanePose& sample) {
  if (!_active || _poses.empty()) return {};
  auto match = _matcher->matchBody(_poses, sample, _settings);
  return advance(_bodyHold, std::move(match));
}

PoseRecognizer::Outcome PoseRecognizer::advance(Hold& hold, std::optional<PoseRecognitionResult> match) {
  Outcome out;
  const Millis now = _loop.now();
  if (!match) {
    // One sample without a match discards the partial hold and also re-arms the pose that fired.
    hold = {};
    return out;
  }
  out.match = match;
  _lastResult = match;
  // After an action the pose must be let go before it can fire again, and no pose fires
  // during the cool-down: one gesture gives one action.
  if (hold.firedPoseId == match->poseId) return out;
  hold.firedPoseId.reset();
  if (_cooldownUntil && now < *_cooldownUntil) {
    // Time held during the cool-down does not count; the hold starts with the first matching
    // sample after it.
    hold.poseId.reset();
    return out;
  }
  if (hold.poseId != match->poseId) {
    hold.poseId = match->poseId;
    hold.since = now;
  }
  auto pose = std::find_if(_poses.begin(), _poses.end(), [&](const auto& p) { return p.id == match->poseId; });
  if (pose == _poses.end()) return out;
  const Millis held = now - hold.since;
  // With a hold time of 500 and a first match at 1000, a sample at 1250 gives 0.5 and one at 1500
  // fires, blocking further actions until 2500. A hold time of zero or less fires on its first
  // sample.
  out.holdProgress = pose->holdTimeMs <= 0 ? 1.0 : std::min(1.0, static_cast<double>(held) / pose->holdTimeMs);
  if (out.holdProgress >= 1.0) {
    out.fired = *pose;
    hold.firedPoseId = pose->id;
    hold.poseId.reset();
    _cooldownUntil = now + kActionCooldownMs;
  }
  return out;
}

}  // namespace corvane
