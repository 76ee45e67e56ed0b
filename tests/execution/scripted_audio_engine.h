#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "tests/support/null_audio_engine.h"

namespace corvane {

// An engine for the cue handlers' tests: preloads at once, starts (or refuses) a play as the
// test says and records every transport and gain call in one ordered list.
class ScriptedAudioEngine final : public corvane::testing::NullAudioEngine {
 public:
  enum class PlayReply { playingEvent, errorEvent, silence };

  explicit ScriptedAudioEngine(Loop& loop) : NullAudioEngine(loop) {}

  std::map<std::string, PlayReply> playReplies;  // cues not listed: playingEvent
  // What playingCueIds answers, in the engine's order; isPlaying reads it too.
  std::vector<std::string> playingIds;

  // "stop:<id>:<fade>", "pause:<id>", "gain:<id>:<level>:<seconds>", "panicStopAll", "play:<id>:<volume>".
  std::vector<std::string> calls;
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  Task<void> stop(std::string cueId, double fadeSeconds) override;
  Task<void> fadeOutAll(double fadeSeconds) override;
  Task<void> panicStopAll() override;
  Task<void> pause(std::string cueId) override;
  Task<void> setGain(std::string cueId, double gain, double fadeSeconds) override;
  bool isPlaying(const std::string& cueId) const override;
  bool isPreloaded(const std::string& cueId) const override { return _preloaded.contains(cueId); }
  Task<std::vector<std::string>> playingCueIds() override;

 private:
  std::set<std::string> _preloaded;
};

}  // namespace corvane
