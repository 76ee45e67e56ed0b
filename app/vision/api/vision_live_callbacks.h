#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// A module command a held pose sends to the controller.
struct VisionModuleCommand {
  std::optional<std::string> moduleType;
  std::optional<std::string> moduleTarget;
  std::optional<std::string> moduleCommand;
  // The parameters as a JSON object in compact text, or none.
  std::optional<std::string> moduleParams;
  std::string controlMode = "singleShot";  // or "realtime"
  bool operator==(const VisionModuleCommand&) const = default;
};

// How a recognised pose's action reaches the home screen. Every member does nothing here:
// the home screen overrides the ones it carries out. Called on the loop thread, once per
// held pose.
class VisionLiveCallbacks {
 public:
  virtual ~VisionLiveCallbacks() = default;
  virtual void onGo() {}
  // stopAll false: only the audio.
  virtual void onStop(bool /*stopAll*/, double /*fadeOutSeconds*/) {}
  virtual void onStopPlay() {}
  virtual void onPauseToggle() {}
  virtual void onPlay() {}
  virtual void onBack() {}
  // A fraction of full volume: 0.1 is ten per cent up.
  virtual void onAdjustVolume(double /*delta*/) {}
  // The zero-based index of the cue in the current playlist and its title, as recorded.
  virtual void onExecuteCue(std::optional<std::int64_t> /*index*/, std::optional<std::string> /*title*/) {}
  virtual void onActDivider() {}
  virtual void onNextPlaylist() {}
  virtual void onModuleCommand(const VisionModuleCommand& /*command*/) {}
};

}  // namespace corvane
