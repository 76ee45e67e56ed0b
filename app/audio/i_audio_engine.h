#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/audio/engine_event.h"
#include "app/audio/engine_event_stream.h"
#include "base/alive_token.h"
#include "base/task.h"
#include "platform/api/audio_player.h"

namespace corvane {

class AudioMemoryManager;

// The outcome of an engine operation whose failure a caller reports.
struct EngineStatus {
  bool ok = true;
  std::string error;
  static EngineStatus success() { return {}; }
  static EngineStatus failure(std::string text) { return {false, std::move(text)}; }
  bool operator==(const EngineStatus&) const = default;
};

// A value, or the text of the failure that kept it from being made.
template <typename T>
struct EngineResult {
  std::optional<T> value;
  std::string error;
  bool ok() const { return value.has_value(); }
  static EngineResult of(T v) { return {std::move(v), {}}; }
  static EngineResult failure(std::string text) { return {std::nullopt, std::move(text)}; }
};

// Times are seconds; volumes 0..1; balance -1..1 (-1 fully left).
struct PreloadOptions {
  std::string path;  // "assets/..." for a packaged sound, else a file path
  double endAt = 0;  // 0: none
  double startAt = 0;
  double volume = 1.0;
};

struct PlayOptions {
  double balance = 0;
  double endAt = 0;  // 0: none
  double fadeIn = 0;
  double fadeOut = 0;
  bool loop = false;
  int loopCount = 0;  // with loop: 1 or more passes, below 1 endless
  std::string path;   // may be empty when the cue is already loaded
  double startAt = 0;
  double volume = 1.0;
};

// Only the fields given change.
struct EngineConfig {
  std::optional<bool> aggressiveCleanup;
  std::optional<int> maxPlayers;
};

// The one interface through which everything plays sound. A sound is addressed by the id of
// the cue that owns it; the engine keeps at most one loaded sound per cue id. One instance
// lives for the whole run (a lazy singleton of the service locator). Loop thread only.
// Coroutine members take their texts by value: callers may pass temporaries.
// The application releases the engine when its window closes, while loads and starts may
// still wait: whoever holds the engine across a wait takes `lifetime()` first and touches
// the engine afterwards only while that token lives.
class IAudioEngine {
 public:
  virtual ~IAudioEngine() = default;

  AliveToken lifetime() const { return _lifetime.token(); }

  // Lifecycle and events.
  virtual Task<void> init() = 0;
  // Releases every player and stops emitting until the next init. The event stream stays
  // open: listeners outside the screen that disposed the engine keep their subscriptions.
  virtual Task<void> dispose() = 0;
  virtual EngineEventStream& events() = 0;
  virtual AudioMemoryManager& memoryManager() = 0;
  virtual void configure(const EngineConfig& config) = 0;
  // Emergency eviction that leaves at least three players, whatever the level.
  virtual Task<void> handleMemoryPressure(int level) = 0;

  // Loading and transport.
  // The sound's duration (zero when the player reports none), or none when the load failed,
  // was overtaken by a newer load of the same cue, or the engine is disposed.
  virtual Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) = 0;
  // Succeeds once the player has started (or the start was silently overtaken); the start
  // itself shows as the playing event.
  virtual Task<EngineStatus> play(std::string cueId, PlayOptions options) = 0;
  // With a fade the result comes when the fade is scheduled, not when it ends.
  virtual Task<void> stop(std::string cueId, double fadeSeconds = 0) = 0;
  virtual Task<void> fadeOutAll(double fadeSeconds) = 0;
  // Silences and releases every player; completes within about 250 ms.
  virtual Task<void> panicStopAll() = 0;
  virtual Task<void> pause(std::string cueId) = 0;
  virtual Task<void> togglePause(std::string cueId) = 0;
  // True when the cue was playing and will end after its current pass.
  virtual Task<EngineResult<bool>> finishLoop(std::string cueId) = 0;
  // Errors are swallowed; a negative position counts as zero.
  virtual Task<void> seek(std::string cueId, Micros position) = 0;
  // Releases the cue's player so that the next preload loads afresh (after an edit).
  virtual Task<void> forceUnload(std::string cueId) = 0;

  // Volume.
  virtual Task<void> setGain(std::string cueId, double gain, double fadeSeconds) = 0;
  virtual Task<void> setMasterVolume(double volume) = 0;
  // Newly loaded and newly started sounds take the current master volume from now on.
  virtual void syncStartMaster() = 0;

  // Queries.
  virtual bool isPlaying(const std::string& cueId) const = 0;
  virtual bool isPreloaded(const std::string& cueId) const = 0;
  virtual std::optional<Micros> cachedDuration(const std::string& cueId) const = 0;
  virtual Task<std::optional<Micros>> getDuration(std::string cueId) = 0;
  virtual Task<std::optional<Micros>> getPosition(std::string cueId) = 0;
  // Ids whose player plays, in the order the players were added.
  virtual Task<std::vector<std::string>> playingCueIds() = 0;

  // Calls of the home screen that the engine accepts and may use.
  // A master-volume fade towards `target` is about to start (its steps come through
  // setMasterVolume).
  virtual void noteMasterVolumeTarget(double target) = 0;
  // The application came back to the foreground.
  virtual void onAppResumed() = 0;
  // True when the positions of the cue count from its start point rather than from the
  // start of the file; this engine reports file positions, so always false.
  virtual bool isPositionClipped(const std::string& cueId) const = 0;
  // The cue's position as last reported by its player, without waiting; none when the
  // engine has no position to give.
  virtual std::optional<Micros> knownPosition(const std::string& cueId) const = 0;

  // The sound output every cue plays through: its changes (gone, missing, back) as they
  // happen, and its trouble now for a listener that comes late. An engine without a real
  // output never reports.
  virtual Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)>) { return {}; }
  virtual std::optional<AudioOutputEvent> outputProblem() const { return std::nullopt; }

 protected:
  // For the first line of an engine's destructor: its members are still there, but nothing
  // that resumes from now on may reach them.
  void endLifetime() { _lifetime.kill(); }

 private:
  AliveFlag _lifetime;
};

}  // namespace corvane
