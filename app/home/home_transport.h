#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "base/loop.h"
#include "app/state/home_cubit.h"

namespace corvane {

// A GO of the first cell of a playlist that was opened while a GO step still held the
// re-entry guard; it runs as soon as the guard is released, unless a STOP came meanwhile.
struct DeferredFirstCellGo {
  std::uint64_t stops = 0;  // HomeTransport::acceptedStops() when it was deferred
  std::string playlistId;
};

// The home screen's transport: where the next GO starts (the needle and the docked cell), the
// GO/STOP guards and the STOP epoch (the home state holder), the record of accepted STOPs, and
// the pause cells' state. It reads the cue list and never writes it; only the controller moves
// it, through the operations below. Loop thread only.
class HomeTransport {
 public:
  explicit HomeTransport(Loop& loop) : _guards(loop) {}
  HomeTransport(const HomeTransport&) = delete;
  HomeTransport& operator=(const HomeTransport&) = delete;

  // --- GO/STOP guards and the STOP epoch ---
  HomeCubit& guards() { return _guards; }
  const HomeState& state() const { return _guards.state(); }
  std::int64_t delayEpoch() const { return _guards.state().delayEpoch(); }

  // --- the needle: 1-based, 1 for an empty list ---
  int needle() const { return _needle; }
  void placeNeedle(int position) { _needle = position; }
  // The cell the docked player shows.
  const std::optional<std::string>& selectedCueId() const { return _selectedCueId; }
  void select(std::string cueId) { _selectedCueId = std::move(cueId); }

  // --- accepted STOPs and panics ---
  // Unlike the delay epoch, a playlist load does not move it, so a page turn can tell a STOP
  // from its own load.
  std::uint64_t acceptedStops() const { return _acceptedStops; }
  void recordAcceptedStop() { ++_acceptedStops; }

  // --- the first-cell GO of a playlist opened during a GO step ---
  void deferFirstCellGo(std::string playlistId) {
    _deferredFirstCellGo = DeferredFirstCellGo{_acceptedStops, std::move(playlistId)};
  }
  // The deferred GO, if any; it is deferred no more.
  std::optional<DeferredFirstCellGo> takeDeferredFirstCellGo() {
    std::optional<DeferredFirstCellGo> pending = std::move(_deferredFirstCellGo);
    _deferredFirstCellGo.reset();
    return pending;
  }

  // --- pause cells ---
  // A pause cell's resume is running: GO waits for it.
  bool resumingPauseCell() const { return _resumingPauseCell; }
  void setResumingPauseCell(bool on) { _resumingPauseCell = on; }
  // Sounds this computer's engine reported paused and not resumed, stopped or ended since:
  // a pause cell's resume touches only these.
  bool isLocallyPaused(const std::string& cueId) const { return _locallyPausedIds.contains(cueId); }
  void notePaused(const std::string& cueId) { _locallyPausedIds.insert(cueId); }
  void noteNotPaused(const std::string& cueId) { _locallyPausedIds.erase(cueId); }

 private:
  HomeCubit _guards;
  int _needle = 1;
  std::optional<std::string> _selectedCueId;
  std::uint64_t _acceptedStops = 0;
  std::optional<DeferredFirstCellGo> _deferredFirstCellGo;
  bool _resumingPauseCell = false;
  std::set<std::string> _locallyPausedIds;
};

}  // namespace corvane
