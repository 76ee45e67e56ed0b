#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The kind of a cue. Other subsystems test positions and ranges of positions, so the order is
// fixed and nothing may be inserted between values. `goto` is a C++ keyword, hence `goto_`;
// its name (and JSON text) is still "goto".
enum class CueType {
  audio,
  stop,
  pause,
  stopPlay,
  wait,
  goto_,
  volume,
  vision,
  pluma,
  servo,
  turnPage,
  keyCommand,
  actDivider,
  unknown,
  light,
};

inline constexpr std::array<CueType, 15> kAllCueTypes = {
    CueType::audio,    CueType::stop,       CueType::pause,      CueType::stopPlay, CueType::wait,
    CueType::goto_,    CueType::volume,     CueType::vision,     CueType::pluma,    CueType::servo,
    CueType::turnPage, CueType::keyCommand, CueType::actDivider, CueType::unknown,  CueType::light,
};

// Position in the declaration order (0 for audio ... 14 for light).
constexpr int cueTypeIndex(CueType type) {
  return static_cast<int>(type);
}

// The name, case included, as written in JSON ("stopPlay", "goto").
std::string_view cueTypeName(CueType type);

// The kind whose name is exactly `name` (case-sensitive); none otherwise. Legacy texts
// ("play", "loopExit") are the cue reader's business, not this lookup's.
std::optional<CueType> cueTypeFromName(std::string_view name);

// Diagnostic text: "CueType." followed by the name.
std::string cueTypeToString(CueType type);

}  // namespace corvane
