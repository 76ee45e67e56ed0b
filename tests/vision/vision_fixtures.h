/*
 * Builds hand and body gestures whose features share one given number, so tests can tell poses
 * apart by that number, and turns a list of them into JSON array text.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/vision/pose_gesture.h"

namespace corvane::testing {

inline HandPoseFeatures handShape(double v, bool groupA = false) {
  HandPoseFeatures f;
  f.base.fill(v);
  if (groupA) {
    // Without groupA these entries keep their default value.
    for (int i = 0; i < 4; ++i) f.extra[i] = v;
  }
  return f;
}

inline PoseGesture handPose(const std::string& id, double shape = 0.0,
                            PoseActionType type = PoseActionType::go) {
  PoseGesture p;
  p.id = id;
  p.name = "Pose " + id;
  p.features = handShape(shape);
  p.action = PoseAction(type);
  p.landmarkSnapshot = {{0.5, 0.5}};
  return p;
}

inline PoseGesture bodyPose(const std::string& id, double shape = 0.0) {
  PoseGesture p = handPose(id, shape);
  // handPose filled in hand features, so they are removed to leave a pure body pose.
  p.features.reset();
  p.poseSource = PoseSource::body;
  BodyPoseFeatures b;
  b.body.fill(shape);
  p.bodyFeatures = b;
  return p;
}

inline std::string poseArray(std::initializer_list<PoseGesture> poses) {
  Json a = Json::array();
  for (const auto& p : poses) a.push_back(p.toJson());
  return json::dump(a);
}

}  // namespace corvane::testing
