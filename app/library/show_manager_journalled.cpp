// ShowManagerService: the two changes that save at once under the operation journal, the
// show move and the checked playlist reorder. Each runs in the shows index's turn from its
// first read to its last write or rollback, and a failure undoes only its own change.
#include <algorithm>

#include "app/library/act_manager_service.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

Task<void> ShowManagerService::flushIfPending(const TurnHold& held) {
  if (!_saveTimer.isActive()) co_return;
  Task<void> flushing = flush(&held);
  co_await std::move(flushing);
}

Task<void> ShowManagerService::rollBackAfter(PlaylistCommit commit, ShowEdits own, const TurnHold& held) {
  undo(own);
  std::exception_ptr failure;
  try {
    Task<void> rolling = commit.rollback();
    co_await std::move(rolling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The journal stays for the next load, which puts the index files back; until then a
    // save would be undone by it.
    const std::string reason = errorText(failure);
    logError("Rollback do índice de shows falhou: " + reason);
    setBlocked(reason);
    std::rethrow_exception(failure);
  }
  // The files are back as they were before the operation. Changes others made in memory
  // meanwhile were written by the operation's own save and taken back with it: they are
  // written again now, before the turn goes (and later, when the disk still refuses).
  std::optional<std::string> restored;
  const auto& files = commit.document().files;
  if (!files.empty()) restored = files.front().raw;
  if (restored && *restored == toIndexJson()) {
    _saveTimer.cancel();
    _saveTimer = {};
    co_return;
  }
  try {
    Task<void> saving = flush(&held);
    co_await std::move(saving);
  } catch (...) {
    scheduleSave();
  }
}

namespace {

std::vector<TurnKey> indexTurns() {
  return {TurnKey::showsIndex(), TurnKey::journal()};
}

}  // namespace

Task<void> ShowManagerService::moveShow(std::string showId, int newIndex) {
  Task<TurnHold> waiting = _storage.turns().take(indexTurns());
  TurnHold turn = co_await std::move(waiting);
  // A change still waiting for its save is written first: the journal then holds it, and a
  // rollback of the move cannot take it back.
  Task<void> pending = flushIfPending(turn);
  co_await std::move(pending);
  if (find(showId) == _shows.end()) co_return;

  ShowDataSafetyService safety(_storage, *_acts, ioForOperations());
  Task<PlaylistCommit> opening = safety.beginShowIndexCommit(&turn);
  PlaylistCommit commit = co_await std::move(opening);

  ShowEdits own;
  track(own, [&] {
    const auto at = find(showId);
    if (at == _shows.end()) return;
    const auto from = at - _shows.begin();
    Show moved = _shows[static_cast<std::size_t>(from)];
    _shows.erase(_shows.begin() + from);
    const int to = std::clamp(newIndex, 0, static_cast<int>(_shows.size()));
    _shows.insert(_shows.begin() + to, std::move(moved));
  });

  std::exception_ptr failure;
  try {
    Task<void> flushing = flush(&turn);
    co_await std::move(flushing);
    Task<void> committing = commit.commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Task<void> undoing = rollBackAfter(commit, std::move(own), turn);
    co_await std::move(undoing);
    std::rethrow_exception(failure);
  }
}

Task<void> ShowManagerService::reorderPlaylistsSafely(std::string showId, int oldIndex, int newIndex) {
  Task<TurnHold> waiting = _storage.turns().take(indexTurns());
  TurnHold turn = co_await std::move(waiting);
  Task<void> pending = flushIfPending(turn);
  co_await std::move(pending);
  ShowDataSafetyService safety(_storage, *_acts, ioForOperations());
  Task<PlaylistCommit> opening = safety.beginShowIndexCommit(&turn);
  PlaylistCommit commit = co_await std::move(opening);

  ShowEdits own;
  std::exception_ptr failure;
  try {
    track(own, [&] { reorderPlaylists(showId, oldIndex, newIndex); });
    _saveTimer.cancel();
    _saveTimer = {};
    // Both files must hold exactly what this save wrote: a change made on the loop while the
    // files were written is not what this check is about.
    Task<std::string> saving = saveText(&turn);
    const std::string expected = co_await std::move(saving);
    Task<LibraryLayout> resolving = _files.layout();
    const LibraryLayout layout = co_await std::move(resolving);
    Task<std::optional<std::string>> readingIndex = _files.read(layout.showsIndex());
    const std::optional<std::string> index = co_await std::move(readingIndex);
    Task<std::optional<std::string>> readingCopy = _files.read(layout.showsIndexLightCopy());
    const std::optional<std::string> copy = co_await std::move(readingCopy);
    if (index != expected || copy != expected) throw ShowLibraryStateError(kReorderCheckMessage);
    Task<void> committing = commit.commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Task<void> undoing = rollBackAfter(commit, std::move(own), turn);
    co_await std::move(undoing);
    std::rethrow_exception(failure);
  }
}

}  // namespace corvane
