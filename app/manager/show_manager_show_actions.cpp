// The actions on a whole show: create, rename, duplicate, move, reset, merge and delete.
// Each runs in the turns of the files it reads and writes, records its own changes as it
// makes them and undoes exactly those on a failure, so the shows index, the playlist index
// and the playlist folders never disagree and another action's change is never taken back.

#include <filesystem>
#include <stdexcept>

#include "app/manager/show_manager_screen_state.h"
#include "app/storage/corvane_storage_service.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Microseconds from the injected clock when there is one. The fallback scales the loop's wall time
// by 1000, so a reading of 5 gives 5000, and two calls within one tick of wallNow give the same
// number.
std::int64_t microsNow(const ShowManagerScreenDeps& deps) {
  return deps.io.clock ? deps.io.clock->nextMicros() : deps.loop->wallNow() * 1000;
}

// A playlist another show lists too is left in place when this show lets go of it.
bool listedElsewhere(const std::vector<std::string>& listing, const std::string& showId) {
  // An empty listing, or one naming just `showId`, gives false; {"a", "b"} asked for "a" gives
  // true because of "b".
  bool shared = false;
  for (const auto& other : listing) shared = shared || other != showId;
  return shared;
}

}  // namespace

// Makes a show with one empty playlist of the same name, makes both active and closes the page on
// them. A cancelled or empty name ends the action before any turn is taken.
Task<void> ShowManagerScreenState::createNewShow() {
  if (!_prompts) co_return;
  ShowManagerPrompts::NameRequest request{_texts->newShow(), _texts->showName(), _texts->eGStageShow(), "",
                                          _texts->create(), false};
  auto asking = _prompts->askName(std::move(request));
  std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty()) co_return;

  // The id is made ahead of the turns because the new playlist's own turn is part of the set asked
  // for.
  const std::string newId = newPlaylistId();
  Task<ActionTurns> waiting =
      takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::playlist(newId)});
  const ActionTurns turns = co_await std::move(waiting);
  OwnChanges own;
  std::exception_ptr failure;
  try {
    std::optional<Show> show;
    // Recorded apart from the change below, so that a failing save of the playlist still finds the
    // created show in `own` and undo takes it back.
    change(own, [&] { show = _deps.shows->createShow(*name); });
    // The empty playlist is on disk before the show lists it and before the indexes are written,
    // so no index names a playlist that has yet to be saved.
    Task<void> saving = saveCues(newId, {}, turns.get());
    co_await std::move(saving);
    change(own, [&] {
      _deps.shows->addPlaylistToShow(show->id(), newId);
      _deps.shows->setActiveShow(show->id());
      _localPlaylists.set(newId, *name);
      _currentActiveId = newId;
    });
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
  } catch (...) {
    // Kept for after the handler, since C++ allows no co_await inside a catch block and the way
    // back has to await. The other actions here do the same.
    failure = std::current_exception();
  }
  if (!failure) {
    if (_mounted) {
      // Drawn before closing, because nothing is published once the page is closed.
      redraw();
      closePage();
    }
    co_return;
  }
  // Memory goes back first: the indexes written further down are to show the state without this
  // show.
  undo(own);
  std::error_code ec;
  // With `ec` given, exists reports an error by returning false instead of throwing, so a folder
  // that cannot be looked up is left where it is and the rollback goes on.
  if (fs::exists(fs::path(_config.playlistsDir) / newId, ec)) {
    try {
      // The playlist folder may already be written when a later step fails. It goes to the trash
      // with no listing shows, as the undo has just taken its show away; an error here is
      // swallowed so that the indexes and the notice still follow.
      Task<PlaylistTrashEntry> trashing = _dataSafety.moveToTrash(*name, newId, {}, {}, PlaylistTrashOrigin::act, -1,
                                                                  std::nullopt, std::nullopt, turns.get());
      co_await std::move(trashing);
    } catch (...) {
    }
  }
  Task<void> rollback = persistRollback(turns.get());
  co_await std::move(rollback);
  showNotice(_texts->operationCouldNotBe(), true);
}

// Asks for the name without holding turns, so an open dialog blocks no other action. The show's
// name and that of its single playlist change in one recorded step and are undone together.
Task<void> ShowManagerScreenState::renameShow(std::string showId) {
  auto show = findShow(showId);
  if (!show || !_prompts) co_return;
  ShowManagerPrompts::NameRequest request{_texts->renameShowDialog(), _texts->showName(), "", show->name(),
                                          _texts->save(), false};
  auto asking = _prompts->askName(std::move(request));
  std::optional<std::string> name = co_await std::move(asking);
  if (!name || name->empty()) co_return;
  Task<ActionTurns> waiting = takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex()});
  const ActionTurns turns = co_await std::move(waiting);
  OwnChanges own;
  std::exception_ptr failure;
  try {
    change(own, [&] {
      _deps.shows->renameShow(showId, *name);
      // A show with one playlist shares its name with it. With two or more, the playlists keep
      // their own names.
      if (show->playlistIds().size() == 1) _localPlaylists.set(show->playlistIds().front(), *name);
    });
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    redraw();
    showNotice(_texts->showRenamedTo(*name));
    co_return;
  }
  // Has to come before rollBackAndReport, which counts on the changes being undone already when it
  // writes the indexes.
  undo(own);
  Task<void> reporting = rollBackAndReport(turns.get());
  co_await std::move(reporting);
}

// Settles the ids, names and turns of the copy, then leaves the files, the commit and the closing
// of the overlay to duplicatePlaylists.
Task<void> ShowManagerScreenState::duplicateShow(std::string showId) {
  if (_busy) co_return;
  if (!findShow(showId)) co_return;
  // One clock reading for the whole copy; which playlists it pairs with is read in the turns.
  const std::int64_t stamp = microsNow(_deps);
  // Gives the same id for the same index each time: with stamp 1700, index 0 is "pl_copy_1700_0"
  // and index 1 is "pl_copy_1700_1". The turns asked for and the copies made later therefore match
  // without a stored list.
  auto copyId = [stamp](std::size_t i) { return "pl_copy_" + std::to_string(stamp) + "_" + std::to_string(i); };
  // The overlay goes up before the first co_await, so the wait for the turns is already covered by
  // it.
  setBusy(_texts->duplicating());
  // The copies' turns for the show as it stands once its own are held: a change of its
  // playlists asked for before (a move into it, a delete) goes first, and the copy takes
  // what that change left.
  auto copies = [copyId](const Show& current) {
    std::vector<TurnKey> keys;
    for (std::size_t i = 0; i < current.playlistIds().size(); ++i) keys.push_back(TurnKey::playlist(copyId(i)));
    return keys;
  };
  // The source playlists are not among these keys because takeShowTurns adds them itself. The
  // journal is needed for the commit the copy runs in.
  Task<std::optional<ShowTurns>> waiting =
      takeShowTurns(showId, {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()}, copies);
  std::optional<ShowTurns> taken = co_await std::move(waiting);
  if (!taken) {
    // The show went while this action waited. duplicatePlaylists is not reached, so the overlay
    // has to come down here.
    clearBusy(false);
    co_return;
  }
  // The show as it stands now that its turns are held; the lookup at the top merely proved that it
  // existed.
  const Show show = taken->show;
  OrderedMap<std::string, std::string> idMap;
  std::vector<std::string> newIds;
  for (std::size_t i = 0; i < show.playlistIds().size(); ++i) {
    idMap.set(show.playlistIds()[i], copyId(i));
    newIds.push_back(copyId(i));
  }
  const std::string newName = _texts->copy(show.name());
  // Run by duplicatePlaylists once the folders are copied. It captures copies of the show and the
  // ids, so it does not depend on what happens to the locals passed along with it.
  auto place = [this, source = show, newName, idMap, newIds] {
    _deps.shows->duplicateShow(source, newName, newIds);
    for (const auto& [playlist, copy] : idMap) {
      // The copy of a lone playlist takes the new show's name, matching renameShow. Copies of
      // several keep the names of their sources, with the source show's name as the fallback.
      if (source.playlistIds().size() == 1) {
        _localPlaylists.set(copy, newName);
      } else {
        _localPlaylists.set(copy, nameOf(playlist, source.name()));
      }
    }
  };
  // The turns go over as a pointer into `taken`, which lives in this coroutine's frame; awaiting
  // the copy here keeps that pointer valid to its end.
  Task<void> copying = duplicatePlaylists(idMap, newIds, newName, std::move(place), &taken->turns);
  co_await std::move(copying);
}

// Copies folders first, then files the copies in memory, writes the indexes and commits. On a
// failure it goes back through memory, then the open commit, then the indexes.
Task<void> ShowManagerScreenState::duplicatePlaylists(OrderedMap<std::string, std::string> idMap,
                                                      std::vector<std::string> copies, std::string newName,
                                                      std::function<void()> place, const ActionTurns* held) {
  setBusy(_texts->duplicating());
  // The sources and the copies, both indexes and the journal, from the first read to the
  // commit: a change of a source asked for before goes first, one asked for after waits.
  std::optional<ActionTurns> own;
  if (!held) {
    std::vector<TurnKey> keys{TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()};
    for (const auto& [source, copy] : idMap) {
      keys.push_back(TurnKey::playlist(source));
      keys.push_back(TurnKey::playlist(copy));
    }
    Task<ActionTurns> waiting = takeTurns(std::move(keys));
    own = co_await std::move(waiting);
  }
  // Both cases end in one reference. Turns taken here sit in `own` in the coroutine's frame, so
  // they are held through the rollback as well.
  const ActionTurns& turns = held ? *held : *own;
  OwnChanges mine;
  std::optional<PlaylistCommit> commit;
  std::exception_ptr failure;
  try {
    Task<PlaylistCommit> copying = _dataSafety.copyPlaylists(std::move(idMap), turns.get());
    commit = co_await std::move(copying);
    // Comes after the copy has succeeded, so a failed copy leaves `mine` empty, and the failure
    // branch below relies on that.
    change(mine, place);
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
    // Comes after both indexes are written: up to here the commit is open and rollBackOpenCommit
    // can still take back folders and indexes together.
    Task<void> committing = commit->commit();
    co_await std::move(committing);
    for (const auto& id : copies) {
      Task<void> loading = loadActs(id);
      co_await std::move(loading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    undo(mine);
    Task<void> rolling = rollBackOpenCommit(commit);
    co_await std::move(rolling);
    // The rollback put both indexes back as they were before the copy: what others changed
    // meanwhile is written again.
    if (!mine.shows.empty() || !mine.names.empty()) {
      // Reached when `place` had recorded something. A failure before that point had not written
      // the indexes, so they need no second writing.
      Task<void> rollback = persistRollback(turns.get());
      co_await std::move(rollback);
    }
    showNotice(_texts->operationCouldNotBe(), true);
  } else {
    showNotice(_texts->duplicated(newName));
  }
  clearBusy(false);
}

Task<void> ShowManagerScreenState::reorderShow(std::string showId) {
  if (_busy || !_prompts) co_return;
  // The count is taken when the dialog opens and bounds the positions offered; the chosen one is
  // passed to moveShow unchanged.
  const int count = static_cast<int>(_deps.shows->shows().size());
  auto asking = _prompts->pickPosition(_texts->moveToPosition(), count);
  std::optional<int> position = co_await std::move(asking);
  if (!position || !_mounted) co_return;
  _busy = true;
  redraw();
  // The move takes the shows index's turn itself; queued behind another action, it keeps the
  // overlay up until it ends.
  const std::shared_ptr<void> claim = claimBusyIfQueued({TurnKey::showsIndex(), TurnKey::journal()});
  std::exception_ptr failure;
  try {
    Task<void> moving = _deps.shows->moveShow(showId, *position);
    co_await std::move(moving);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showNotice(_texts->operationCouldNotBe(), true);
  _busy = false;
  redraw();
}

// Empties the first playlist, lets go of the others and gives show and playlist the default name.
// For [a, b, c] with b listed by another show too, a is kept and emptied, b merely leaves this
// show's list, and c goes to the trash with position 2.
Task<void> ShowManagerScreenState::resetShow(std::string showId) {
  auto show = findShow(showId);
  if (!show || !_prompts) co_return;
  auto asking = _prompts->confirm(_texts->resetShowDialog(), _texts->clearAndGoBack(show->name()), _texts->reset(),
                                  ConfirmStyle::accent);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !_mounted) co_return;
  std::string freshId;  // the playlist a show without any is given, made once
  // takeShowTurns may ask again when the show changed during the wait. `freshId` is therefore made
  // once and reused, and a show that has playlists asks for no extra turn.
  auto fresh = [this, &freshId](const Show& current) -> std::vector<TurnKey> {
    if (!current.playlistIds().empty()) return {};
    if (freshId.empty()) freshId = newPlaylistId();
    return {TurnKey::playlist(freshId)};
  };
  Task<std::optional<ShowTurns>> waiting =
      takeShowTurns(showId, {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()}, fresh);
  std::optional<ShowTurns> taken = co_await std::move(waiting);
  if (!taken) co_return;
  show = taken->show;
  const ActionTurns& turns = taken->turns;
  const std::string keptId = show->playlistIds().empty() ? freshId : show->playlistIds().front();
  OwnChanges own;
  std::optional<PlaylistCommit> commit;
  std::exception_ptr failure;
  try {
    // Opened before the first change to files, so the trash moves, the emptied playlist and both
    // indexes can be rolled back as one.
    Task<PlaylistCommit> opening = _dataSafety.beginPlaylistIndexCommit(keptId, turns.get());
    commit = co_await std::move(opening);
    // Starts at 1 because index 0 is the kept playlist; for a show without playlists the loop does
    // not run.
    for (std::size_t i = 1; i < show->playlistIds().size(); ++i) {
      const std::string id = show->playlistIds()[i];
      const auto listing = showsListing(id);
      if (listedElsewhere(listing, showId)) continue;
      Task<PlaylistTrashEntry> trashing =
          _dataSafety.moveToTrash(nameOf(id, id), id, listing, {showId}, PlaylistTrashOrigin::act,
                                  static_cast<std::int64_t>(i), show->name(), commit, turns.get());
      co_await std::move(trashing);
      // The name goes after its folder has moved, so a move that fails leaves no change recorded
      // for it.
      change(own, [&] { _localPlaylists.remove(id); });
    }
    Task<void> saving = saveCues(keptId, {}, turns.get());
    co_await std::move(saving);
    change(own, [&] {
      _localPlaylists.set(keptId, _texts->show());
      _deps.shows->renameShow(showId, _texts->show());
      _deps.shows->setShowPlaylists(showId, {keptId});
      _deps.shows->setActiveShow(showId);
      _currentActiveId = keptId;
    });
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
    Task<void> committing = commit->commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // The cached cues and acts still hold what the playlist had before it was emptied.
    invalidateCaches(keptId);
    redraw();
    showNotice(_texts->showReset());
    co_return;
  }
  undo(own);
  Task<void> rolling = rollBackOpenCommit(commit);
  co_await std::move(rolling);
  if (!own.shows.empty() || !own.names.empty()) {
    Task<void> rollback = persistRollback(turns.get());
    co_await std::move(rollback);
  }
  redraw();
  showNotice(_texts->operationCouldNotBe(), true);
}

// Merges the show's playlists into the first one and trashes the rest, all inside one commit. The
// size is checked twice, before asking and again in the turns, since another action may have
// merged or deleted in between.
Task<void> ShowManagerScreenState::consolidateShow(std::string showId) {
  auto show = findShow(showId);
  if (!show || show->playlistIds().size() < 2 || !_prompts) co_return;
  const auto count = static_cast<std::int64_t>(show->playlistIds().size());
  auto asking = _prompts->confirm(_texts->showMigration(), _texts->doYouWantTo(count), _texts->yesMigrate(),
                                  ConfirmStyle::accent);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !_mounted) co_return;
  setBusy(_texts->migratingShow(show->name()));
  Task<std::optional<ShowTurns>> waiting =
      takeShowTurns(showId, {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()});
  std::optional<ShowTurns> taken = co_await std::move(waiting);
  // An action that went first left nothing to merge.
  if (!taken || taken->show.playlistIds().size() < 2) {
    clearBusy();
    co_return;
  }
  show = taken->show;
  const ActionTurns& turns = taken->turns;
  OwnChanges own;
  const std::string firstId = show->playlistIds().front();
  std::optional<PlaylistCommit> commit;
  std::exception_ptr failure;
  try {
    Task<PlaylistCommit> merging = _dataSafety.consolidateShow(show->playlistIds(), _localPlaylists, turns.get());
    commit = co_await std::move(merging);
    for (std::size_t i = 1; i < show->playlistIds().size(); ++i) {
      const std::string id = show->playlistIds()[i];
      // showsListing is read before the id is removed below, so the trash entry still gets the
      // shows that listed the playlist.
      Task<PlaylistTrashEntry> trashing =
          _dataSafety.moveToTrash(nameOf(id, id), id, showsListing(id), {showId}, PlaylistTrashOrigin::act,
                                  static_cast<std::int64_t>(i), show->name(), commit, turns.get());
      co_await std::move(trashing);
      // Unlike resetShow, playlists shared with other shows are not skipped. Their folder has gone
      // to the trash, so the id has to leave those shows too.
      change(own, [&] {
        _deps.shows->removePlaylistFromAllShows(id);
        _localPlaylists.remove(id);
      });
    }
    change(own, [&] { _deps.shows->setShowPlaylists(showId, {firstId}); });
    Task<void> persisting = flushShowsAndIndex(turns.get());
    co_await std::move(persisting);
    Task<void> committing = commit->commit();
    co_await std::move(committing);
    // Only the acts: the card reads the merged list again when it is drawn.
    _actsCache.erase(firstId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    undo(own);
    Task<void> rolling = rollBackOpenCommit(commit);
    co_await std::move(rolling);
    Task<void> rollback = persistRollback(turns.get());
    co_await std::move(rollback);
    showNotice(_texts->errorUnifying(_texts->operationCouldNotBe()), true);
  }
  clearBusy();
  if (!failure) {
    _cuesCache.erase(firstId);
    showNotice(_texts->playlistUnifiedSuccessfully(show->name()));
  }
}

// Trashes the playlists that no other show lists, then removes the show. It uses no journalled
// commit: the entries collected in `trashed` are what undoDelete restores from.
Task<void> ShowManagerScreenState::deleteShow(std::string showId) {
  auto show = findShow(showId);
  if (!show) co_return;
  if (_deps.shows->shows().size() < 2) {
    showNotice(_texts->cannotDeleteOnlyPlaylist());
    co_return;
  }
  if (!_prompts) co_return;
  auto asking = _prompts->confirm(_texts->deleteShowDialog(),
                                  _texts->deleteAndAllIts(show->name(), static_cast<std::int64_t>(show->playlistIds().size())),
                                  _texts->deleteManager(), ConfirmStyle::destructive);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed) co_return;
  Task<std::optional<ShowTurns>> waiting = takeShowTurns(showId, {TurnKey::showsIndex(), TurnKey::playlistIndex()});
  std::optional<ShowTurns> taken = co_await std::move(waiting);
  if (!taken) co_return;
  show = taken->show;
  const ActionTurns& turns = taken->turns;
  OwnChanges own;
  std::vector<PlaylistTrashEntry> trashed;
  std::exception_ptr failure;
  try {
    for (std::size_t i = 0; i < show->playlistIds().size(); ++i) {
      const std::string id = show->playlistIds()[i];
      const auto listing = showsListing(id);
      if (listedElsewhere(listing, showId)) continue;
      Task<PlaylistTrashEntry> trashing =
          _dataSafety.moveToTrash(nameOf(id, id), id, listing, {showId}, PlaylistTrashOrigin::show,
                                  static_cast<std::int64_t>(i), show->name(), std::nullopt, turns.get());
      // Added once the move has ended, so the list holds exactly the playlists that a failure has
      // to bring back.
      trashed.push_back(co_await std::move(trashing));
      change(own, [&] { _localPlaylists.remove(id); });
    }
    bool deleted = false;
    change(own, [&] {
      // The active show is read after the deletion, so the playlist to open comes from the shows
      // that remain; it is empty when there is no active show or that show has no playlists.
      deleted = _deps.shows->deleteShow(showId);
      const auto active = _deps.shows->activeShow();
      if (deleted) _currentActiveId = active && !active->playlistIds().empty() ? active->playlistIds().front() : "";
    });
    // The count checked before the dialog may be out of date by now, as another delete can go
    // first. Throwing sends the refusal down the same path as a failed write, which restores the
    // playlists trashed above.
    if (!deleted) throw std::runtime_error(_texts->cannotDeleteOnlyPlaylist());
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
  // `own` and `trashed` move into the undo, while the hold is passed by reference and stays valid
  // because `turns` outlives this await.
  Task<void> undoing = undoDelete(std::move(own), std::move(trashed), turns.hold());
  co_await std::move(undoing);
}

Task<void> ShowManagerScreenState::undoDelete(OwnChanges own, std::vector<PlaylistTrashEntry> trashed,
                                              const TurnHold& held) {
  undo(own);
  // Last trashed, first restored: with a and then c in the trash, c comes back before a.
  for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
    // A restore that fails ends the undo here; its error goes to the application's handler.
    Task<void> restoring = _dataSafety.restoreFromTrash(*it, &held);
    co_await std::move(restoring);
  }
  // Written after the restores, so the indexes name the playlists again once their folders are
  // back.
  Task<void> rollback = persistRollback(&held);
  co_await std::move(rollback);
  redraw();
  showNotice(_texts->errorDeleting(_texts->operationCouldNotBe()), true);
}

}  // namespace corvane
