#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"

namespace corvane {

// An engine for the cue handlers' tests: preloads at once, starts (or refuses) a play as the
// test says and records every transport and gain call in one ordered list.
class ScriptedAudioEngine final : public IAudioEngine {
 public:
  enum class PlayReply { playingEvent, errorEvent, silence };

  explicit ScriptedAudioEngine(Loop& loop) : _events(loop) {}

  std::map<std::string, PlayReply> playReplies;  // cues not listed: playingEvent
  // What playingCueIds answers, in the engine's order; isPlaying reads it too.
  std::vector<std::string> playingIds;

  // "stop:<id>:<fade>", "pause:<id>", "gain:<id>:<level>:<seconds>", "panicStopAll", "play:<id>:<volume>".
  std::vector<std::string> calls;
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;

  Task<void> init() override { co_return; }
  Task<void> dispose() override { co_return; }
  EngineEventStream& events() override { return _events; }
  AudioMemoryManager& memoryManager() override { return _memory; }
  void configure(const EngineConfig&) override {}
  Task<void> handleMemoryPressure(int) override { co_return; }
  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  Task<void> stop(std::string cueId, double fadeSeconds) override;
  Task<void> fadeOutAll(double fadeSeconds) override;
  Task<void> panicStopAll() override;
  Task<void> pause(std::string cueId) override;
  Task<void> togglePause(std::string) override { co_return; }
  Task<EngineResult<bool>> finishLoop(std::string) override { co_return EngineResult<bool>::of(false); }
  Task<void> seek(std::string, Micros) override { co_return; }
  Task<void> forceUnload(std::string) override { co_return; }
  Task<void> setGain(std::string cueId, double gain, double fadeSeconds) override;
  Task<void> setMasterVolume(double) override { co_return; }
  void syncStartMaster() override {}
  bool isPlaying(const std::string& cueId) const override;
  bool isPreloaded(const std::string& cueId) const override { return _preloaded.contains(cueId); }
  std::optional<Micros> cachedDuration(const std::string&) const override { return std::nullopt; }
  Task<std::optional<Micros>> getDuration(std::string) override { co_return std::nullopt; }
  Task<std::optional<Micros>> getPosition(std::string) override { co_return std::nullopt; }
  Task<std::vector<std::string>> playingCueIds() override;
  void noteMasterVolumeTarget(double) override {}
  void onAppResumed() override {}
  bool isPositionClipped(const std::string&) const override { return false; }
  std::optional<Micros> knownPosition(const std::string&) const override { return std::nullopt; }

 private:
  EngineEventStream _events;
  AudioMemoryManager _memory;
  std::set<std::string> _preloaded;
};

}  // namespace corvane
