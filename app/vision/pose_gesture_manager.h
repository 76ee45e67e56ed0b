#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/pose_gesture.h"
#include "base/state_holder.h"

namespace corvane {

class PreferenceStore;

// Milliseconds since the epoch; the wall clock by default, a fixed one in tests.
using WallClock = std::function<std::int64_t()>;
WallClock systemWallClock();

// The pose library: recorded poses and named groups, kept in memory and stored as JSON text
// in the preference store. Process-wide; loop thread only.
class PoseGestureManager {
 public:
  static constexpr const char* kPosesKey = "corvane_saved_poses";
  static constexpr const char* kGroupsKey = "corvane_pose_groups";
  // Where a stored list that could not be read in full is set aside before the first write
  // replaces it, so the entries that were skipped are not lost.
  static constexpr const char* kPosesBackupKey = "corvane_saved_poses_backup";
  static constexpr const char* kGroupsBackupKey = "corvane_pose_groups_backup";

  // Over PreferenceStore::instance(), taken at each call.
  static PoseGestureManager& instance();

  // Without a store, PreferenceStore::instance() at each call.
  explicit PoseGestureManager(PreferenceStore* store = nullptr, WallClock clock = {});

  std::vector<PoseGesture> poses() const { return _poses; }
  std::vector<PoseGroup> groups() const { return _groups; }
  std::vector<PoseGesture> activePoses() const;
  int activePoseCount() const;
  std::optional<PoseGroup> groupById(const std::string& id) const;
  std::vector<PoseGesture> posesOfGroup(const std::string& groupId) const;
  std::vector<PoseGesture> activePosesOfGroup(const std::string& groupId) const;
  bool isLoaded() const { return _isLoaded; }

  void load(bool forceReload = false);
  // A pose whose id the library already holds is replaced in its place (a re-recording);
  // any other pose goes to the end. Loads the library first when it was not loaded yet, so
  // the stored list is never written over with a partial one. False when the write failed.
  bool addPose(const PoseGesture& pose);
  void removePose(const std::string& poseId);
  void togglePoseActive(const std::string& poseId);
  PoseGroup createGroup(const std::string& name);
  void addPoseToGroup(const std::string& poseId, const std::string& groupId);
  int pruneOrphanReferences();
  bool savePoses();
  bool saveGroups();

  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  PreferenceStore& store() const;
  void notify() { _listeners.notify(); }
  // Reads one stored list; sets aside the stored value when part of it could not be read.
  template <typename T>
  void readList(const char* key, const char* backupKey, const char* itemError, const char* countLine,
                std::vector<T>& into);

  PreferenceStore* _store;
  WallClock _clock;
  std::vector<PoseGesture> _poses;
  std::vector<PoseGroup> _groups;
  bool _isLoaded = false;
  Listeners<> _listeners;
};

}  // namespace corvane
