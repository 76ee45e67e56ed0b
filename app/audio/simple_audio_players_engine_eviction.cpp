// The player cap: least-useful eviction before a new player, and emergency eviction under
// memory pressure. Neither ever touches a playing or paused player.
#include <algorithm>
#include <cmath>

#include "app/audio/audio_debug.h"
#include "app/audio/simple_audio_players_engine.h"

namespace corvane {

// Lets idle players go, one at a time, either to make room for a new one or to shed load under
// memory pressure. Both routes take the registry's ranking first, then players it has no state
// for. Each release is awaited, so playback states can change in between; that is why this test is
// repeated right before a victim is taken. An id without a player is not evictable.
bool SimpleAudioPlayersEngine::evictable(const std::string& id) const {
  PlayerRef p = playerOf(id);
  if (!p) return false;
  const PlayerState state = p->platform->state();
  return state != PlayerState::playing && state != PlayerState::paused;
}

std::optional<std::string> SimpleAudioPlayersEngine::oldestUnregisteredCandidate() const {
  std::optional<std::string> victim;
  Millis oldest = 0;
  for (const auto& [id, used] : _lastUsed) {
    if (!evictable(id) || _memory.states().contains(id) || _memory.isProtected(id)) continue;
    if (!victim || used < oldest) {
      victim = id;
      oldest = used;
    }
  }
  return victim;
}

Task<void> SimpleAudioPlayersEngine::evictLeastRecentlyUsed() {
  // With a maximum of 10, aggressive cleanup gives ceil(7.5) = 8; the loop stops at 7 players, so
  // the new one becomes the eighth.
  const int target =
      _aggressiveCleanup ? static_cast<int>(std::ceil(static_cast<double>(_maxPlayers) * 0.75)) : _maxPlayers;
  const AliveToken alive = lifetime();
  while (static_cast<int>(_players.size()) >= target) {
    std::optional<std::string> victim;
    for (const auto& id : _memory.rankEvictionCandidates()) {
      if (evictable(id)) {
        victim = id;
        break;
      }
    }
    if (!victim) victim = oldestUnregisteredCandidate();
    if (!victim) break;  // nothing may go: hold more players rather than cut a sound
    if (audioDebugEnabled()) audioDebug("🔊 [LRU Evict] " + *victim + " (cap=" + std::to_string(_maxPlayers) + ")");
    co_await release(*victim);
    // The engine may be gone after the await, and the loop condition reads its members.
    if (!alive) co_return;
  }
}

Task<void> SimpleAudioPlayersEngine::handleMemoryPressure(int /*level*/) {
  const int before = static_cast<int>(_players.size());
  std::vector<std::string> candidates;
  for (const auto& id : _memory.rankEvictionCandidates())
    if (evictable(id)) candidates.push_back(id);
  for (const auto& id : _players.keys()) {
    if (std::find(candidates.begin(), candidates.end(), id) != candidates.end()) continue;
    if (evictable(id) && !_memory.states().contains(id) && !_memory.isProtected(id)) candidates.push_back(id);
  }
  int evicted = 0;
  const AliveToken alive = lifetime();
  for (const auto& id : candidates) {
    // Counted from the players held on entry: with 8, at most 5 go; with 3 or fewer, none.
    if (evicted >= before - 3) break;
    if (!evictable(id)) continue;  // started or released while an earlier one was let go
    _memory.unregister(id);
    co_await release(id);
    if (!alive) co_return;
    ++evicted;
  }
  if (evicted > 0 && audioDebugEnabled())
    audioDebug("⚠️ [MemPressure] Evictados " + std::to_string(evicted) + " players — restam " +
               std::to_string(_players.size()));
}

}  // namespace corvane
