/*
 * Translates event types to names and back through one shared table. The fallbacks differ: an
 * unlisted type reads as "error", an unlisted name gives none.
 */
#include "app/audio/engine_event.h"

#include <array>

namespace corvane {

namespace {
// A new type needs a row here and a larger array size; without the row it would be named "error".
constexpr std::array<std::pair<EngineEventType, const char*>, 6> kNames{{
    {EngineEventType::preloaded, "preloaded"},
    {EngineEventType::playing, "playing"},
    {EngineEventType::paused, "paused"},
    {EngineEventType::stopped, "stopped"},
    {EngineEventType::completed, "completed"},
    {EngineEventType::error, "error"},
}};
}  // namespace

const char* engineEventTypeName(EngineEventType type) {
  for (const auto& [t, name] : kNames)
    if (t == type) return name;
  return "error";
}

// The match is exact and case-sensitive, so "Playing" gives none.
std::optional<EngineEventType> engineEventTypeFromName(std::string_view name) {
  for (const auto& [t, n] : kNames)
    if (name == n) return t;
  return std::nullopt;
}

std::string toString(EngineEventType type) {
  return std::string("EngineEventType.") + engineEventTypeName(type);
}

std::string toString(EngineKind) {
  return "EngineKind.audioPlayers";
}

}  // namespace corvane
