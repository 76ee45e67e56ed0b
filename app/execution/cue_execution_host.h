#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/alive_token.h"
#include "base/json.h"
#include "base/task.h"
#include "app/models/simple_cue.h"

namespace corvane {

class IAudioEngine;
class ILampService;
class IOstrandClient;
class ISoundMirrorHost;
class ShowGuardianService;

enum class HomeCommandFlashType { go, stop, back };

// Named options of executeWithDelay.
struct ExecuteWithDelayOptions {
  bool advanceNeedleAfterDispatch = false;
  // Seconds; when above 0, replaces the fade-in of an audio cue for this run.
  std::optional<double> fadeInOverride{};
  bool fireInstantChainOnDelayExpiry = false;
};

// Named flags of a top-bar notice.
struct NoticeFlags {
  bool isError = false;
  bool isSuccess = false;
  bool requiresUserAction = false;
};

// Everything a cue handler needs of the screen that runs the show. The home screen controller
// implements it; handlers reach the screen only through it. The host owns every object it
// hands out. Handlers keep no reference to it after execute completed except inside the
// continuations they attached to work they started; those take `lifetime()` before they wait
// and check it (and `mounted()`) afterwards. Loop thread only.
class CueExecutionHost {
 public:
  virtual ~CueExecutionHost() = default;

  // --- State read by handlers ---
  // The running cue list; ids are unique within it. Changed only through replaceCueAt.
  virtual const std::vector<SimpleCue>& cues() const = 0;
  // True while the home screen is shown.
  virtual bool mounted() const = 0;
  // Dead once the host object is gone; continuations test it before touching the host.
  virtual AliveToken lifetime() const = 0;
  virtual IAudioEngine& audio() = 0;
  // Attached to audio().
  virtual ShowGuardianService& guardian() = 0;
  virtual IOstrandClient& ostrandClient() = 0;
  virtual ISoundMirrorHost& soundMirror() = 0;
  virtual ILampService& lampService() = 0;
  virtual double masterVolume() const = 0;
  virtual double showVolume() const = 0;
  virtual double speechVolume() const = 0;

  // --- Logging and notices ---
  // One info line on the ring log, upper-case tag.
  virtual void logI(std::string_view tag, std::string_view message, const Json* ctx = nullptr) = 0;
  // One error line on the ring log, which also reaches the event log file.
  virtual void logE(std::string_view tag, std::string_view message, const Json* ctx = nullptr) = 0;
  // As logE; the cue id is accepted and not written.
  virtual void logCueError(std::string_view tag, std::string_view message,
                           const std::optional<std::string>& id = std::nullopt) = 0;
  // Logs the notice under "UI.NOTIFY" and, when mounted, shows it in the top message bar.
  virtual void showTopSnackbar(const std::string& message, NoticeFlags flags = {}) = 0;
  // When the flash setting is on and the screen is mounted, flashes it for 180 ms.
  virtual void showCommandFlash(HomeCommandFlashType type = HomeCommandFlashType::go) = 0;

  // --- Cue list and needle ---
  // Ignored when out of range; refreshes and posts CueUpdated.
  virtual void replaceCueAt(int index, const SimpleCue& cue) = 0;
  // 1-based; clamped, moved on past hidden cells and act dividers; publishes and prepares.
  virtual void moveNeedleAndScroll(int position) = 0;
  // The last index of the instant chain that starts at index (index itself when it does not
  // chain). Act dividers are stepped over, hidden cells are not.
  virtual int findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) const = 0;

  // --- Running other cues ---
  // Runs the cue at index through the host's dispatch routine and its result handling.
  virtual Task<void> dispatchCueAtIndex(int index) = 0;
  // Runs the cue as GO would, with its own delay. Returns at once.
  virtual void executeWithDelay(const std::string& cueId, ExecuteWithDelayOptions options = {}) = 0;
  // The next cue starts when the looping cue's playback completes. Returns at once.
  virtual void armLoopExit(const std::string& loopingCueId, const std::string& nextCueId) = 0;

  // --- Progress bars ---
  virtual void startCueProgress(const SimpleCue& cue) = 0;
  virtual void clearCueProgress(const std::string& cueId) = 0;
  virtual void clearAllCueProgress() = 0;

  // --- Stopping and resetting ---
  // Stops one sound (guardian plays, mirror, pending loop exit, player with the fade); errors
  // are swallowed. Handlers start it without waiting.
  virtual Task<void> stopCue(std::string cueId, double fadeSeconds) = 0;
  // Cancels the lamp scene, loop exits, delayed-start, countdown and flash timers, pending
  // physical statuses, and advances the delay epoch.
  virtual void resetExecutionState() = 0;
  // Ids of the audio cues that count as playing (state holder, plus the companion's while it
  // is alive), each once, in a stable order.
  virtual std::vector<std::string> activeAudioCueIds() const = 0;
  // Moves the master volume (and the mirror's) to target over seconds; 0 or less at once.
  virtual void fadeMasterVolume(double target, double seconds) = 0;
  virtual void refresh() = 0;
};

}  // namespace corvane
