#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "app/vision/vision_samples.h"
#include "base/alive_token.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class VisionDisplaySettings;
class VisionService;

// How the hand layer draws a sample: the display settings it follows.
struct HandLayerSettings {
  bool mirrorH = false;
  bool mirrorV = false;
  std::int64_t rotation = 0;
  bool showSkeleton = true;
};
HandLayerSettings handLayerSettingsOf(const VisionDisplaySettings& display);

// What a cue screen shows for a preparation step that threw.
std::string preparationFailureText(std::exception_ptr error);

// Starts hand detection for a vision cue screen. The hand engine opens the camera on its own
// side, so the camera service's controller is released first. True when detection runs and
// the screen behind `alive` is still open; the caller then subscribes at once, with no wait
// in between. A start that fails leaves neither the engine nor the camera held, and a start
// that completes after the screen closed is stopped again here, since nobody else would.
Task<bool> startCueScreenHandDetection(VisionService& vision, AliveToken alive);

// The measured frame rate of a stream of samples: the first interval sets it, later ones
// are blended in, so one late frame does not make the pill jump.
class FrameRateMeter {
 public:
  // Gives the rate after a sample at `nowMs`.
  double sample(Millis nowMs);
  double rate() const { return _rate; }
  void reset(Millis nowMs) {
    _lastMs = nowMs;
    _rate = 0;
  }

 private:
  Millis _lastMs = 0;
  double _rate = 0;
};

// The hand samples of a cue screen: it starts hand detection, hands each sample on with the
// measured frame rate, pauses and resumes the engine with the application, and stops
// detection when the screen closes. A member of the screen's model; loop thread only.
class CueScreenHandFeed {
 public:
  using OnSample = std::function<void(const CorvaneHandPose& sample, double frameRate)>;

  CueScreenHandFeed(Loop& loop, VisionService& vision) : _loop(loop), _vision(vision) {}
  CueScreenHandFeed(const CueScreenHandFeed&) = delete;
  CueScreenHandFeed& operator=(const CueScreenHandFeed&) = delete;

  // Starts detection (startCueScreenHandDetection). True when it runs and the screen behind
  // `alive` is still open: from then on every sample reaches `onSample`.
  Task<bool> start(AliveToken alive, OnSample onSample);
  bool running() const { return _running; }
  void pause();
  void resume();
  // Stops listening, and stops detection (not awaited) when it ran.
  void stop();

 private:
  Loop& _loop;
  VisionService& _vision;
  FrameRateMeter _frames;
  Subscription _subscription;
  bool _running = false;
};

}  // namespace corvane
