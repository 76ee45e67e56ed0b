#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/vision/api/vision_live_callbacks.h"
#include "app/vision/cue_screen_hand_detection.h"
#include "app/vision/pose_matcher.h"
#include "app/vision/pose_recognizer.h"
#include "app/vision/vision_samples.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class PoseAudioPlayer;
class PoseGestureManager;
class PreferenceStore;
class VisionAudioStorage;
class VisionDisplaySettings;
class VisionService;

// What the pose detector page shows. Every change is a new revision: the page rebuilds from
// each one it is handed.
struct PoseDetectorScreenState {
  static constexpr const char* kNoActivePoses = "Nenhuma pose ativa neste grupo";
  static constexpr std::uint32_t kFlashColour = 0xFF69F0AE;  // green accent
  static constexpr Millis kMatchShownMs = 1500;
  static constexpr Millis kFlashMs = 180;
  static constexpr double kFlashOpacity = 0.35;

  std::string groupId;
  std::string groupName;
  bool preparing = true;
  std::optional<std::string> errorText;
  bool handDetectionRunning = false;
  std::optional<CorvaneHandPose> latestHand;
  // The pose last recognised, the text of its action, and until when (milliseconds since
  // the epoch) its banner shows.
  std::optional<std::string> recognisedPoseName;
  std::string recognisedActionLabel;
  std::int64_t showUntilMs = 0;
  // The banner's showing, kept by the page's own clock so the view never reads one.
  bool matchVisible = false;
  std::uint32_t flashColour = kFlashColour;
  double flashOpacity = 0;
  double frameRate = 0;
  HandLayerSettings handLayer;
  std::uint64_t revision = 0;

  // Whether the match banner shows at `nowMs` (milliseconds since the epoch).
  bool showsMatch(std::int64_t nowMs) const { return recognisedPoseName.has_value() && nowMs < showUntilMs; }
  bool operator==(const PoseDetectorScreenState& o) const { return revision == o.revision; }
};

// The pose detector page of a vision cue: the active poses of one group act as commands
// while it is open. Loop thread only; no widgets.
class PoseDetectorScreenModel final : public StateHolder<PoseDetectorScreenState> {
 public:
  struct Deps {
    Loop& loop;
    VisionService& vision;
    VisionDisplaySettings& display;
    PoseGestureManager& library;
    PoseAudioPlayer& audio;
    VisionAudioStorage& audioStorage;
    PreferenceStore* prefs = nullptr;         // null: PreferenceStore::instance() at start
    std::shared_ptr<PoseMatcher> matcher;     // null: ReferencePoseMatcher
    // Where a recognised pose's action goes (the home screen); null: nowhere.
    std::shared_ptr<VisionLiveCallbacks> actions;
  };
  // The process-wide services on the main loop.
  static Deps processDeps(std::shared_ptr<VisionLiveCallbacks> actions);

  PoseDetectorScreenModel(Deps deps, std::string groupId, std::string groupName);
  ~PoseDetectorScreenModel() override;
  PoseDetectorScreenModel(const PoseDetectorScreenModel&) = delete;
  PoseDetectorScreenModel& operator=(const PoseDetectorScreenModel&) = delete;

  // The page was inserted: listens to the settings and the library and prepares, without
  // waiting. Once only.
  void start();
  // The page was removed: everything the page started ends with it. Idempotent.
  void close() override;
  void appInactive();
  void appResumed();

  bool isShown() const { return _started && !_closed; }
  const PoseRecognizer* recognizer() const { return _recognizer.get(); }

 private:
  Task<void> prepare();
  void onHandSample(const CorvaneHandPose& sample, double frameRate);
  void onMatchFired(const PoseGesture& pose);
  void carryOut(const PoseGesture& pose);
  void onPoseManagerChanged();
  void rebuild(PoseDetectorScreenState next);
  PreferenceStore& prefs() const;

  Deps _deps;
  AliveFlag _alive;
  PoseDetectorScreenState _draft;
  std::unique_ptr<PoseRecognizer> _recognizer;
  Subscription _settingsSubscription;
  Subscription _librarySubscription;
  CueScreenHandFeed _hands{_deps.loop, _deps.vision};
  Timer _matchTimer;
  Timer _flashTimer;
  bool _started = false;
  bool _closed = false;
};

}  // namespace corvane
