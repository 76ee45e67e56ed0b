#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/loop.h"

namespace corvane {

// The home screen's GO/STOP bookkeeping. An immutable value compared field by field.
//
// The two instants are the loop's monotonic clock (Loop::now()), never the wall clock: they
// gate GO and STOP, and a wall-clock step back (a time sync during a show) must neither hold
// up a GO nor swallow a STOP.
class HomeState {
 public:
  // Fields not given keep their value. lastGoActionAt: absent keeps it, a given
  // std::nullopt clears it.
  struct Changes {
    std::optional<bool> goLogicRunning{};
    std::optional<bool> isPauseCellActive{};
    std::optional<std::vector<std::string>> pausedTargetIds{};
    std::optional<std::int64_t> delayEpoch{};
    std::optional<std::optional<Millis>> lastGoActionAt{};
    std::optional<Millis> lastStopAllTimestamp{};
  };

  HomeState() = default;

  // A GO is being executed (guards against re-entry).
  bool goLogicRunning() const { return _goLogicRunning; }
  // A pause cell has paused sounds and waits for the next GO.
  bool isPauseCellActive() const { return _isPauseCellActive; }
  // The audio cues the active pause cell paused.
  const std::vector<std::string>& pausedTargetIds() const { return _pausedTargetIds; }
  // Generation of delayed cue starts; a start scheduled under an older value must not fire.
  std::int64_t delayEpoch() const { return _delayEpoch; }
  // Monotonic time of the last accepted GO; none before the first.
  const std::optional<Millis>& lastGoActionAt() const { return _lastGoActionAt; }
  // Monotonic time of the last accepted stop-all; none before the first, which therefore
  // always passes.
  const std::optional<Millis>& lastStopAllTimestamp() const { return _lastStopAllTimestamp; }

  HomeState copyWith(Changes changes) const;

  friend bool operator==(const HomeState&, const HomeState&) = default;

 private:
  bool _goLogicRunning = false;
  bool _isPauseCellActive = false;
  std::vector<std::string> _pausedTargetIds;
  std::int64_t _delayEpoch = 0;
  std::optional<Millis> _lastGoActionAt;
  std::optional<Millis> _lastStopAllTimestamp;
};

}  // namespace corvane
