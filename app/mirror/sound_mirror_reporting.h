#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/engine_event.h"
#include "app/audio/engine_event_stream.h"
#include "base/loop.h"
#include "base/state_holder.h"

namespace corvane {

// What the home screen's periodic mirror work reaches; each hook may be empty.
struct SoundMirrorReportingHooks {
  // Show side: asks a live companion to say again which revisions it holds.
  std::function<void()> requestState;
  // Output side: whether this device is set up as a sound output (a client, connected or not).
  std::function<bool()> isSoundOutput;
  // The cells the audio-player state holder counts as sounding.
  std::function<std::vector<std::string>()> activeCueIds;
  // Sends one playback report of the cue, with the engine event and playback id when given.
  std::function<void(const std::string& cueId, std::optional<EngineEventType> event,
                     std::optional<std::int64_t> playbackId)>
      report;
};

// The sound mirror's periodic work on the home screen: every 250 ms the show side asks its
// companion for its state (at most once per 15 s) and a sound-output device reports where
// each sounding cell is; every engine event but "preloaded" of a sound-output device goes
// back to the show computer at once. Runs from construction until detach(). Loop thread only.
class SoundMirrorReporting {
 public:
  static constexpr Millis kTickMs = 250;
  static constexpr Millis kStateRequestIntervalMs = 15'000;

  // `events`: the engine's event stream, or null where there is no engine to follow.
  SoundMirrorReporting(Loop& loop, EngineEventStream* events, SoundMirrorReportingHooks hooks);
  ~SoundMirrorReporting();
  SoundMirrorReporting(const SoundMirrorReporting&) = delete;
  SoundMirrorReporting& operator=(const SoundMirrorReporting&) = delete;

  // Cancels the timer and the engine subscription and drops the hooks; nothing runs afterwards.
  void detach();
  bool attached() const { return _attached; }
  std::optional<Millis> lastCompanionStateRequest() const { return _lastCompanionStateRequest; }

 private:
  void tick();
  void onEngineEvent(const EngineEvent& event);
  bool isSoundOutput() const { return _hooks.isSoundOutput && _hooks.isSoundOutput(); }

  Loop& _loop;
  SoundMirrorReportingHooks _hooks;
  Timer _mirrorReportTimer;
  Subscription _mirrorEngineSubscription;
  std::optional<Millis> _lastCompanionStateRequest;
  bool _attached = true;
};

}  // namespace corvane
