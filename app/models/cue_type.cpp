/*
 * Converts cue kinds to names and back through one table indexed by enum position, so its entries
 * must stay in the enum's declaration order.
 */
#include "app/models/cue_type.h"

namespace corvane {

namespace {
constexpr std::array<std::string_view, 15> kNames = {
    "audio", "stop",  "pause",    "stopPlay",   "wait",       "goto",    "volume", "vision",
    "pluma", "servo", "turnPage", "keyCommand", "actDivider", "unknown", "light",
};
}  // namespace

std::string_view cueTypeName(CueType type) {
  const auto index = static_cast<std::size_t>(type);
  // A value cast from outside the enum's range reads as "unknown" instead of indexing past the
  // table.
  return index < kNames.size() ? kNames[index] : std::string_view("unknown");
}

std::optional<CueType> cueTypeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<CueType>(i);
  }
  return std::nullopt;
}

std::string cueTypeToString(CueType type) {
  std::string text = "CueType.";
  text += cueTypeName(type);
  return text;
}

}  // namespace corvane
