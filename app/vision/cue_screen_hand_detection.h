#pragma once

#include <cstdint>

#include "base/alive_token.h"
#include "base/loop.h"
#include "base/task.h"

namespace corvane {

class VisionService;

// How the hand layer draws a sample: the display settings it follows.
struct HandLayerSettings {
  bool mirrorH = false;
  bool mirrorV = false;
  std::int64_t rotation = 0;
  bool showSkeleton = true;
};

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

}  // namespace corvane
