#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"
#include "app/vision/pose_gesture.h"
#include "app/vision/pose_similarity.h"
#include "app/vision/vision_samples.h"
#include "base/alive_token.h"
#include "base/completer.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class CameraService;
class PoseGestureManager;
class VisionAudioStorage;
class VisionQuickSlots;
class VisionService;
struct VisionRecorderRequest;

// setup, countdown, capturing, failed in the recorder's own order; done follows a good
// capture that was stored, so the performer sees the quality of what was kept.
enum class RecPhase { setup, countdown, capturing, failed, done };
enum class AudioPickMode { files, library };

// A file the operator picked; nothing copied yet.
struct RecorderAudioPick {
  std::string path;
  std::string fileName;
};

// What the recorder reaches outside vision, all answered through callbacks so that no
// dialog needs a nested loop. An empty hook answers nothing.
struct QuickRecorderServices {
  Loop& loop;
  VisionService& vision;
  CameraService& camera;
  PoseGestureManager& library;
  VisionQuickSlots& quickSlots;
  VisionAudioStorage& audio;
  // The system file dialog for one audio file; `done` gets nothing when cancelled.
  std::function<void(std::function<void(std::optional<RecorderAudioPick>)> done)> pickFromFiles;
  // The built-in sound library.
  std::function<void(std::function<void(std::optional<RecorderAudioPick>)> done)> pickFromSoundHub;
  // The audio cue editor over `cue`: `audioDirectory` is where it puts replacement files,
  // `onError` shows its messages, `done` gets the edited cue or nothing.
  std::function<void(SimpleCue cue, std::string audioDirectory, std::function<void(std::string)> onError,
                     std::function<void(std::optional<SimpleCue>)> done)>
      editAudioCue;
};

// The fixed inputs of one recording. Give `slot` or `initialAction`.
struct QuickRecorderOptions {
  std::optional<VisionSlot> slot;
  std::optional<std::string> initialName;
  // Material icon name and ARGB accent for a recording without a slot.
  std::optional<std::string> icon;
  std::optional<std::uint32_t> color;
  std::optional<PoseAction> initialAction;
  std::optional<std::string> existingPoseId;
  std::optional<std::int64_t> existingCreatedAt;
  std::set<PoseActionType> blockedActionTypes;
  bool isExtraGesture = false;

  // A GO, STOP or BACK slot.
  static QuickRecorderOptions forSlot(VisionSlot slot);
  // A new extra gesture ("Gesto extra", a sound action).
  static QuickRecorderOptions newExtraGesture();
  // An extra gesture recorded again: keeps its id, creation time, name and action.
  static QuickRecorderOptions rerecordExtraGesture(const PoseGesture& pose);
  // What the setup sheet asked for: a slot recording (the slot's default action; the
  // request's action is not used), or an extra gesture with its name, action and, when
  // recorded again, its id and creation time.
  static QuickRecorderOptions fromSheetRequest(const VisionRecorderRequest& request);
};

inline constexpr std::uint32_t kRecorderGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kRecorderRed = 0xFFF44336;
inline constexpr std::uint32_t kRecorderBlue = 0xFF2196F3;
inline constexpr std::uint32_t kRecorderAmber = 0xFFFFC107;
inline constexpr std::uint32_t kRecorderOrange = 0xFFFF9800;
inline constexpr std::uint32_t kRecorderDeepOrange = 0xFFFF5722;

// The verdict of the quality card.
struct RecordingQualityVerdict {
  std::string label;
  std::string message;
  std::uint32_t color = 0;
};
bool isStableRecording(const PoseRecordingQualityReport& report);
bool isAcceptableRecording(const PoseRecordingQualityReport& report);
RecordingQualityVerdict recordingQualityVerdict(const PoseRecordingQualityReport& report);
// "Estabilidade 82% | Orientação 64%"
std::string recordingQualityLine(const PoseRecordingQualityReport& report);

// The default action of a type: every setting at its neutral value.
PoseAction defaultPoseAction(PoseActionType type);
// The temporary audio cue handed to the audio editor.
SimpleCue buildGestureAudioCue(const std::string& storedPath, const std::string& title, std::int64_t nowMs);
// A sound action from an edited audio cue; the cue's JSON goes along unchanged.
PoseAction actionFromAudioCue(const SimpleCue& cue);
// The tiles' types that ask for a settings panel below the chooser.
bool actionNeedsConfigPanel(PoseActionType type);

struct QuickRecorderState {
  RecPhase phase = RecPhase::countdown;
  PoseSource source = PoseSource::hand;
  bool cameraReady = false;
  bool cameraFailed = false;
  int countdown = 3;
  int elapsedMs = 0;
  int handSampleCount = 0;
  int bodySampleCount = 0;
  std::optional<CorvaneHandPose> latestHandPose;
  std::optional<CorvanePose> latestBodyPose;
  std::optional<PoseRecordingQualityReport> lastReport;
  std::optional<std::string> failTitle;
  std::optional<std::string> failMessage;
  PoseActionType selectedActionType = PoseActionType::go;
  PoseAction currentAction;
  std::string nameText;
  // Look of the recording.
  std::string gestureName;
  std::string iconName;
  std::uint32_t accent = kRecorderAmber;
  bool isExtraGesture = false;
  // The stored pose once a capture was kept.
  std::optional<PoseGesture> savedPose;
  // The last warning for the page's notice bar; the serial tells a repeat apart.
  std::optional<std::string> warning;
  int warningSerial = 0;
  bool closed = false;

  // Every publish is a new revision: the records inside have no value equality.
  std::uint64_t revision = 0;
  bool operator==(const QuickRecorderState& other) const { return revision == other.revision; }
};

// The quick recorder's logic: camera hand-over, the 3-s countdown and the 3.6-s capture on
// the loop, the checks of what was captured, the name, the action and its audio, and the
// storage of the recorded pose. Loop thread only. Closing (or destroying) it cancels its
// timers and listeners at once; every wait it is in checks its alive token afterwards.
class VisionQuickRecorderModel final : public StateHolder<QuickRecorderState> {
 public:
  static constexpr int kCountdownStart = 3;
  static constexpr Millis kCountdownTickMs = 1000;
  static constexpr Millis kCaptureTickMs = 66;
  static constexpr int kCaptureMs = 3600;

  // `onDone` runs once, when the page is left: with the pose that was stored, or none.
  VisionQuickRecorderModel(QuickRecorderServices services, QuickRecorderOptions options,
                           std::function<void(std::optional<PoseGesture>)> onDone);
  ~VisionQuickRecorderModel() override;
  VisionQuickRecorderModel(const VisionQuickRecorderModel&) = delete;
  VisionQuickRecorderModel& operator=(const VisionQuickRecorderModel&) = delete;

  // Starts the camera hand-over and detection (not awaited).
  void start();

  const QuickRecorderOptions& options() const { return _options; }

  // The header's source chips.
  void changeSource(PoseSource source);
  // "Gravar pose", and the start in quick-slot mode once the camera is ready.
  void startCountdown();
  // "Tentar novamente".
  void retry();
  // "Ajustar".
  void adjust();
  // The close button and "Fechar": leaves the page.
  void cancel();
  // "Concluir" on the done page.
  void finish() { cancel(); }
  void setName(const std::string& text);
  void selectActionType(PoseActionType type);
  // A settings panel's change of the current action.
  void setAction(const PoseAction& action);
  void pickAudio(AudioPickMode mode);
  // Stops timers, listeners and detection; nothing of this model runs afterwards. Does not
  // call onDone.
  void close() override;
  // Completes once the page is closed and the detection it started has been stopped, so that
  // whoever takes the camera next does not have it stopped from under it.
  Task<void> released() const { return _released.settled(); }

 private:
  void update(const std::function<void(QuickRecorderState&)>& change);
  std::string gestureName(const std::string& nameText) const;
  Task<void> startCamera();
  Task<void> changeSourceTask(PoseSource source);
  Task<void> pickAudioTask(AudioPickMode mode);
  void cancelSubscriptions();
  void onHandSample(const CorvaneHandPose& sample);
  void onBodySample(const CorvanePose& sample);
  void beginCapture();
  void finishCapture();
  void finishHandCapture();
  void finishBodyCapture();
  void completePose(PoseGesture pose);
  void fail(const std::string& title, const std::string& message);
  void showWarning(const std::string& text);
  void leave();

  QuickRecorderServices _s;
  QuickRecorderOptions _options;
  std::function<void(std::optional<PoseGesture>)> _onDone;
  AliveFlag _alive;
  Completer _released;
  Timer _countdownTimer;
  Timer _captureTimer;
  Subscription _handSubscription;
  Subscription _bodySubscription;
  std::vector<CorvaneHandPose> _handSamples;
  std::vector<CorvanePose> _bodySamples;
  // The camera is being handed over or detection started or stopped.
  bool _cameraBusy = false;
  bool _picking = false;
  bool _left = false;
};

}  // namespace corvane
