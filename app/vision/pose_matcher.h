#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/vision/pose_gesture.h"
#include "app/vision/vision_samples.h"

namespace corvane {

struct PoseRecognitionResult {
  std::string poseId;
  std::string poseName;
  PoseSource source = PoseSource::hand;  // the engine the sample came from
  double distance = 0;
  // 1 at distance 0, 0 at the threshold.
  double confidence = 0;
  Handedness hand = Handedness::unknown;
  bool operator==(const PoseRecognitionResult&) const = default;
};

struct MatchSettings {
  double threshold = 0.42;
  double minHandArea = 0.0;
};

// Turns one sample into the pose it shows, if any.
class PoseMatcher {
 public:
  virtual ~PoseMatcher() = default;
  virtual std::optional<PoseRecognitionResult> matchHand(const std::vector<PoseGesture>& poses,
                                                         const CorvaneHandPose& sample,
                                                         const MatchSettings& settings) = 0;
  virtual std::optional<PoseRecognitionResult> matchBody(const std::vector<PoseGesture>& poses,
                                                         const CorvanePose& sample,
                                                         const MatchSettings& settings) = 0;
};

// The nearest pose within the threshold, by the feature distance of the shapes. A hand
// sample is compared with the hand poses whose detection mode and recorded hand accept its
// side, and only when the hand covers at least the minimum area; a body sample with the
// body poses. Ties go to the earlier pose of the set (the quick slots come first).
class ReferencePoseMatcher final : public PoseMatcher {
 public:
  std::optional<PoseRecognitionResult> matchHand(const std::vector<PoseGesture>& poses, const CorvaneHandPose& sample,
                                                 const MatchSettings& settings) override;
  std::optional<PoseRecognitionResult> matchBody(const std::vector<PoseGesture>& poses, const CorvanePose& sample,
                                                 const MatchSettings& settings) override;

  static bool acceptsHand(const PoseGesture& pose, Handedness hand);
};

}  // namespace corvane
