/*
 * Turns poses, their recording statistics and pose groups into JSON and back, and makes changed
 * copies of them. Reading is strict about the keys a record can't do without and throws
 * PoseFormatError there, while other missing keys fall back to defaults. PoseGesture delegates its
 * action, features and signature to their own converters, so an error thrown in one of those
 * rejects the whole pose.
 */
#include "app/vision/pose_gesture.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/vision/pose_json_read.h"

namespace corvane {

using namespace poseJson;

namespace {

Json numbers(const std::vector<double>& values) {
  Json array = Json::array();
  for (double v : values) array.push_back(v);
  return array;
}

// A key that field does not find gives an empty list, not an error.
std::vector<double> readNumberList(const Json& o, const char* key) {
  const Json* v = field(o, key);
  if (!v) return {};
  return numberList(*v, key);
}

}  // namespace

Json PoseRecordingSignature::toJson() const {
  Json j = Json::object();
  j["meanFeatures"] = numbers(meanFeatures);
  j["featureDeviation"] = numbers(featureDeviation);
  j["sampleCount"] = sampleCount;
  j["stabilityScore"] = stabilityScore;
  // JSON has no infinity, so the "no neighbour" default is written as null. fromJson goes back to
  // infinity when readNumber yields no value.
  j["distanceToNearest"] = std::isfinite(distanceToNearest) ? Json(distanceToNearest) : Json(nullptr);
  j["nearestPoseName"] = nearestPoseName ? Json(*nearestPoseName) : Json(nullptr);
  j["qualityScore"] = qualityScore;
  j["meanDeviation"] = meanDeviation;
  j["maxDeviation"] = maxDeviation;
  j["spatialStabilityScore"] = spatialStabilityScore;
  return j;
}

// The fallbacks repeat the member defaults in the struct, so an empty object reads as a default
// signature. A default changed in one place must be changed in the other.
PoseRecordingSignature PoseRecordingSignature::fromJson(const Json& j) {
  if (!j.is_object()) throw PoseFormatError("a recording signature must be an object");
  PoseRecordingSignature s;
  s.meanFeatures = readNumberList(j, "meanFeatures");
  s.featureDeviation = readNumberList(j, "featureDeviation");
  s.sampleCount = readInteger(j, "sampleCount").value_or(0);
  s.stabilityScore = readNumber(j, "stabilityScore").value_or(0.65);
  s.distanceToNearest = readNumber(j, "distanceToNearest").value_or(std::numeric_limits<double>::infinity());
  s.nearestPoseName = readText(j, "nearestPoseName");
  s.qualityScore = readNumber(j, "qualityScore").value_or(0.65);
  s.meanDeviation = readNumber(j, "meanDeviation").value_or(0);
  s.maxDeviation = readNumber(j, "maxDeviation").value_or(0);
  s.spatialStabilityScore = readNumber(j, "spatialStabilityScore").value_or(0);
  return s;
}

// Each test asks whether a change was given, not what it holds: isActive set to false or
// holdTimeMs set to 0 is still applied. The id, features and snapshot can't be changed this way.
PoseGesture PoseGesture::copyWith(const Changes& c) const {
  PoseGesture next = *this;
  if (c.name) next.name = *c.name;
  if (c.action) next.action = *c.action;
  if (c.acceptAnyHand) next.acceptAnyHand = *c.acceptAnyHand;
  if (c.isActive) next.isActive = *c.isActive;
  if (c.holdTimeMs) next.holdTimeMs = *c.holdTimeMs;
  if (c.detectionMode) next.detectionMode = *c.detectionMode;
  return next;
}

std::string PoseGesture::toString() const {
  // The namespace is spelled out because the member toString hides the free function of the same
  // name.
  return "PoseGesture(\"" + name + "\" [" + corvane::toString(poseSource) + "], action: " + action.label() + ")";
}

Json PoseGesture::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["poseSource"] = memberName(poseSource);
  j["action"] = action.toJson();
  j["recordedHand"] = memberName(recordedHand);
  j["acceptAnyHand"] = acceptAnyHand;
  Json snapshot = Json::array();
  for (const auto& point : landmarkSnapshot) snapshot.push_back(numbers(point));
  j["landmarkSnapshot"] = std::move(snapshot);
  j["createdAt"] = createdAt;
  j["isActive"] = isActive;
  j["holdTimeMs"] = holdTimeMs;
  j["detectionMode"] = memberName(detectionMode);
  // Absent features and signatures leave their key out altogether, and fromJson then leaves the
  // optional empty.
  if (features) j["features"] = numbers(features->toList());
  if (bodyFeatures) j["bodyFeatures"] = numbers(bodyFeatures->toList());
  if (recordingSignature) j["recordingSignature"] = recordingSignature->toJson();
  return j;
}

// Needs id, name, action and landmarkSnapshot; a record without one of them is refused.
PoseGesture PoseGesture::fromJson(const Json& j) {
  if (!j.is_object()) throw PoseFormatError("a pose must be an object");
  PoseGesture p;
  p.id = requireText(j, "id");
  p.name = requireText(j, "name");

  if (auto source = readText(j, "poseSource")) {
    // The match is exact and case-sensitive. Any text other than "body" or "both" reads as hand,
    // which is also the default for a missing key.
    p.poseSource = *source == "body" ? PoseSource::body : *source == "both" ? PoseSource::both : PoseSource::hand;
  }

  const Json* action = field(j, "action");
  if (!action) throw PoseFormatError("missing \"action\"");
  if (!action->is_object()) wrongType("action", "an object");
  p.action = PoseAction::fromJson(*action);

  if (auto hand = readText(j, "recordedHand")) {
    std::string lower = *hand;
    // Case is ignored for the hand, so "Left" and "LEFT" both read as left. The lambda takes
    // unsigned char because std::tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    p.recordedHand = lower == "left" ? Handedness::left : lower == "right" ? Handedness::right : Handedness::unknown;
  }
  p.acceptAnyHand = readBool(j, "acceptAnyHand").value_or(true);

  const Json* snapshot = field(j, "landmarkSnapshot");
  if (!snapshot) throw PoseFormatError("missing \"landmarkSnapshot\"");
  if (!snapshot->is_array()) wrongType("landmarkSnapshot", "an array");
  // Each point is a number list of its own. How many points there are, and how many numbers each
  // has, is not checked here.
  for (const auto& point : *snapshot) p.landmarkSnapshot.push_back(numberList(point, "landmarkSnapshot"));

  p.createdAt = readInteger(j, "createdAt").value_or(0);
  p.isActive = readBool(j, "isActive").value_or(true);
  p.holdTimeMs = readInteger(j, "holdTimeMs").value_or(400);
  if (auto mode = readText(j, "detectionMode")) {
    // An unknown mode reads as both, the widest choice, so the pose still loads.
    p.detectionMode = *mode == "rightOnly"  ? HandDetectionMode::rightOnly
                      : *mode == "leftOnly" ? HandDetectionMode::leftOnly
                                            : HandDetectionMode::both;
  }
  // A list that is present but too short throws: nine numbers reject the pose, while 16 load as
  // 14.
  if (const Json* f = field(j, "features")) p.features = HandPoseFeatures::fromList(numberList(*f, "features"));
  if (const Json* b = field(j, "bodyFeatures")) {
    p.bodyFeatures = BodyPoseFeatures::fromList(numberList(*b, "bodyFeatures"));
  }
  // Unlike the action, a signature that is not an object is skipped and the pose loads without it.
  // An object goes through the signature's own reader, whose errors are not caught here.
  if (const Json* s = field(j, "recordingSignature"); s && s->is_object()) {
    p.recordingSignature = PoseRecordingSignature::fromJson(*s);
  }
  return p;
}

// The id, name and creation time stay, so the result still stands for the same group.
PoseGroup PoseGroup::withPoseIds(std::vector<std::string> ids) const {
  PoseGroup next = *this;
  next.poseIds = std::move(ids);
  return next;
}

std::string PoseGroup::toString() const {
  return "PoseGroup(\"" + name + "\", " + std::to_string(poseIds.size()) + " poses)";
}

Json PoseGroup::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  Json ids = Json::array();
  for (const auto& poseId : poseIds) ids.push_back(poseId);
  j["poseIds"] = std::move(ids);
  j["createdAt"] = createdAt;
  return j;
}

PoseGroup PoseGroup::fromJson(const Json& j) {
  if (!j.is_object()) throw PoseFormatError("a group must be an object");
  PoseGroup g;
  g.id = requireText(j, "id");
  g.name = requireText(j, "name");
  // A group without the key loads empty, but a single entry that is not a string rejects the whole
  // group. Order and duplicates are kept as they come.
  if (const Json* ids = field(j, "poseIds")) {
    if (!ids->is_array()) wrongType("poseIds", "an array");
    for (const auto& id : *ids) {
      if (!id.is_string()) wrongType("poseIds", "an array of strings");
      g.poseIds.push_back(id.get<std::string>());
    }
  }
  g.createdAt = readInteger(j, "createdAt").value_or(0);
  return g;
}

}  // namespace corvane
