#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "app/execution/one_shot.h"

namespace corvane {

// An engine that only records what it is asked and answers as the test says. By default a
// preload completes at once with a one-second duration and a play emits its playing event.
class FakeAudioEngine final : public IAudioEngine {
 public:
  enum class PlayReply { playingEvent, errorEvent, failedRequest, silence };

  explicit FakeAudioEngine(Loop& loop) : _loop(loop), _events(loop) {}
  ~FakeAudioEngine() override;

  // Behaviour.
  // Preloads of these cues wait for finishPreload (or finishAllPreloads).
  std::set<std::string> holdPreloads;
  std::map<std::string, PlayReply> playReplies;  // cues not listed: playingEvent
  std::set<std::string> playing;
  std::set<std::string> preloaded;

  void finishPreload(const std::string& cueId, std::optional<Micros> duration = 1'000'000);
  void finishAllPreloads();
  std::size_t heldPreloads() const { return _held.size(); }

  // What was asked.
  std::vector<std::pair<std::string, PreloadOptions>> preloadCalls;
  std::vector<std::pair<std::string, PlayOptions>> playCalls;
  int preloadCallsFor(const std::string& cueId) const;

  void emit(EngineEvent event) { _events.add(std::move(event)); }

  // IAudioEngine.
  Task<void> init() override { co_return; }
  Task<void> dispose() override { co_return; }
  EngineEventStream& events() override { return _events; }
  AudioMemoryManager& memoryManager() override { return _memory; }
  void configure(const EngineConfig&) override {}
  Task<void> handleMemoryPressure(int) override { co_return; }
  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  Task<void> stop(std::string, double) override { co_return; }
  Task<void> fadeOutAll(double) override { co_return; }
  Task<void> panicStopAll() override { co_return; }
  Task<void> pause(std::string) override { co_return; }
  Task<void> togglePause(std::string) override { co_return; }
  Task<EngineResult<bool>> finishLoop(std::string) override { co_return EngineResult<bool>::of(false); }
  Task<void> seek(std::string, Micros) override { co_return; }
  Task<void> forceUnload(std::string) override { co_return; }
  Task<void> setGain(std::string, double, double) override { co_return; }
  Task<void> setMasterVolume(double) override { co_return; }
  void syncStartMaster() override {}
  bool isPlaying(const std::string& cueId) const override { return playing.contains(cueId); }
  bool isPreloaded(const std::string& cueId) const override { return preloaded.contains(cueId); }
  std::optional<Micros> cachedDuration(const std::string&) const override { return std::nullopt; }
  Task<std::optional<Micros>> getDuration(std::string) override { co_return std::nullopt; }
  Task<std::optional<Micros>> getPosition(std::string) override { co_return std::nullopt; }
  Task<std::vector<std::string>> playingCueIds() override { co_return std::vector<std::string>{}; }
  void noteMasterVolumeTarget(double) override {}
  void onAppResumed() override {}
  bool isPositionClipped(const std::string&) const override { return false; }
  std::optional<Micros> knownPosition(const std::string&) const override { return std::nullopt; }

 private:
  Loop& _loop;
  EngineEventStream _events;
  AudioMemoryManager _memory;
  std::multimap<std::string, OneShot<std::optional<Micros>>> _held;
};

}  // namespace corvane
