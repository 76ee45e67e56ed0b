/*
 * Maps the enumerators of the pose enums to text. The memberName overloads return the bare name as
 * a string literal, which stays valid for the whole run, and the toString overloads put the type
 * name in front.
 */
#include "app/vision/pose_types.h"

namespace corvane {

// The switch has no default, so compilers that check enum switches can report an enumerator
// without a case. The return after it covers a value outside the enumerators, which a cast from an
// integer can produce.
const char* memberName(PoseActionType type) {
  switch (type) {
    case PoseActionType::go: return "go";
    case PoseActionType::stop: return "stop";
    case PoseActionType::stopPlay: return "stopPlay";
    case PoseActionType::pause: return "pause";
    case PoseActionType::play: return "play";
    case PoseActionType::playAudio: return "playAudio";
    case PoseActionType::sendModuleCommand: return "sendModuleCommand";
    case PoseActionType::adjustVolume: return "adjustVolume";
    case PoseActionType::executeCue: return "executeCue";
    case PoseActionType::back: return "back";
    case PoseActionType::actDivider: return "actDivider";
    case PoseActionType::nextPlaylist: return "nextPlaylist";
  }
  return "go";
}

const char* memberName(PoseSource source) {
  switch (source) {
    case PoseSource::hand: return "hand";
    case PoseSource::body: return "body";
    case PoseSource::both: return "both";
  }
  return "hand";
}

// The fallback here is unknown, so an out-of-range value does not claim a side.
const char* memberName(Handedness hand) {
  switch (hand) {
    case Handedness::left: return "left";
    case Handedness::right: return "right";
    case Handedness::unknown: return "unknown";
  }
  return "unknown";
}

const char* memberName(HandDetectionMode mode) {
  switch (mode) {
    case HandDetectionMode::both: return "both";
    case HandDetectionMode::rightOnly: return "rightOnly";
    case HandDetectionMode::leftOnly: return "leftOnly";
  }
  return "both";
}

const char* memberName(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return "go";
    case VisionSlot::stop: return "stop";
    case VisionSlot::back: return "back";
  }
  return "go";
}

// PoseActionType::go becomes "PoseActionType.go". The prefix tells apart names that several enums
// share, such as go in PoseActionType and VisionSlot, or both in PoseSource and HandDetectionMode.
std::string toString(PoseActionType type) { return std::string("PoseActionType.") + memberName(type); }
std::string toString(PoseSource source) { return std::string("PoseSource.") + memberName(source); }
std::string toString(Handedness hand) { return std::string("Handedness.") + memberName(hand); }
std::string toString(HandDetectionMode mode) { return std::string("HandDetectionMode.") + memberName(mode); }
std::string toString(VisionSlot slot) { return std::string("VisionSlot.") + memberName(slot); }

}  // namespace corvane
