// The actions on one playlist of a show with several: rename, duplicate, information, move
// to another show and delete.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/manager/show_manager_screen_state.h"
#include "app/storage/safe_paths.h"
#include "base/background.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

struct PlaylistStats {
  std::int64_t cues = 0;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

// Counts what it can; a failure keeps what was counted up to it.
PlaylistStats countPlaylist(const fs::path& folder) {
  PlaylistStats stats;
  try {
    // The error_code overloads answer false on a failure instead of throwing, so an absent
    // playlist.json skips the cue count and the media count still runs.
    std::error_code ec;
    const fs::path file = folder / "playlist.json";
    if (fs::is_regular_file(file, ec)) {
      std::ifstream in(file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto parsed = json::parse(text); parsed && parsed->is_array()) stats.cues = static_cast<std::int64_t>(parsed->size());
    }
    const fs::path media = folder / "media";
    if (fs::is_directory(media, ec)) {
      for (const auto& entry : fs::directory_iterator(media)) {
        if (!entry.is_regular_file()) continue;
        ++stats.files;
        stats.bytes += static_cast<std::int64_t>(entry.file_size());
      }
    }
  } catch (...) {
  }
  return stats;
}

std::string megabytes(std::int64_t bytes) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return std::string(buffer) + " MB";
}

}  // namespace

Task<void> ShowManagerScreenState::renamePlaylist(std::string playlistId) {
  if (!_prompts) co_return;
  ShowManagerPrompts::NameRequest request{_texts->rename(), _texts->rename(), "", nameOf(playlistId, playlistId),
                                          _texts->save(), false};
  // The name is asked for before a turn is taken, so an open dialog does not hold up other
  // actions.
  auto asking = _prompts->askName(std::move(request));
  std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty()) co_return;
  // Success writes the playlist index alone, but a failure goes through rollBackAndReport, which
  // flushes the shows too, so both turns are taken from the start.
  Task<ActionTurns> waiting = takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex()});
  const ActionTurns turns = co_await std::move(waiting);
  OwnChanges own;
  // C++ does not allow co_await inside a catch block, so the exception is kept here and the
  // rollback runs after the try.
  std::exception_ptr failure;
  try {
    change(own, [&] { _localPlaylists.set(playlistId, *name); });
    Task<void> index = persistPlaylistIndex(turns.get());
    co_await std::move(index);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    redraw();
    showNotice(_texts->renamedTo(*name));
    co_return;
  }
  // Memory is put back first, because rollBackAndReport writes whatever the names and shows are at
  // that moment.
  undo(own);
  Task<void> reporting = rollBackAndReport(turns.get());
  co_await std::move(reporting);
}

Task<void> ShowManagerScreenState::duplicatePlaylist(std::string playlistId) {
  if (_busy) co_return;
  // The loop's wall time is in milliseconds, so it is multiplied to match the clock's
  // microseconds: 5000 gives 5000000 and the id pl_copy_5000000_0.
  const std::int64_t stamp = _deps.io.clock ? _deps.io.clock->nextMicros() : _deps.loop->wallNow() * 1000;
  const std::string newId = "pl_copy_" + std::to_string(stamp) + "_0";
  // Raised before the first co_await: a second duplicate asked for while this one waits for its
  // turns meets _busy and ends at once.
  setBusy(_texts->duplicating());
  // The copy's name is read in the turns, after a rename of the playlist asked for before.
  Task<ActionTurns> waiting = takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(),
                                         TurnKey::playlist(playlistId), TurnKey::playlist(newId)});
  const ActionTurns turns = co_await std::move(waiting);
  const std::string newName = _texts->copy(nameOf(playlistId, "Playlist"));
  // The placing is handed over as a callback for duplicatePlaylists, so it captures the ids and
  // the name by value. The copy joins the show that has the source playlist, or the active show
  // when no show has it.
  auto place = [this, playlistId, newId, newName] {
    _localPlaylists.set(newId, newName);
    if (auto owner = _deps.shows->showOfPlaylist(playlistId)) {
      _deps.shows->addPlaylistToShow(owner->id(), newId);
    } else {
      _deps.shows->addPlaylistToActiveShow(newId);
    }
  };
  Task<void> copying = duplicatePlaylists({{playlistId, newId}}, {newId}, newName, std::move(place), &turns);
  co_await std::move(copying);
}

Task<void> ShowManagerScreenState::showPlaylistInfo(std::string playlistId) {
  if (!safe_paths::isSafeName(playlistId)) co_return;
  const fs::path folder = fs::path(_config.playlistsDir) / playlistId;
  auto counting = runInBackground(*_deps.loop, [folder] { return countPlaylist(folder); });
  const PlaylistStats stats = co_await std::move(counting);
  // The page may have closed during the count; closePage clears both _mounted and _prompts.
  if (!_mounted || !_prompts) co_return;
  std::vector<ShowManagerPrompts::InfoRow> rows{
      {"list", _texts->cues(), std::to_string(stats.cues)},
      {"music_note", _texts->audioFiles(), std::to_string(stats.files)},
      {"storage", _texts->size(), megabytes(stats.bytes)},
      {"folder", _texts->id(), playlistId},
  };
  auto showing = _prompts->showInfo(nameOf(playlistId, "Playlist"), std::move(rows));
  co_await std::move(showing);
}

Task<void> ShowManagerScreenState::movePlaylistToShow(std::string playlistId, std::string owningShowId) {
  std::vector<ShowManagerChoice> targets = otherShowChoices(owningShowId);
  if (targets.empty()) {
    showNotice(_texts->createAnotherPlaylistFirst());
    co_return;
  }
  if (!_prompts) co_return;
  auto asking = _prompts->pickChoice(_texts->moveToPlaylist(), std::move(targets));
  std::optional<std::string> targetId = co_await std::move(asking);
  if (!targetId) co_return;
  if (!findShow(*targetId)) co_return;
  // Whether the move empties the owning show is decided in the turns, on the shows as the
  // actions that went first left them. A show left without playlists gets a new empty one
  // under the same turns, so the id and the journal are taken with them whatever it comes to.
  const std::string newId = newPlaylistId();
  Task<ActionTurns> waiting = takeTurns(
      {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(), TurnKey::playlist(newId)});
  const ActionTurns turns = co_await std::move(waiting);
  // findShow returns copies, so target and before keep the state from before the move, while owner
  // below is read again after it.
  const auto target = findShow(*targetId);
  const auto before = findShow(owningShowId);
  const bool listed = before && std::find(before->playlistIds().begin(), before->playlistIds().end(), playlistId) !=
                                    before->playlistIds().end();
  if (!target || !listed) {
    // The target or the playlist's place went meanwhile: nothing to move.
    redraw();
    showNotice(_texts->operationCouldNotBe(), true);
    co_return;
  }
  OwnChanges own;
  std::optional<PlaylistCommit> commit;
  std::exception_ptr failure;
  try {
    change(own, [&] { _deps.shows->movePlaylistBetweenShows(owningShowId, playlistId, *targetId); });
    auto owner = findShow(owningShowId);
    // With playlists [A], moving A leaves none, so a new empty playlist is made and the show
    // becomes [newId]; with [A, B] it leaves [B] and this block is skipped.
    if (owner && owner->playlistIds().empty()) {
      // The commit is opened before the new playlist's file is written, so a failure from here on
      // finds it open and rollBackOpenCommit can act on it.
      Task<PlaylistCommit> opening = _dataSafety.beginPlaylistIndexCommit(newId, turns.get());
      commit = co_await std::move(opening);
      Task<void> saving = saveCues(newId, {}, turns.get());
      co_await std::move(saving);
      change(own, [&] {
        _localPlaylists.set(newId, owner->name());
        _deps.shows->setShowPlaylists(owningShowId, {newId});
        if (_currentActiveId == playlistId) _currentActiveId = newId;
      });
    }
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
    // Committed last, after the shows and the index are saved: a save that fails before this
    // leaves the commit open for the rollback.
    if (commit) {
      Task<void> committing = commit->commit();
      co_await std::move(committing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    redraw();
    showNotice(_texts->playlistMovedTo(target->name()));
    co_return;
  }
  // The order matters: the memory is undone, the open commit is rolled back, and then the restored
  // shows and names are written and the failure reported.
  undo(own);
  Task<void> rolling = rollBackOpenCommit(commit);
  co_await std::move(rolling);
  Task<void> reporting = rollBackAndReport(turns.get());
  co_await std::move(reporting);
}

Task<void> ShowManagerScreenState::deletePlaylist(std::string playlistId, std::string owningShowId) {
  if (_localPlaylists.size() <= 1) {
    showNotice(_texts->cannotDeleteOnlyPlaylist());
    co_return;
  }
  if (!_prompts) co_return;
  const std::string name = nameOf(playlistId, "Playlist");
  auto asking = _prompts->confirm(_texts->deletePlaylist(), _texts->deletePermanentlyAudioFiles(name),
                                  _texts->deleteManager(), ConfirmStyle::destructive);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;
  Task<ActionTurns> waiting =
      takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::playlist(playlistId)});
  const ActionTurns turns = co_await std::move(waiting);
  // What the delete decides on is read in its turns: an action that went first may have
  // deleted the other playlists or put this one in a second show meanwhile.
  if (_localPlaylists.size() <= 1) {
    showNotice(_texts->cannotDeleteOnlyPlaylist());
    co_return;
  }
  // One show may list the playlist, the one the delete was asked from; the id of another show
  // stops the delete before anything is touched. An empty listing passes.
  const auto listing = showsListing(playlistId);
  for (const auto& id : listing) {
    if (id != owningShowId) {
      showNotice("Playlist usada por outro show; exclusão cancelada.", true);
      co_return;
    }
  }
  OwnChanges own;
  std::optional<PlaylistTrashEntry> entry;
  std::exception_ptr failure;
  try {
    auto owner = _deps.shows->showOfPlaylist(playlistId);
    // Position and show name go into the trash entry: for [A, B, C], deleting B records 1. Without
    // an owner the position stays -1 and the show name stays unset.
    std::int64_t position = -1;
    std::optional<std::string> showName;
    if (owner) {
      const auto& ids = owner->playlistIds();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == playlistId) position = static_cast<std::int64_t>(i);
      }
      showName = owner->name();
    }
    // The playlist goes to the trash before the shows or names change. If that throws, entry and
    // own are still empty, and the undo has nothing to put back.
    Task<PlaylistTrashEntry> trashing =
        _dataSafety.moveToTrash(name, playlistId, listing, {owningShowId}, PlaylistTrashOrigin::act, position, showName,
                                std::nullopt, turns.get());
    entry = co_await std::move(trashing);
    // Removal from the shows, removal from the names and the change of the active id are one step
    // for undo. When the deleted playlist was active, the first remaining one takes over.
    change(own, [&] {
      _deps.shows->removePlaylistFromAllShows(playlistId);
      _localPlaylists.remove(playlistId);
      if (_currentActiveId == playlistId) {
        _currentActiveId = _localPlaylists.empty() ? "" : _localPlaylists.begin()->first;
      }
    });
    // The card goes at once, without waiting for the save; a failed save is handed to undoDelete
    // below.
    redraw();
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    showNotice(_texts->playlistDeleted());
    co_return;
  }
  std::vector<PlaylistTrashEntry> trashed;
  if (entry) trashed.push_back(std::move(*entry));
  Task<void> undoing = undoDelete(std::move(own), std::move(trashed), turns.hold());
  co_await std::move(undoing);
}

}  // namespace corvane
