#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "base/one_shot.h"
#include "app/models/simple_cue.h"

namespace corvane {

class IAudioEngine;

// How the guardian bounds and spreads its work. Replaced whole, never changed in place.
struct ShowGuardianConfig {
  // Longest wait for the engine's preload of one cue.
  std::int64_t preloadTimeoutMs = 8000;
  // Printed in the play time-out trace; the wait itself is kPlayWaitMs.
  std::int64_t playTimeoutMs = 5000;
  // How many cells after the needle the home screen offers for preloading.
  int lookAhead = 3;
  // preloadAhead loads groups of three at once instead of one cue after the other.
  bool parallelPreload = false;

  struct Changes {
    std::optional<std::int64_t> preloadTimeoutMs{};
    std::optional<std::int64_t> playTimeoutMs{};
    std::optional<int> lookAhead{};
    std::optional<bool> parallelPreload{};
  };
  ShowGuardianConfig copyWith(const Changes& changes) const;

  bool operator==(const ShowGuardianConfig&) const = default;
};

enum class GuardianResult { success, failure, skipped };

// "GuardianResult.success", ...
std::string toString(GuardianResult result);

// The list autoCorrect repaired: same length and order as the input.
struct AutoCorrectResult {
  std::vector<SimpleCue> cues;
  int corrections = 0;
};

// Stands between everything that starts a sound cue and the audio engine: loads a cue's
// sound before it starts, bounds every wait on the engine, lets STOP end start attempts that
// are still waiting, preloads what follows the needle and repairs freshly loaded cue lists.
//
// It never stops a sound: cancelling an attempt only ends the guardian's wait, and a
// timed-out preload or play is not undone (the engine may still load or start the sound).
// Stopping is the canceller's job.
//
// One process-wide instance lives for the whole run. Loop thread only: the maps of running
// preloads and play attempts are touched only there and need no lock.
class ShowGuardianService {
 public:
  // The play wait is fixed whatever the configuration says.
  static constexpr Millis kPlayWaitMs = 5000;
  static constexpr std::size_t kPreloadGroupSize = 3;

  static ShowGuardianService& instance();

  // Microseconds since the Unix epoch. The loop's wall clock counts milliseconds only, too
  // coarse for the ids autoCorrect makes; tests hand in a fixed one.
  using WallClockMicros = std::function<std::int64_t()>;
  // Default clock: the system's.
  explicit ShowGuardianService(Loop& loop, WallClockMicros wallClockMicros = {});
  ShowGuardianService(const ShowGuardianService&) = delete;
  ShowGuardianService& operator=(const ShowGuardianService&) = delete;

  // Read at every use, so a replacement takes effect with the next preload.
  const ShowGuardianConfig& config() const { return _config; }
  void setConfig(ShowGuardianConfig config) { _config = config; }

  // Subscribes to the engine's events (dropping an earlier subscription) so that every
  // engine error reaches the audio diagnostics, whether or not a play waits for that cue.
  void attach(IAudioEngine& engine);

  // Makes sure the cue's sound is loaded. A cue that is not a sound cue, or that the engine
  // already plays or holds loaded, succeeds at once; a second call while a load of the same
  // cue runs joins it. Start volume: `startVolume` when given, else 0 for a cue with a
  // fade-in, else the cue's own volume.
  Task<GuardianResult> preload(IAudioEngine& engine, SimpleCue cue, std::optional<double> startVolume = {});

  // Preloads the sound cues of `cues`, one after another or in groups of three, stopping as
  // soon as `currentGeneration()` no longer returns `generation` (the caller moved on).
  // Returns what was entered so far.
  Task<std::map<std::string, GuardianResult>> preloadAhead(IAudioEngine& engine, std::vector<SimpleCue> cues,
                                                           std::function<std::int64_t()> currentGeneration,
                                                           std::int64_t generation);

  // Starts the cue at `volume` (preloading first when needed) and reports how the start
  // went: success on the engine's playing event, failure on an error, a failed request or
  // no playing event within kPlayWaitMs, skipped when cancelled first.
  Task<GuardianResult> play(IAudioEngine& engine, SimpleCue cue, double volume);

  // Fire the tokens of every running play attempt, or of those of the given cues.
  void cancelAllPlays();
  void cancelPlaysFor(const std::vector<std::string>& cueIds);

  // Repairs a freshly loaded cue list; the caller stores it when corrections > 0. The files
  // of error-marked sound cues are tested in place, which blocks for as long as the file
  // system takes to answer: never on the loop while a show runs; there, use
  // autoCorrectInBackground.
  AutoCorrectResult autoCorrect(const std::vector<SimpleCue>& cues) const;
  // The same repair with the file tests on the worker pool, the loop going on meanwhile. A
  // list without an error-marked sound cue is repaired at once, without leaving the loop.
  Task<AutoCorrectResult> autoCorrectInBackground(std::vector<SimpleCue> cues) const;

  // What is in flight now (tests and diagnostics).
  bool hasPreloadInFlight(const std::string& cueId) const { return _inFlightPreloads.contains(cueId); }
  std::size_t playAttemptsInFlight() const;

 private:
  using TokenPtr = std::shared_ptr<CancelToken>;
  class TokenRelease;

  Task<void> drivePreload(IAudioEngine& engine, SimpleCue cue, std::optional<double> startVolume,
                          OneShot<GuardianResult> pending);
  Task<GuardianResult> runPreload(IAudioEngine& engine, SimpleCue cue, std::optional<double> startVolume);
  Task<void> raceWithPreload(IAudioEngine& engine, SimpleCue cue, double volume, OneShot<GuardianResult> race);
  Task<void> preloadInto(IAudioEngine& engine, SimpleCue cue, std::map<std::string, GuardianResult>* results);
  void releaseToken(const std::string& cueId, const TokenPtr& token);
  // autoCorrect with the answer of each file test given.
  AutoCorrectResult autoCorrectWith(const std::vector<SimpleCue>& cues,
                                    const std::function<bool(const std::string& path)>& present) const;

  Loop& _loop;
  WallClockMicros _wallClockMicros;
  ShowGuardianConfig _config;
  Subscription _engineSubscription;
  std::unordered_map<std::string, OneShot<GuardianResult>> _inFlightPreloads;
  std::unordered_map<std::string, std::vector<TokenPtr>> _playCancelTokens;
};

// A sound cue: kind audio with a non-empty path.
bool isGuardedSoundCue(const SimpleCue& cue);

}  // namespace corvane
