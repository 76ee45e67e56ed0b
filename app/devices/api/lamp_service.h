#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/task.h"
#include "app/models/simple_cue.h"

namespace corvane {

// How a light scene ended. The lamp protocol's own exceptions stay inside the lamp service;
// what crosses this interface is a value.
struct LightSceneOutcome {
  enum class Kind {
    completed,  // the scene ran to its end
    cancelled,  // a newer scene or a stop of the lamp replaced it (LightSceneCancelled)
    failed,     // invalid times, a lampId that is not this device's lamp, or no answer
  };
  Kind kind = Kind::completed;
  std::string error;  // with failed: what went wrong, for the log

  static LightSceneOutcome completed() { return {}; }
  static LightSceneOutcome cancelled() { return {Kind::cancelled, {}}; }
  static LightSceneOutcome failed(std::string error) { return {Kind::failed, std::move(error)}; }
  bool operator==(const LightSceneOutcome&) const = default;
};

// The one smart lamp of the process, as the cue handlers drive it. Loop thread only.
class ILampService {
 public:
  virtual ~ILampService() = default;

  // Runs the scene the cue's module parameters describe ("lampId", "durationMs",
  // "brightness", "lightMode", "strobeEnabled", "strobeSpeed", and the cue's fades) after
  // `delayMs`. Calls onStarted once, when the lamp has taken the first state; completes when
  // the scene is over.
  virtual Task<LightSceneOutcome> runLightCue(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted) = 0;

  // Ends the running scene (with a cue id: only when it is that cue's scene), fading the lamp
  // down over fadeSeconds when above 0, else switching it off. False when the lamp could not
  // be reached.
  virtual Task<bool> stopLightCue(std::optional<std::string> cueId, double fadeSeconds) = 0;

  // Grows by one with every new scene and every cancel, so a caller can tell that the scene
  // it started has been superseded. A lamp service without scenes stays at 0.
  virtual std::int64_t sceneGeneration() const { return 0; }
  // Stops the scene in progress from changing the lamp any further (STOP, a playlist load).
  virtual void cancelActiveScene() {}
};

}  // namespace corvane
