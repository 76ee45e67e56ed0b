/*
 * Implements the whole audio engine interface with fixed answers, so code that needs an engine can
 * run without sound. Commands complete without changing any state, and queries report no duration,
 * no position and no playing cue. The two members that callers receive by reference, the event
 * stream and the memory manager, are real objects held by the engine and live as long as it does.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"

namespace corvane::testing {

// An engine that does nothing and answers "nothing loaded, nothing playing". Test fakes
// derive from it and override only the calls their tests look at.
class NullAudioEngine : public IAudioEngine {
 public:
  explicit NullAudioEngine(Loop& loop) : _events(loop) {}

  Task<void> init() override { co_return; }
  Task<void> dispose() override { co_return; }
  EngineEventStream& events() override { return _events; }
  AudioMemoryManager& memoryManager() override { return _memory; }
  void configure(const EngineConfig&) override {}
  Task<void> handleMemoryPressure(int) override { co_return; }
  Task<std::optional<Micros>> preload(std::string, PreloadOptions) override { co_return std::nullopt; }
  // Reports success although isPlaying stays false afterwards; a fake whose test follows playback
  // has to override both.
  Task<EngineStatus> play(std::string, PlayOptions) override { co_return EngineStatus::success(); }
  Task<void> stop(std::string, double) override { co_return; }
  Task<void> fadeOutAll(double) override { co_return; }
  Task<void> panicStopAll() override { co_return; }
  Task<void> pause(std::string) override { co_return; }
  Task<void> togglePause(std::string) override { co_return; }
  // The false is wrapped as a result value.
  Task<EngineResult<bool>> finishLoop(std::string) override { co_return EngineResult<bool>::of(false); }
  Task<void> seek(std::string, Micros) override { co_return; }
  Task<void> forceUnload(std::string) override { co_return; }
  Task<void> setGain(std::string, double, double) override { co_return; }
  Task<void> setMasterVolume(double) override { co_return; }
  void syncStartMaster() override {}
  bool isPlaying(const std::string&) const override { return false; }
  bool isPreloaded(const std::string&) const override { return false; }
  std::optional<Micros> cachedDuration(const std::string&) const override { return std::nullopt; }
  Task<std::optional<Micros>> getDuration(std::string) override { co_return std::nullopt; }
  Task<std::optional<Micros>> getPosition(std::string) override { co_return std::nullopt; }
  Task<std::vector<std::string>> playingCueIds() override { co_return std::vector<std::string>{}; }
  void noteMasterVolumeTarget(double) override {}
  void onAppResumed() override {}
  bool isPositionClipped(const std::string&) const override { return false; }
  std::optional<Micros> knownPosition(const std::string&) const override { return std::nullopt; }

 protected:
  // The same stream that events() hands out, protected so that a derived fake can reach it
  // directly.
  EngineEventStream _events;
  AudioMemoryManager _memory;
};

}  // namespace corvane::testing
