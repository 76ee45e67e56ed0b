#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class EngineEventType { preloaded, playing, paused, stopped, completed, error };

// The engine that produced an event. Events relayed from a sound-output device carry none.
enum class EngineKind { audioPlayers };

// One outcome of the audio engine that other parts must know about.
struct EngineEvent {
  EngineEventType type = EngineEventType::error;
  std::string cueId;
  std::optional<std::string> message;  // error events only
  std::optional<EngineKind> kind;
  // The cue's playback id on playing and completed events; auto-next compares it to tell
  // a stale completion from the current one.
  std::optional<std::int64_t> extra;

  bool operator==(const EngineEvent&) const = default;
};

// "playing", "completed", ...: the name a type travels by between devices.
const char* engineEventTypeName(EngineEventType type);
std::optional<EngineEventType> engineEventTypeFromName(std::string_view name);
// "EngineEventType.playing", "EngineKind.audioPlayers".
std::string toString(EngineEventType type);
std::string toString(EngineKind kind);

}  // namespace corvane
