// ShowManagerService: the library in memory and every change to it, the debounced save, and
// the status the show manager screen shows.
#include "app/library/show_manager_service.h"

#include <algorithm>
#include <unordered_set>

#include "app/foundation/debug_print.h"
#include "app/foundation/event_logger.h"
#include "app/library/act_manager_service.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "base/main_loop.h"

namespace corvane {

namespace {

void requireName(const std::string& name) {
  // The strict reader refuses a show without a name: saving one would lose the whole index
  // at the next start.
  if (name.empty()) throw ShowLibraryStateError("O nome do show não pode ficar vazio.");
}

// Throws at the first empty or repeated id: {"a", "b", "a"} fails on the third entry and names it.
// Callers run this before they touch `_shows`, so a refused change leaves the library as it was.
void requirePlaylistIds(const std::vector<std::string>& ids) {
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    if (id.empty()) throw ShowLibraryStateError("ID de playlist vazio.");
    if (!seen.insert(id).second) throw ShowLibraryStateError("Playlist repetida no show: " + id);
  }
}

void requirePlaylistId(const std::string& id) {
  if (id.empty()) throw ShowLibraryStateError("ID de playlist vazio.");
}

// A linear scan of the show's list. addPlaylistToShow and insertPlaylistAt rely on it to keep an
// id from being listed twice in one show.
bool lists(const Show& show, const std::string& playlistId) {
  const auto& ids = show.playlistIds();
  return std::find(ids.begin(), ids.end(), playlistId) != ids.end();
}

}  // namespace

// The using declaration makes `publish` callable by the service, while status() hands out only a
// const reference to the base, so readers can watch the status but not set it.
class ShowManagerService::StatusHolder final : public StateHolder<ShowLibraryStatus> {
 public:
  StatusHolder() : StateHolder<ShowLibraryStatus>(ShowLibraryStatus{}) {}
  using StateHolder<ShowLibraryStatus>::publish;
};

// Made once, at the first call, and never deleted: the destructor does not run for this instance
// at process exit.
ShowManagerService& ShowManagerService::instance() {
  static auto* shared = new ShowManagerService(mainLoop(), CorvaneStorageService::instance());
  return *shared;
}

// Members are initialised in the order the header declares them, and several read earlier ones:
// `_files` and `_ownClock` need `_io`, `_ownActs` needs `_clock` and `_files`. Reordering the
// fields would make these read uninitialised members. A clock or act manager is made here only
// when the caller gave none.
ShowManagerService::ShowManagerService(Loop& loop, CorvaneStorageService& storage, SaveRecorder* recorder, LibraryIo io,
                                       ActManagerService* acts)
    : _loop(loop),
      _storage(storage),
      _io([&] {
        // A recorder already set in `io` wins; the separate parameter only fills the gap.
        if (!io.recorder) io.recorder = recorder;
        return io;
      }()),
      _files(storage, _io),
      _ownClock(_io.clock ? nullptr : std::make_unique<StampClock>(loop)),
      _clock(_io.clock ? _io.clock : _ownClock.get()),
      _ownActs(acts ? nullptr : std::make_unique<ActManagerService>(loop, _clock, &_files.fileSystem())),
      _acts(acts ? acts : _ownActs.get()),
      _status(std::make_unique<StatusHolder>()),
      _alive(std::make_shared<bool>(true)) {}

// A save started by the timer may still be suspended when the service goes. It holds its own
// reference to the flag, so it can read false here after the members are gone.
ShowManagerService::~ShowManagerService() {
  *_alive = false;
  // The timer's callback captures `this`, so it must not fire after destruction.
  _saveTimer.cancel();
}

const StateHolder<ShowLibraryStatus>& ShowManagerService::status() const {
  return *_status;
}

// `_io.clock` stays null when the service made its own clock. Filling it in gives journalled
// operations the same clock that stamps the shows.
LibraryIo ShowManagerService::ioForOperations() const {
  LibraryIo io = _io;
  io.clock = _clock;
  return io;
}

// A reason sets both blocked fields, nullopt clears both. Starting from a copy of the current
// state keeps `lastSaveError` as it was.
void ShowManagerService::setBlocked(std::optional<std::string> reason) {
  ShowLibraryStatus next = _status->state();
  next.blockedMessage = reason ? std::optional<std::string>(kSaveBlockedMessage) : std::nullopt;
  next.blockedReason = std::move(reason);
  _status->publish(std::move(next));
}

void ShowManagerService::setLastSaveError(std::optional<std::string> error) {
  ShowLibraryStatus next = _status->state();
  next.lastSaveError = std::move(error);
  _status->publish(std::move(next));
}

void ShowManagerService::logError(const std::string& message) const {
  EventLogger& log = _io.log ? *_io.log : EventLogger::instance();
  log.error("SHOWS", message);
}

// Answers a copy. When no show has the active id, the first show is answered but `_activeShowId`
// itself is not corrected.
std::optional<Show> ShowManagerService::activeShow() const {
  for (const auto& show : _shows) {
    if (show.id() == _activeShowId) return show;
  }
  if (_shows.empty()) return std::nullopt;
  return _shows.front();
}

// If more than one show lists the playlist, the first in library order wins.
std::optional<Show> ShowManagerService::showOfPlaylist(const std::string& playlistId) const {
  for (const auto& show : _shows) {
    if (lists(show, playlistId)) return show;
  }
  return std::nullopt;
}

// Answers end() for an unknown id, which callers test before use. The iterator points into
// `_shows`, so adding or erasing a show can invalidate it.
std::vector<Show>::iterator ShowManagerService::find(const std::string& showId) {
  return std::find_if(_shows.begin(), _shows.end(), [&](const Show& s) { return s.id() == showId; });
}

void ShowManagerService::replace(std::vector<Show>::iterator at, Show show) {
  *at = std::move(show);
}

// Counts the stamp up until the id is free: with "show_100" and "show_101" taken, stamp 100 gives
// "show_102".
std::string ShowManagerService::uniqueShowId(const std::string& prefix, std::int64_t stamp) const {
  // Stamps of one clock never repeat; a show loaded from an index written by a clock that ran
  // ahead could still hold the same id.
  for (;;) {
    std::string id = prefix + std::to_string(stamp);
    if (std::none_of(_shows.begin(), _shows.end(), [&](const Show& s) { return s.id() == id; })) return id;
    ++stamp;
  }
}

void ShowManagerService::setActiveShow(const std::string& showId) {
  if (find(showId) == _shows.end()) return;
  _activeShowId = showId;
  scheduleSave();
}

// The name is checked before anything is added. The new show goes last and does not become the
// active one.
Show ShowManagerService::createShow(const std::string& name) {
  requireName(name);
  Show show(uniqueShowId("show_", _clock->nextMillis()), name, {}, _clock->localNow());
  _shows.push_back(show);
  scheduleSave();
  return show;
}

std::string ShowManagerService::importShow(const Json& showJson, const OrderedMap<std::string, std::string>& idMap) {
  auto read = Show::fromJson(showJson);
  if (!read) throw ShowLibraryFormatError("Show importado ilegível: " + read.failure().message);
  const Show& source = read.value();
  requireName(source.name());
  std::vector<std::string> ids;
  for (const auto& id : source.playlistIds()) {
    const std::string* mapped = idMap.find(id);
    // An id without a map entry is kept unchanged.
    ids.push_back(mapped ? *mapped : id);
  }
  // Checked after the mapping, because the mapping itself can create a repeat: with x and y both
  // mapped to p, the list {x, y} becomes {p, p} and is refused.
  requirePlaylistIds(ids);
  std::string id = uniqueShowId("show_imported_", _clock->nextMillis());
  _shows.push_back(source.copyWith({.id = id, .playlistIds = std::move(ids)}));
  scheduleSave();
  return id;
}

Show ShowManagerService::duplicateShow(const Show& source, const std::string& name,
                                       const std::vector<std::string>& playlistIds) {
  requireName(name);
  requirePlaylistIds(playlistIds);
  Show copy = source.copyWith({.createdAt = _clock->localNow(),
                               .id = uniqueShowId("show_copy_", _clock->nextMicros()),
                               .name = name,
                               .playlistIds = playlistIds});
  // The copy goes right after its source, or last when the source is no longer in the library. For
  // a source in last place `at + 1` is end(), which insert accepts.
  auto at = find(source.id());
  if (at == _shows.end()) {
    _shows.push_back(copy);
  } else {
    _shows.insert(at + 1, copy);
  }
  scheduleSave();
  return copy;
}

// An unknown id returns before the name is checked, so an empty name throws only for a show that
// exists.
void ShowManagerService::renameShow(const std::string& showId, const std::string& name) {
  auto at = find(showId);
  if (at == _shows.end()) return;
  requireName(name);
  replace(at, at->copyWith({.name = name}));
  scheduleSave();
}

bool ShowManagerService::deleteShow(const std::string& showId) {
  if (_shows.size() <= 1) return false;
  std::erase_if(_shows, [&](const Show& s) { return s.id() == showId; });
  // When the active show was the one deleted, the first remaining show takes over: deleting active
  // A from [A, B, C] activates B, deleting active C activates A.
  if (_activeShowId == showId) _activeShowId = _shows.empty() ? "" : _shows.front().id();
  scheduleSave();
  return true;
}

void ShowManagerService::addPlaylistToShow(const std::string& showId, const std::string& playlistId) {
  requirePlaylistId(playlistId);
  auto at = find(showId);
  if (at == _shows.end() || lists(*at, playlistId)) return;
  auto ids = at->playlistIds();
  ids.push_back(playlistId);
  replace(at, at->copyWith({.playlistIds = std::move(ids)}));
  scheduleSave();
}

// The id is checked before the default show is made, so a refused id leaves no empty show behind.
// The default show needs no save of its own: it lists nothing yet, so addPlaylistToShow always
// adds to it and schedules one.
void ShowManagerService::addPlaylistToActiveShow(const std::string& playlistId) {
  requirePlaylistId(playlistId);
  auto active = activeShow();
  if (!active) {
    _shows.emplace_back(kDefaultShowId, kDefaultShowName, std::vector<std::string>{}, _clock->localNow());
    _activeShowId = kDefaultShowId;
    active = _shows.back();
  }
  addPlaylistToShow(active->id(), playlistId);
}

void ShowManagerService::setShowPlaylists(const std::string& showId, const std::vector<std::string>& playlistIds) {
  auto at = find(showId);
  if (at == _shows.end()) return;
  requirePlaylistIds(playlistIds);
  replace(at, at->copyWith({.playlistIds = playlistIds}));
  scheduleSave();
}

// Removal comes first, so with the same show as source and target the playlist goes to the end:
// moving a in [a, b, c] gives [b, c, a]. Both steps share one debounced save.
void ShowManagerService::movePlaylistBetweenShows(const std::string& sourceShowId, const std::string& playlistId,
                                                  const std::string& targetShowId) {
  removePlaylistFromShow(sourceShowId, playlistId);
  addPlaylistToShow(targetShowId, playlistId);
}

void ShowManagerService::removePlaylistFromShow(const std::string& showId, const std::string& playlistId) {
  auto at = find(showId);
  if (at == _shows.end()) return;
  auto ids = at->playlistIds();
  if (auto it = std::find(ids.begin(), ids.end(), playlistId); it != ids.end()) ids.erase(it);
  replace(at, at->copyWith({.playlistIds = std::move(ids)}));
  scheduleSave();
}

// Each show is replaced in place, which keeps the iterator valid during the loop. One save covers
// all the shows changed, and none is scheduled when no show listed the playlist.
void ShowManagerService::removePlaylistFromAllShows(const std::string& playlistId) {
  bool changed = false;
  for (auto at = _shows.begin(); at != _shows.end(); ++at) {
    auto ids = at->playlistIds();
    auto it = std::find(ids.begin(), ids.end(), playlistId);
    if (it == ids.end()) continue;
    ids.erase(it);
    replace(at, at->copyWith({.playlistIds = std::move(ids)}));
    changed = true;
  }
  if (changed) scheduleSave();
}

void ShowManagerService::reorderPlaylists(const std::string& showId, int oldIndex, int newIndex) {
  auto at = find(showId);
  if (at == _shows.end()) return;
  auto ids = at->playlistIds();
  const int n = static_cast<int>(ids.size());
  // Also catches an empty list, so below n is at least 1 and the clamp's upper bound n - 1 is
  // never negative.
  if (oldIndex < 0 || oldIndex >= n) return;
  // Taking the item out shifts later positions down by one, so a forward move subtracts 1. In [a,
  // b, c, d], moving 0 to 3 gives target 2 and [b, c, a, d]; moving 3 to 1 keeps target 1 and
  // gives [a, d, b, c].
  const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, n - 1);
  std::string moved = ids[static_cast<std::size_t>(oldIndex)];
  ids.erase(ids.begin() + oldIndex);
  ids.insert(ids.begin() + target, std::move(moved));
  replace(at, at->copyWith({.playlistIds = std::move(ids)}));
  scheduleSave();
}

// A show that already lists the playlist keeps it at its present position. This method does not
// check for an empty id; attachRestoredPlaylist does so before calling it.
void ShowManagerService::insertPlaylistAt(const std::string& showId, const std::string& playlistId,
                                          std::int64_t position) {
  auto at = find(showId);
  if (at == _shows.end() || lists(*at, playlistId)) return;
  auto ids = at->playlistIds();
  const auto size = static_cast<std::int64_t>(ids.size());
  // A negative position means the end, and one past the end is brought back to it. With three
  // playlists, -1 gives 3, 1 gives 1 and 9 gives 3.
  const std::int64_t place = position < 0 ? size : std::clamp<std::int64_t>(position, 0, size);
  ids.insert(ids.begin() + place, playlistId);
  replace(at, at->copyWith({.playlistIds = std::move(ids)}));
  scheduleSave();
}

// Uses the show with the given id when it still exists. Otherwise it makes one: under the old id
// when `recreateShow` is set and an id was given, else under a new id. The playlist id is checked
// first, so a refusal makes no show.
std::string ShowManagerService::attachRestoredPlaylist(const std::string& playlistName,
                                                       const std::optional<std::string>& showId,
                                                       const std::optional<std::string>& showName, bool recreateShow,
                                                       const std::string& playlistId, std::int64_t position) {
  requirePlaylistId(playlistId);
  // A show is never made without a name: the playlist's, else the default one.
  const std::string fallbackName = playlistName.empty() ? std::string(kDefaultShowName) : playlistName;
  // An empty show id names no show: made again under it, it would make the index unreadable.
  const bool hasShowId = showId && !showId->empty();
  if (hasShowId && find(*showId) != _shows.end()) {
    insertPlaylistAt(*showId, playlistId, position);
    return *showId;
  }
  std::string chosen;
  // This branch names the new show after the playlist; `showName` counts only when the old id is
  // used again.
  if (!hasShowId || !recreateShow) {
    chosen = createShow(fallbackName).id();
  } else {
    chosen = *showId;
    const std::string name = showName && !showName->empty() ? *showName : fallbackName;
    _shows.emplace_back(chosen, name, std::vector<std::string>{}, _clock->localNow());
    scheduleSave();
  }
  insertPlaylistAt(chosen, playlistId, position);
  return chosen;
}

// Works on the show whose id is exactly `_activeShowId`, without activeShow's fall back to the
// first show, and does nothing when there is none.
void ShowManagerService::updateModuleRoster(std::int64_t moduleIndex, std::int64_t moduleTypeCode,
                                            std::int64_t controlId, std::optional<std::int64_t> previous) {
  auto at = find(_activeShowId);
  if (at == _shows.end()) return;
  const ModuleRoster& roster = at->moduleRoster();
  const ModuleNames& names = at->moduleNames();
  // A move counts only when the previous index differs and still holds a roster entry or a name;
  // otherwise there is nothing to carry over.
  const bool moved = previous && *previous != moduleIndex && (roster.contains(*previous) || names.contains(*previous));
  // Packs type and control into one number: type 3 with control 42 gives 3042. Pairs stay distinct
  // while control ids are within 0 to 999.
  const std::int64_t identity = controlId + 1000 * moduleTypeCode;
  // An unchanged entry returns without a save, unless a move still has to clear the previous
  // index.
  if (const auto* current = roster.find(moduleIndex); current && *current == identity && !moved) return;

  ModuleRoster nextRoster = roster.with(moduleIndex, identity);
  ModuleNames nextNames = names;
  if (moved) {
    nextRoster.remove(*previous);
    const std::string* oldName = names.find(*previous);
    std::optional<std::string> carried = oldName ? std::optional<std::string>(*oldName) : std::nullopt;
    nextNames.remove(*previous);
    // The name follows the module only when the new index has none. Moving from 2 to 5 always
    // clears 2, but a name already set at 5 stays.
    if (carried && !nextNames.contains(moduleIndex)) nextNames.set(moduleIndex, *carried);
  }
  replace(at, at->copyWith({.moduleNames = std::move(nextNames), .moduleRoster = std::move(nextRoster)}));
  scheduleSave();
}

// Cancels the timer first, so no save for the discarded changes remains waiting. Only memory is
// put back: nothing is written or scheduled here.
void ShowManagerService::restoreSnapshot(const ShowManagerSnapshot& snapshot) {
  _saveTimer.cancel();
  _saveTimer = {};
  _shows = snapshot.shows;
  _activeShowId = snapshot.activeShowId;
}

// Each call restarts the delay, so a burst ends in one save: changes at 0, 300 and 600 ms are
// written at 1100 ms.
void ShowManagerService::scheduleSave() {
  _saveTimer.cancel();
  _saveTimer = _loop.after(kSaveDelayMs, [this] {
    // Cleared before the save starts, so hasPendingSave tells only of a waiting save; a change
    // made while this one runs sets a fresh timer.
    _saveTimer = {};
    spawn(saveFromTimer());
  });
}

Task<void> ShowManagerService::saveFromTimer() {
  // Copied into the coroutine before the first suspension, since the service may be destroyed
  // while the save is awaited.
  std::shared_ptr<bool> alive = _alive;
  std::exception_ptr failure;
  try {
    Task<void> saving = save();
    co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is read before logError, which uses a member. The failure ends here because no caller
  // awaits this spawned task.
  if (!failure || !*alive) co_return;
  const std::string error = describeException(failure);
  if (debugPrintEnabled()) debugPrint("[ShowManager] Falha no save com debounce: " + error);
  // A change that never reached the disk is lost at the next start: it is logged and shown,
  // not only traced.
  logError("Falha no save com debounce: " + error);
}

// Cancelling the timer folds a waiting debounced save into this one instead of writing twice. A
// failure reaches the caller and sets no new timer; rollBackAfter, for one, schedules the retry
// itself.
Task<void> ShowManagerService::flush(const TurnHold* held) {
  _saveTimer.cancel();
  _saveTimer = {};
  Task<void> saving = save(held);
  co_await std::move(saving);
}


}  // namespace corvane
