#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

enum class PoseActionType {
  go,
  stop,
  stopPlay,
  pause,
  play,
  playAudio,
  sendModuleCommand,
  adjustVolume,
  executeCue,
  back,
  actDivider,
  nextPlaylist,
};
enum class PoseSource { hand, body, both };
enum class Handedness { left, right, unknown };
enum class HandDetectionMode { both, rightOnly, leftOnly };
enum class VisionSlot { go, stop, back };

// Member names, as stored in JSON.
const char* memberName(PoseActionType type);
const char* memberName(PoseSource source);
const char* memberName(Handedness hand);
const char* memberName(HandDetectionMode mode);
const char* memberName(VisionSlot slot);

// "PoseActionType.go", "PoseSource.hand", ...
std::string toString(PoseActionType type);
std::string toString(PoseSource source);
std::string toString(Handedness hand);
std::string toString(HandDetectionMode mode);
std::string toString(VisionSlot slot);

// Raised by the readers of stored poses for input they cannot take; callers decide what an
// invalid entry means (skip it, read an empty slot).
class PoseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvane
