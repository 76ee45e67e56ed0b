/*
 * Finds the stored pose nearest to a hand or body sample. Both matchers filter the poses, measure
 * the feature distance, keep the smallest one within the threshold and pass it to resultFor, which
 * turns it into a confidence. No state is kept between calls.
 */
#include "app/vision/pose_matcher.h"

#include "app/vision/pose_similarity.h"

namespace corvane {

namespace {

PoseRecognitionResult resultFor(const PoseGesture& pose, PoseSource source, double distance, double threshold,
                                Handedness hand) {
  PoseRecognitionResult r;
  r.poseId = pose.id;
  r.poseName = pose.name;
  r.source = source;
  r.distance = distance;
  // Distance 0.21 at threshold 0.42 gives 0.5. A zero threshold lets only distance 0 through,
  // which counts as full confidence and avoids dividing by zero.
  r.confidence = threshold > 0 ? std::max(0.0, 1 - distance / threshold) : 1.0;
  r.hand = hand;
  return r;
}

}  // namespace

bool ReferencePoseMatcher::acceptsHand(const PoseGesture& pose, Handedness hand) {
  if (pose.detectionMode == HandDetectionMode::rightOnly && hand != Handedness::right) return false;
  if (pose.detectionMode == HandDetectionMode::leftOnly && hand != Handedness::left) return false;
  // Applies on top of the mode checks: a pose recorded with the left hand that does not accept any
  // hand refuses right and unknown samples even in mode both. An unknown recorded hand lifts this
  // check.
  if (!pose.acceptAnyHand && pose.recordedHand != Handedness::unknown && hand != pose.recordedHand) return false;
  return true;
}

std::optional<PoseRecognitionResult> ReferencePoseMatcher::matchHand(const std::vector<PoseGesture>& poses,
                                                                     const CorvaneHandPose& sample,
                                                                     const MatchSettings& settings) {
  if (!sample.features) return std::nullopt;
  if (sample.area() < settings.minHandArea) return std::nullopt;
  const PoseGesture* best = nullptr;
  double bestDistance = 0;
  for (const auto& pose : poses) {
    if (pose.poseSource == PoseSource::body || !pose.features) continue;
    if (!acceptsHand(pose, sample.handedness)) continue;
    const double d = PoseSafetyValidator::featureDistance(*pose.features, *sample.features);
    // Written as a negation so that a NaN distance is rejected too.
    if (!(d <= settings.threshold)) continue;
    if (!best || d < bestDistance) {
      best = &pose;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return resultFor(*best, PoseSource::hand, bestDistance, settings.threshold, sample.handedness);
}

std::optional<PoseRecognitionResult> ReferencePoseMatcher::matchBody(const std::vector<PoseGesture>& poses,
                                                                     const CorvanePose& sample,
                                                                     const MatchSettings& settings) {
  if (!sample.features) return std::nullopt;
  const PoseGesture* best = nullptr;
  double bestDistance = 0;
  for (const auto& pose : poses) {
    // Poses with source both stay candidates here and in matchHand, provided they carry the
    // matching features.
    if (pose.poseSource == PoseSource::hand || !pose.bodyFeatures) continue;
    const double d = PoseSafetyValidator::bodyDistance(*pose.bodyFeatures, *sample.features);
    if (!(d <= settings.threshold)) continue;
    // The strict comparison keeps the earlier pose on a tie: distances 0.30, 0.20, 0.20 select the
    // second.
    if (!best || d < bestDistance) {
      best = &pose;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return resultFor(*best, PoseSource::body, bestDistance, settings.threshold, Handedness::unknown);
}

}  // namespace corvane
