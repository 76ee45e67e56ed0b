#pragma once

#include <compare>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/async_mutex.h"
#include "base/task.h"

namespace corvane {

class Loop;

// One object of the data folder that changes are ordered on. The kinds stand in the order in
// which an operation takes their turns; playlists follow by id.
struct TurnKey {
  enum class Kind { showsIndex, playlistIndex, journal, playlist };
  Kind kind = Kind::playlist;
  std::string id;  // the playlist's id; empty for the others

  static TurnKey showsIndex() { return {Kind::showsIndex, {}}; }
  static TurnKey playlistIndex() { return {Kind::playlistIndex, {}}; }
  static TurnKey journal() { return {Kind::journal, {}}; }
  static TurnKey playlist(std::string id) { return {Kind::playlist, std::move(id)}; }

  friend auto operator<=>(const TurnKey&, const TurnKey&) = default;
  friend bool operator==(const TurnKey&, const TurnKey&) = default;
};

// The turns one operation holds, handed back together when it is destroyed or released.
// Move only. Loop thread only.
class TurnHold {
 public:
  TurnHold() = default;
  TurnHold(TurnHold&&) noexcept = default;
  TurnHold& operator=(TurnHold&&) noexcept = default;
  TurnHold(const TurnHold&) = delete;
  TurnHold& operator=(const TurnHold&) = delete;
  ~TurnHold() { release(); }

  bool holds(const TurnKey& key) const;
  bool holdsPlaylist(const std::string& id) const { return holds(TurnKey::playlist(id)); }
  bool empty() const { return _held.empty(); }
  // Hands the turns back, the last taken first.
  void release();

 private:
  friend class StorageTurns;
  std::vector<std::pair<TurnKey, AsyncMutex::Guard>> _held;
};

// Thrown when a step is asked to run on a hold that lacks a turn it needs: a fault of the
// caller, never a state of the data.
class TurnNotHeldError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The order of changes in the data folder: one first-come queue (AsyncMutex) per object, the
// shows index, the playlists index, the operation journal and each playlist. Every change of
// one of them runs in its turn. An operation of several steps takes the turns of everything it
// reads and writes in one call, before its first read, and keeps them until its last write or
// rollback: taken in one fixed order (the order of TurnKey), two operations never wait on
// each other. A step that already runs inside an operation's turns is handed its TurnHold and
// never asks again. Loop thread only.
class StorageTurns {
 public:
  explicit StorageTurns(Loop& loop) : _loop(loop) {}
  StorageTurns(const StorageTurns&) = delete;
  StorageTurns& operator=(const StorageTurns&) = delete;

  // Waits for the turn of every key (repeats are taken once) and hands them over together.
  Task<TurnHold> take(std::vector<TurnKey> keys);

  // Whether an operation holds the key's turn, and how many wait for it.
  bool isHeld(const TurnKey& key) const;
  std::size_t waitingFor(const TurnKey& key) const;
  // Throws TurnNotHeldError unless `hold` holds every key.
  static void require(const TurnHold& hold, const std::vector<TurnKey>& keys);

 private:
  AsyncMutex& queueOf(const TurnKey& key);

  Loop& _loop;
  // Kept for the whole run: a queue that went away would leave its waiters never resumed.
  std::map<TurnKey, std::unique_ptr<AsyncMutex>> _queues;
};

}  // namespace corvane
