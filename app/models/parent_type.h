#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// How a cue relates to its parent; carried unchanged from reading to writing.
enum class ParentType { none, parallel, sequential };

constexpr std::string_view parentTypeName(ParentType type) {
  switch (type) {
    case ParentType::parallel:
      return "parallel";
    case ParentType::sequential:
      return "sequential";
    case ParentType::none:
      break;
  }
  return "none";
}

constexpr std::optional<ParentType> parentTypeFromName(std::string_view name) {
  if (name == "none") return ParentType::none;
  if (name == "parallel") return ParentType::parallel;
  if (name == "sequential") return ParentType::sequential;
  return std::nullopt;
}

// Diagnostic text: "ParentType." followed by the name.
inline std::string parentTypeToString(ParentType type) {
  return "ParentType." + std::string(parentTypeName(type));
}

}  // namespace corvane
