#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/vision/cue_screen_hand_detection.h"
#include "app/vision/pose_types.h"
#include "app/vision/vision_samples.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class VisionDisplaySettings;
class VisionService;

// Turns a hand sample into the wrist's rotation: the angle, in degrees clockwise from
// straight up, of the line from the wrist to the base of the middle finger. Holds no state.
class WristRotationCalculator {
 public:
  static constexpr std::size_t kWrist = 0;
  static constexpr std::size_t kMiddleFingerBase = 9;

  // None when the sample lacks the two landmarks or they coincide. `mirrored` turns the
  // angle the way the hand layer draws the hand.
  std::optional<double> rotationDegrees(const CorvaneHandPose& sample, bool mirrored = false) const;
  // The knob value for a rotation: straight up is 0.5, and `sensitivity` degrees of turn
  // (180 when not above 0) sweep the whole range; bounded to 0..1.
  static double knobValueFor(double rotationDegrees, double sensitivity);
};

// The knob's geometry: angles in degrees, measured clockwise from the positive x axis.
namespace knob_geometry {
inline constexpr double kStartDegrees = 135;
inline constexpr double kSweepDegrees = 270;
// The angle of a tick at `fraction` of the sweep.
inline double tickAngle(double fraction) { return kStartDegrees + kSweepDegrees * fraction; }
// How far the dial's indicator turns from straight up at `value`.
inline double indicatorRotation(double value) { return kSweepDegrees * value - kStartDegrees; }
// Whether the scale must be drawn again for `next` after drawing `last`; two values that
// are not numbers count as different.
bool scaleNeedsRepaint(double last, double next);
}  // namespace knob_geometry

// What the wrist volume page shows. Every change is a new revision.
struct WristVolumeScreenState {
  static constexpr const char* kVolumeKnobTitle = "Volume Knob";

  std::string title;
  bool ready = false;
  std::optional<std::string> errorText;
  bool handDetectionRunning = false;
  std::optional<CorvaneHandPose> latestHand;
  double knobValue = 0.8;
  // The knob value as a whole percentage once a wrist has set it.
  std::optional<int> valuePercent;
  double frameRate = 0;
  HandLayerSettings handLayer;
  std::uint64_t revision = 0;

  bool operator==(const WristVolumeScreenState& o) const { return revision == o.revision; }
};

// The wrist volume page of a vision cue: a hand turned in front of the camera sets the
// master volume through the home screen. Loop thread only; no widgets.
class WristVolumeScreenModel final : public StateHolder<WristVolumeScreenState> {
 public:
  struct Deps {
    Loop& loop;
    VisionService& vision;
    VisionDisplaySettings& display;
    // The home screen's master volume follows the knob (0..1); none: the knob only shows.
    std::function<void(double)> onVolume;
  };
  struct Options {
    double initialVolume = 0.8;
    std::optional<Handedness> hand;
    std::string title = WristVolumeScreenState::kVolumeKnobTitle;
    double sensitivity = 180;
  };
  static Deps processDeps(std::function<void(double)> onVolume);

  WristVolumeScreenModel(Deps deps, Options options);
  ~WristVolumeScreenModel() override;
  WristVolumeScreenModel(const WristVolumeScreenModel&) = delete;
  WristVolumeScreenModel& operator=(const WristVolumeScreenModel&) = delete;

  void start();
  void close() override;
  void appInactive();
  void appResumed();

  bool isShown() const { return _started && !_closed; }
  const Options& options() const { return _options; }

 private:
  Task<void> prepare();
  void onHandSample(const CorvaneHandPose& sample, double frameRate);
  void rebuild(WristVolumeScreenState next);

  Deps _deps;
  Options _options;
  AliveFlag _alive;
  WristVolumeScreenState _draft;
  WristRotationCalculator _rotationCalculator;
  Subscription _settingsSubscription;
  CueScreenHandFeed _hands{_deps.loop, _deps.vision};
  bool _started = false;
  bool _closed = false;
};

}  // namespace corvane
