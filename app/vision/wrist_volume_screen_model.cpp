/*
 * Drives the volume knob from the tilt of a tracked hand. start() shows the initial volume, then
 * prepare() loads the display settings and starts the hand feed. Each sample becomes an angle,
 * then a knob value, and a changed value goes to the volume callback. All changes edit a copy of
 * the draft and pass through rebuild(), which publishes nothing once the model is closed.
 */
#include "app/vision/wrist_volume_screen_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "base/async.h"
#include "base/main_loop.h"

namespace corvane {

std::optional<double> WristRotationCalculator::rotationDegrees(const CorvaneHandPose& sample, bool mirrored) const {
  if (sample.landmarks.size() <= kMiddleFingerBase) return std::nullopt;
  const Landmark& wrist = sample.landmarks[kWrist];
  const Landmark& base = sample.landmarks[kMiddleFingerBase];
  double dx = base.x - wrist.x;
  const double up = wrist.y - base.y;  // image rows grow downwards
  if (mirrored) dx = -dx;
  // Coinciding points have no direction; atan2 would return 0 and pass for a hand held straight
  // up.
  if (dx == 0 && up == 0) return std::nullopt;
  // With dx as the first argument, zero points up and clockwise is positive: a base level with the
  // wrist and to its right gives 90, or -90 when mirrored.
  return std::atan2(dx, up) * 180.0 / std::numbers::pi;
}

double WristRotationCalculator::knobValueFor(double rotationDegrees, double sensitivity) {
  const double range = sensitivity > 0 && std::isfinite(sensitivity) ? sensitivity : 180.0;
  if (!std::isfinite(rotationDegrees)) return 0.5;
  // At a sensitivity of 180, a turn of 45 degrees gives 0.75, and 90 degrees either way reaches an
  // end.
  return std::clamp(0.5 + rotationDegrees / range, 0.0, 1.0);
}

namespace knob_geometry {
bool scaleNeedsRepaint(double last, double next) {
  if (std::isnan(last) || std::isnan(next)) return true;
  return last != next;
}
}  // namespace knob_geometry

namespace {
// clamp would let NaN through, so anything not finite becomes 0, infinity included.
double bounded(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

WristVolumeScreenModel::Deps WristVolumeScreenModel::processDeps(std::function<void(double)> onVolume) {
  return Deps{mainLoop(), VisionService::instance(), VisionDisplaySettings::instance(), std::move(onVolume)};
}

WristVolumeScreenModel::WristVolumeScreenModel(Deps deps, Options options)
    : StateHolder(WristVolumeScreenState{}), _deps(std::move(deps)), _options(std::move(options)) {
  if (_options.title.empty()) _options.title = WristVolumeScreenState::kVolumeKnobTitle;
  _draft.title = _options.title;
}

WristVolumeScreenModel::~WristVolumeScreenModel() { close(); }

void WristVolumeScreenModel::rebuild(WristVolumeScreenState next) {
  if (_closed) return;
  next.handLayer = handLayerSettingsOf(_deps.display);
  // States compare by revision alone, so a change published without a new number would look equal
  // to the last one.
  next.revision = _draft.revision + 1;
  _draft = next;
  publish(std::move(next));
}

void WristVolumeScreenModel::start() {
  if (_started || _closed) return;
  _started = true;
  // Subscribed before prepare() loads the settings, so a change announced during the load is shown
  // too.
  _settingsSubscription = _deps.display.addListener([this] { rebuild(_draft); });
  auto next = _draft;
  next.knobValue = bounded(_options.initialVolume);
  rebuild(std::move(next));
  spawn(prepare());
}

Task<void> WristVolumeScreenModel::prepare() {
  const AliveToken alive = _alive.token();
  std::optional<std::string> failure;
  try {
    _deps.display.load();
  } catch (...) {
    failure = preparationFailureText(std::current_exception());
  }
  if (!alive || _closed) co_return;
  auto next = _draft;
  next.ready = true;
  next.errorText = failure;
  rebuild(std::move(next));
  // A failed load still leaves the page ready, with the error text set and the hand feed not
  // started.
  if (failure) co_return;

  Task<bool> starting =
      _hands.start(alive, [this](const CorvaneHandPose& s, double frameRate) { onHandSample(s, frameRate); });
  const bool running = co_await std::move(starting);
  // The model may be gone after the wait, so the token, a local of this coroutine, is checked
  // before any member is touched.
  if (!alive || !running) co_return;
  // Taken afresh because samples may have changed the draft during the wait.
  auto started = _draft;
  started.handDetectionRunning = true;
  rebuild(std::move(started));
}

void WristVolumeScreenModel::onHandSample(const CorvaneHandPose& sample, double frameRate) {
  if (_closed) return;
  auto next = _draft;
  next.frameRate = frameRate;
  // A hand of the other side is someone else's: only the chosen hand turns the knob.
  const bool chosen = !_options.hand || sample.handedness == Handedness::unknown || sample.handedness == *_options.hand;
  std::optional<double> value;
  // A sample of the other hand still updates the frame rate but leaves the shown hand and the knob
  // as they were.
  if (chosen) {
    next.latestHand = sample;
    if (auto rotation = _rotationCalculator.rotationDegrees(sample, next.handLayer.mirrorH)) {
      value = WristRotationCalculator::knobValueFor(*rotation, _options.sensitivity);
      next.knobValue = *value;
      next.valuePercent = static_cast<int>(std::lround(*value * 100));
    }
  }
  // Compared before rebuild() replaces the draft. An empty valuePercent marks the first reading,
  // which is reported even when it equals the initial volume.
  const bool changed = value && (!_draft.valuePercent || _draft.knobValue != *value);
  rebuild(std::move(next));
  if (changed && _deps.onVolume) {
    auto onVolume = _deps.onVolume;  // the page may close from inside the call
    onVolume(*value);
  }
}

void WristVolumeScreenModel::appInactive() {
  if (isShown()) _hands.pause();
}

void WristVolumeScreenModel::appResumed() {
  if (isShown()) _hands.resume();
}

void WristVolumeScreenModel::close() {
  if (_closed) return;
  // Set first, so anything the steps below trigger finds the model closed; the destructor's own
  // call then does nothing after an explicit close.
  _closed = true;
  _alive.kill();
  _settingsSubscription.cancel();
  _hands.stop();
  _draft.latestHand.reset();
  StateHolder::close();
}

}  // namespace corvane
