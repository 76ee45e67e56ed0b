// ShowManagerService: the two changes that save at once under the operation journal, the
// show move and the checked playlist reorder.
#include <algorithm>

#include "app/library/act_manager_service.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

Task<void> ShowManagerService::flushIfPending() {
  if (!_saveTimer.isActive()) co_return;
  Task<void> flushing = flush();
  co_await std::move(flushing);
}

Task<void> ShowManagerService::rollBackAfter(PlaylistCommit commit, ShowManagerSnapshot before) {
  restoreSnapshot(before);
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
}

Task<void> ShowManagerService::moveShow(std::string showId, int newIndex) {
  // A change still waiting for its save is written first: the journal then holds it, and a
  // rollback of the move cannot take it back.
  Task<void> pending = flushIfPending();
  co_await std::move(pending);
  const ShowManagerSnapshot before = snapshot();
  const auto at = find(showId);
  if (at == _shows.end()) co_return;
  const auto from = at - _shows.begin();

  ShowDataSafetyService safety(_storage, *_acts, ioForOperations());
  Task<PlaylistCommit> opening = safety.beginShowIndexCommit();
  PlaylistCommit commit = co_await std::move(opening);

  Show moved = _shows[static_cast<std::size_t>(from)];
  _shows.erase(_shows.begin() + from);
  const int to = std::clamp(newIndex, 0, static_cast<int>(_shows.size()));
  _shows.insert(_shows.begin() + to, std::move(moved));

  std::exception_ptr failure;
  try {
    Task<void> flushing = flush();
    co_await std::move(flushing);
    Task<void> committing = commit.commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    Task<void> undoing = rollBackAfter(commit, before);
    co_await std::move(undoing);
    std::rethrow_exception(failure);
  }
}

Task<void> ShowManagerService::reorderPlaylistsSafely(std::string showId, int oldIndex, int newIndex) {
  Task<void> pending = flushIfPending();
  co_await std::move(pending);
  const ShowManagerSnapshot before = snapshot();
  ShowDataSafetyService safety(_storage, *_acts, ioForOperations());
  Task<PlaylistCommit> opening = safety.beginShowIndexCommit();
  PlaylistCommit commit = co_await std::move(opening);

  std::exception_ptr failure;
  try {
    reorderPlaylists(showId, oldIndex, newIndex);
    _saveTimer.cancel();
    _saveTimer = {};
    // Both files must hold exactly what this save wrote: a change made on the loop while the
    // files were written is not what this check is about.
    Task<std::string> saving = saveText();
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
    Task<void> undoing = rollBackAfter(commit, before);
    co_await std::move(undoing);
    std::rethrow_exception(failure);
  }
}

}  // namespace corvane
