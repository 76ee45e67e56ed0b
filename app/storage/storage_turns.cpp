/*
 * Orders changes to stored objects by locking one AsyncMutex per key and gathering the guards in a
 * TurnHold. An operation calls take(), passes the hold to its steps, which can check it with
 * require(), and unlocks when the hold is released or destroyed. A queue is created when its key
 * is first taken, so the const queries report a key without one as free.
 */
#include "app/storage/storage_turns.h"

#include <algorithm>
#include <stdexcept>

namespace corvane {

bool TurnHold::holds(const TurnKey& key) const {
  return std::any_of(_held.begin(), _held.end(), [&](const auto& held) { return held.first == key; });
}

void TurnHold::release() {
  while (!_held.empty()) {
    // Moved out first: handing a turn on may resume nothing here (it is posted), but the
    // vector must not be touched by what the guard's release does.
    AsyncMutex::Guard guard = std::move(_held.back().second);
    _held.pop_back();
    guard.release();
  }
}

AsyncMutex& StorageTurns::queueOf(const TurnKey& key) {
  auto& queue = _queues[key];
  if (!queue) queue = std::make_unique<AsyncMutex>(_loop);
  return *queue;
}

Task<TurnHold> StorageTurns::take(std::vector<TurnKey> keys) {
  // unique() drops only neighbouring repeats, so the sort must come first. Journal is 2 and
  // playlist 3, so {playlist b, journal, playlist b} becomes {journal, playlist b}.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  TurnHold hold;
  for (const auto& key : keys) {
    Task<AsyncMutex::Guard> locking = queueOf(key).lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    hold._held.emplace_back(key, std::move(guard));
  }
  co_return std::move(hold);
}

bool StorageTurns::isHeld(const TurnKey& key) const {
  const auto it = _queues.find(key);
  return it != _queues.end() && it->second->isLocked();
}

std::size_t StorageTurns::waitingFor(const TurnKey& key) const {
  const auto it = _queues.find(key);
  return it == _queues.end() ? 0 : it->second->waitingCount();
}

void StorageTurns::require(const TurnHold& hold, const std::vector<TurnKey>& keys) {
  for (const auto& key : keys) {
    if (hold.holds(key)) continue;
    // Indexed by the numeric value of Kind, so the names must follow the enum's order. The last
    // one ends in a space because only playlists append an id.
    static const char* kNames[] = {"shows index", "playlists index", "journal", "playlist "};
    throw TurnNotHeldError(std::string("operation runs without the turn of the ") +
                           kNames[static_cast<int>(key.kind)] + key.id);
  }
}

}  // namespace corvane
