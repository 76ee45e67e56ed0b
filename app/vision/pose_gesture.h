#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/pose_action.h"
#include "app/vision/pose_features.h"
#include "app/vision/pose_types.h"
#include "base/json.h"

namespace corvane {

// Statistics of the recording of a pose.
struct PoseRecordingSignature {
  std::vector<double> meanFeatures;
  std::vector<double> featureDeviation;
  std::int64_t sampleCount = 0;
  double stabilityScore = 0.65;
  double distanceToNearest = std::numeric_limits<double>::infinity();
  std::optional<std::string> nearestPoseName;
  double qualityScore = 0.65;
  double meanDeviation = 0;
  double maxDeviation = 0;
  double spatialStabilityScore = 0;

  Json toJson() const;
  static PoseRecordingSignature fromJson(const Json& json);
};

// One recorded pose with the action holding it triggers. Records are compared by id, never
// by value.
struct PoseGesture {
  std::string id;
  std::string name;
  std::optional<HandPoseFeatures> features;
  std::optional<BodyPoseFeatures> bodyFeatures;
  PoseSource poseSource = PoseSource::hand;
  PoseAction action;
  Handedness recordedHand = Handedness::unknown;
  bool acceptAnyHand = true;
  std::vector<std::vector<double>> landmarkSnapshot;
  std::int64_t createdAt = 0;
  bool isActive = true;
  std::int64_t holdTimeMs = 400;
  HandDetectionMode detectionMode = HandDetectionMode::both;
  std::optional<PoseRecordingSignature> recordingSignature;

  struct Changes {
    std::optional<std::string> name;
    std::optional<PoseAction> action;
    std::optional<bool> acceptAnyHand;
    std::optional<bool> isActive;
    std::optional<std::int64_t> holdTimeMs;
    std::optional<HandDetectionMode> detectionMode;
  };
  PoseGesture copyWith(const Changes& changes) const;

  // PoseGesture("name" [PoseSource.hand], action: GO (avancar))
  std::string toString() const;

  Json toJson() const;
  // Throws PoseFormatError on a missing required key or a value of the wrong type.
  static PoseGesture fromJson(const Json& json);
};

struct PoseGroup {
  std::string id;
  std::string name;
  std::vector<std::string> poseIds;
  std::int64_t createdAt = 0;

  PoseGroup withPoseIds(std::vector<std::string> ids) const;
  // PoseGroup("name", 3 poses)
  std::string toString() const;

  Json toJson() const;
  static PoseGroup fromJson(const Json& json);
};

}  // namespace corvane
