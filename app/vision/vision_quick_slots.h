#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/pose_gesture.h"
#include "base/state_holder.h"

namespace corvane {

class PreferenceStore;

// The three quick poses (GO, STOP, BACK), each a copy of a pose stored under its own key,
// independent of the pose library. Process-wide; loop thread only.
class VisionQuickSlots {
 public:
  static VisionQuickSlots& instance();
  // Without a store, PreferenceStore::instance() at each call.
  explicit VisionQuickSlots(PreferenceStore* store = nullptr) : _store(store) {}

  static const char* slotKey(VisionSlot slot);
  static const char* slotLabel(VisionSlot slot);
  static PoseActionType slotActionType(VisionSlot slot);

  void load();
  static std::optional<PoseGesture> readSlot(const PreferenceStore& store, VisionSlot slot);
  void setSlot(VisionSlot slot, std::optional<PoseGesture> pose) { _slots[index(slot)] = std::move(pose); }
  // Throws std::runtime_error when the write fails; the slot has already changed in memory.
  void assignSlot(VisionSlot slot, const PoseGesture& pose);
  void clearSlot(VisionSlot slot);
  std::vector<PoseGesture> slotPoses() const;

  const std::optional<PoseGesture>& goPose() const { return _slots[0]; }
  const std::optional<PoseGesture>& stopPose() const { return _slots[1]; }
  const std::optional<PoseGesture>& backPose() const { return _slots[2]; }
  const std::optional<PoseGesture>& pose(VisionSlot slot) const { return _slots[index(slot)]; }
  bool isLoaded() const { return _isLoaded; }

  Subscription addListener(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  static std::size_t index(VisionSlot slot) { return static_cast<std::size_t>(slot); }
  PreferenceStore& store() const;

  PreferenceStore* _store;
  std::array<std::optional<PoseGesture>, 3> _slots;
  bool _isLoaded = false;
  Listeners<> _listeners;
};

}  // namespace corvane
