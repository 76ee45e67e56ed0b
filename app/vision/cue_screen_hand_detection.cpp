#include "app/vision/cue_screen_hand_detection.h"

#include "app/foundation/debug_print.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_service.h"
#include "base/async.h"

namespace corvane {

namespace {
// The latest start of any cue screen. A late continuation of an older start must not stop
// the engine that a newer screen has started since.
std::uint64_t& latestStart() {
  static std::uint64_t ticket = 0;
  return ticket;
}
}  // namespace

Task<bool> startCueScreenHandDetection(VisionService& vision, AliveToken alive) {
  const std::uint64_t ticket = ++latestStart();
  CameraService& camera = vision.camera();
  if (camera.controller() || camera.state() == CameraServiceState::ready ||
      camera.state() == CameraServiceState::paused) {
    Task<void> releasing = camera.releaseForExternalUse();
    co_await std::move(releasing);
  }
  if (!alive) co_return false;

  Task<bool> starting = vision.startHandDetection(true);
  const bool started = co_await std::move(starting);
  if (!started || !alive) {
    if (ticket != latestStart()) co_return false;
    // Neither a failed start nor one nobody waits for any more may keep the engine or the
    // camera: the next screen, the setup sheet or live control needs them.
    Task<void> stopping = vision.stopHandDetection();
    co_await std::move(stopping);
    if (camera.controller() || camera.state() == CameraServiceState::error) {
      Task<void> releasing = camera.releaseForExternalUse();
      co_await std::move(releasing);
    }
    debugPrint(started ? "🤚 [VisionCue] tela fechada antes da detecção iniciar — parada"
                       : "🤚 [VisionCue] detecção de mãos indisponível");
    co_return false;
  }
  co_return true;
}

double FrameRateMeter::sample(Millis nowMs) {
  const Millis interval = nowMs - _lastMs;
  _lastMs = nowMs;
  if (interval <= 0) return _rate;
  const double instant = 1000.0 / static_cast<double>(interval);
  _rate = _rate > 0 ? _rate * 0.8 + instant * 0.2 : instant;
  return _rate;
}

HandLayerSettings handLayerSettingsOf(const VisionDisplaySettings& d) {
  return HandLayerSettings{d.handOverlayMirrorH(), d.handOverlayMirrorV(), d.handOverlayRotation(),
                           d.showSkeletonOverlay()};
}

std::string preparationFailureText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Erro desconhecido";
}

Task<bool> CueScreenHandFeed::start(AliveToken alive, OnSample onSample) {
  VisionService& vision = _vision;
  Task<bool> starting = startCueScreenHandDetection(vision, alive);
  const bool running = co_await std::move(starting);
  // Closed while the engine started: the start undid itself, and the screen is gone.
  if (!alive || !running) co_return false;
  _frames.reset(_loop.now());
  _running = true;
  _subscription = _vision.handPoses().listen([this, onSample = std::move(onSample)](const CorvaneHandPose& s) {
    const double rate = _frames.sample(_loop.now());
    if (onSample) onSample(s, rate);
  });
  co_return true;
}

void CueScreenHandFeed::pause() { spawn(_vision.pause()); }

void CueScreenHandFeed::resume() { spawn(_vision.resume()); }

void CueScreenHandFeed::stop() {
  _subscription.cancel();
  if (!_running) return;
  _running = false;
  spawn(_vision.stopHandDetection());
}

}  // namespace corvane
