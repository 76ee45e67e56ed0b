#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/vision/api/vision_live_callbacks.h"
#include "app/vision/observable_value.h"
#include "app/vision/pose_gesture.h"
#include "app/vision/pose_recognizer.h"
#include "app/vision/vision_thermal_governor.h"
#include "base/loop.h"
#include "base/task.h"

namespace corvane {

class PoseAudioPlayer;
class PoseGestureManager;
class PreferenceStore;
class VisionService;
struct CorvaneHandPose;
struct CorvanePose;

// Persistent gesture control of a running show: the camera feeds the engines, the
// recogniser compares their samples with the quick-slot and library poses, and a pose held
// long enough carries out its action. Process-wide; loop thread only.
class VisionLiveService final : public HeatPausable {
 public:
  static constexpr const char* kMatchThresholdKey = "corvane_vision_match_threshold";
  static constexpr const char* kMinHandAreaKey = "corvane_vision_min_hand_area";

  static VisionLiveService& instance();

  struct Deps {
    Loop& loop;
    VisionService& vision;
    PoseGestureManager& library;
    PoseAudioPlayer& audio;
    PreferenceStore* prefs = nullptr;  // null: PreferenceStore::instance() at each read
    std::shared_ptr<PoseMatcher> matcher;  // null: ReferencePoseMatcher
  };
  explicit VisionLiveService(Deps deps);
  ~VisionLiveService() override;
  VisionLiveService(const VisionLiveService&) = delete;
  VisionLiveService& operator=(const VisionLiveService&) = delete;

  // True when live control runs afterwards. A start while another is under way is refused
  // (false) instead of opening the engines twice.
  Task<bool> start(std::shared_ptr<VisionLiveCallbacks> callbacks, std::vector<PoseGesture> slotPoses);
  Task<void> stop();
  Task<void> pauseForHeat() override;
  Task<void> resumeAfterHeat() override;

  double loadMatchThreshold() const;
  double loadMinHandArea() const;

  bool isRunning() const { return _isRunning; }
  bool isStarting() const { return _starting; }
  bool isPausedForHeat() const { return _isPausedForHeat; }
  bool needsHand() const { return _needsHand; }
  bool needsBody() const { return _needsBody; }
  ObservableValue<double>& holdProgress() { return _holdProgress; }
  ObservableValue<std::optional<PoseRecognitionResult>>& lastMatch() { return _lastMatch; }
  const PoseRecognizer* recognizer() const { return _recognizer.get(); }

 private:
  Task<bool> startEngines();
  Task<void> releaseEngines();
  void onHandPose(const CorvaneHandPose& sample);
  void onBodyPose(const CorvanePose& sample);
  void apply(const PoseRecognizer::Outcome& outcome);
  void carryOut(const PoseGesture& pose);
  PreferenceStore& prefs() const;

  Deps _deps;
  std::shared_ptr<VisionLiveCallbacks> _callbacks;
  std::unique_ptr<PoseRecognizer> _recognizer;
  Subscription _handSubscription;
  Subscription _bodySubscription;
  bool _needsHand = false;
  bool _needsBody = false;
  bool _isRunning = false;
  bool _starting = false;
  bool _isPausedForHeat = false;
  ObservableValue<double> _holdProgress{0.0};
  ObservableValue<std::optional<PoseRecognitionResult>> _lastMatch{std::nullopt};
};

}  // namespace corvane
