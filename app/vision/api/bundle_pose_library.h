#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace corvane {

// What a playlist bundle reads and writes of the pose library, in the terms of the bundle:
// poses and groups as the JSON the bundle carries. Loop thread only.
class BundlePoseLibrary {
 public:
  virtual ~BundlePoseLibrary() = default;

  struct Pose {
    std::string id;
    // The file a playAudio action plays; absent for another action or one without a path.
    std::optional<std::string> playedAudio;
    Json json;
  };

  // Loads the library when it is not loaded yet; throws what loading throws.
  virtual void loadOnce() = 0;
  virtual std::vector<Pose> poses() const = 0;
  virtual std::vector<std::string> poseIds() const = 0;
  virtual std::vector<Json> groups() const = 0;
  virtual std::vector<std::string> groupNames() const = 0;
  // Reads a pose from its JSON (throws std::exception when that is no pose) and adds it, a
  // held id replacing the pose in its place; false when the library could not be saved.
  virtual bool addPose(const Json& pose) = 0;
  // The id of the new group.
  virtual std::string createGroup(const std::string& name) = 0;
  virtual void addPoseToGroup(const std::string& poseId, const std::string& groupId) = 0;
  // The folder the library's sounds are kept in, made when missing; may throw.
  virtual std::string audioFolder() = 0;
};

}  // namespace corvane
