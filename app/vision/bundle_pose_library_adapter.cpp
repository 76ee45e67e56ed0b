/*
 * Lets playlist bundles read and extend the pose library through the BundlePoseLibrary interface,
 * turning poses and groups into JSON and plain strings. Nothing is cached: each read walks the
 * referenced manager again and so shows its current contents, and additions are passed straight on
 * to it. Callers get the adapter from the factories at the end, as a shared pointer to the
 * interface.
 */
#include "app/vision/bundle_pose_library_adapter.h"

#include <utility>
#include <vector>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"

namespace corvane {

namespace {

class PoseLibraryOfBundles final : public BundlePoseLibrary {
 public:
  PoseLibraryOfBundles(PoseGestureManager& library, std::function<std::string()> audioFolder)
      : _library(library), _audioFolder(std::move(audioFolder)) {}

  void loadOnce() override {
    // The read methods below do not load by themselves, so this has to run before them; once the
    // manager reports itself loaded, further calls do nothing.
    if (!_library.isLoaded()) _library.load();
  }

  std::vector<Pose> poses() const override {
    std::vector<Pose> out;
    for (const PoseGesture& pose : _library.poses()) {
      std::optional<std::string> played;
      // An audioPath on an action of another type is left out of this field.
      if (pose.action.type == PoseActionType::playAudio) played = pose.action.audioPath;
      out.push_back({pose.id, std::move(played), pose.toJson()});
    }
    return out;
  }

  std::vector<std::string> poseIds() const override {
    std::vector<std::string> out;
    for (const PoseGesture& pose : _library.poses()) out.push_back(pose.id);
    return out;
  }

  std::vector<Json> groups() const override {
    std::vector<Json> out;
    for (const PoseGroup& group : _library.groups()) out.push_back(group.toJson());
    return out;
  }

  std::vector<std::string> groupNames() const override {
    std::vector<std::string> out;
    for (const PoseGroup& group : _library.groups()) out.push_back(group.name);
    return out;
  }

  bool addPose(const Json& pose) override { return _library.addPose(PoseGesture::fromJson(pose)); }

  std::string createGroup(const std::string& name) override { return _library.createGroup(name).id; }

  void addPoseToGroup(const std::string& poseId, const std::string& groupId) override {
    _library.addPoseToGroup(poseId, groupId);
  }

  // Asked anew on each call, so a folder that changes is followed. Calling an empty std::function
  // would throw, hence the test.
  std::string audioFolder() override { return _audioFolder ? _audioFolder() : std::string(); }

 private:
  PoseGestureManager& _library;
  std::function<std::string()> _audioFolder;
};

}  // namespace

std::shared_ptr<BundlePoseLibrary> bundlePoseLibrary(PoseGestureManager& library,
                                                     std::function<std::string()> audioFolder) {
  return std::make_shared<PoseLibraryOfBundles>(library, std::move(audioFolder));
}

std::shared_ptr<BundlePoseLibrary> processBundlePoseLibrary() {
  return bundlePoseLibrary(PoseGestureManager::instance(), [] { return VisionAudioStorage::instance().audioDirectory(); });
}

}  // namespace corvane
