#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/hand_tracker.h"
#include "app/vision/landmark_smoother.h"
#include "app/vision/pose_gesture.h"
#include "app/vision/pose_matcher.h"
#include "base/loop.h"

namespace corvane {

// Turns a stream of samples into held poses: a pose must stay recognised for its hold
// time before its action fires, fires once per hold, and after an action nothing fires
// again for a cool-down. Hand and body samples keep separate holds. Loop thread only.
class PoseRecognizer {
 public:
  static constexpr Millis kActionCooldownMs = 1000;

  struct Outcome {
    std::optional<PoseRecognitionResult> match;
    double holdProgress = 0;
    // The pose whose hold completed with this sample.
    std::optional<PoseGesture> fired;
  };

  PoseRecognizer(Loop& loop, std::shared_ptr<PoseMatcher> matcher, MatchSettings settings);

  // Keeps the active poses, in order.
  void setPoses(const std::vector<PoseGesture>& poses);
  const std::vector<PoseGesture>& poses() const { return _poses; }
  void start();
  void stop();
  void reset();
  bool isActive() const { return _active; }
  const std::optional<PoseRecognitionResult>& lastResult() const { return _lastResult; }
  const FrameLandmarkSmoother& smoother() const { return _smoother; }

  Outcome processHand(const CorvaneHandPose& sample);
  Outcome processBody(const CorvanePose& sample);

 private:
  struct Hold {
    std::optional<std::string> poseId;
    Millis since = 0;
    // The pose that fired and has not been let go since.
    std::optional<std::string> firedPoseId;
  };
  Outcome advance(Hold& hold, std::optional<PoseRecognitionResult> match);

  Loop& _loop;
  std::shared_ptr<PoseMatcher> _matcher;
  MatchSettings _settings;
  std::vector<PoseGesture> _poses;
  bool _active = false;
  std::optional<PoseRecognitionResult> _lastResult;
  HandTracker _tracker;
  // Hand landmarks are smoothed before the hand's size is judged, so a jittering detection
  // does not flicker across the minimum hand area.
  FrameLandmarkSmoother _smoother;
  Hold _handHold;
  Hold _bodyHold;
  std::optional<Millis> _cooldownUntil;
};

}  // namespace corvane
