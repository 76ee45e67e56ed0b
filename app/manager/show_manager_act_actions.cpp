// The acts of a show's only playlist: moves within the playlist and to another show, and the
// act menu's rename, duplicate, hide, delete and take-out. Changes of one list run on the
// playlist's queue; the changes of two playlists go through the journalled act move.

#include <filesystem>

#include "app/library/act_manager_service.h"
#include "app/manager/show_manager_screen_state.h"

namespace corvane {

namespace {

// Gives the position of the first act with this id, or -1. Callers keep ids across waits and turn
// them into positions only against the list they are about to change.
int indexOfAct(const std::vector<ActBlock>& acts, const std::string& id) {
  for (std::size_t i = 0; i < acts.size(); ++i) {
    if (acts[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// Leaves out loose blocks, so the result can serve both to compare two orders and to count the
// positions offered to the user.
std::vector<std::string> realActIds(const std::vector<ActBlock>& acts) {
  std::vector<std::string> ids;
  for (const auto& act : acts) {
    if (!act.isLoose()) ids.push_back(act.id);
  }
  return ids;
}

}  // namespace

// Resolves a position from the act menu against the cached acts. An unknown playlist or a position
// out of range gives nullopt silently; a loose block gives nullopt after showing the caller's
// notice. The act is returned as a copy, so callers can keep it across a dialog during which the
// cache may change.
std::optional<ActBlock> ShowManagerScreenState::cachedAct(const std::string& playlistId, int actIndex,
                                                          std::string looseNotice) {
  auto acts = _actsCache.find(playlistId);
  if (acts == _actsCache.end() || actIndex < 0 || actIndex >= static_cast<int>(acts->second.size()))
    return std::nullopt;
  const ActBlock& act = acts->second[static_cast<std::size_t>(actIndex)];
  if (act.isLoose()) {
    showNotice(std::move(looseNotice));
    return std::nullopt;
  }
  return act;
}

// Turns a change that works by position into one that is safe to queue. The act's position is
// worked out from the list the mutation receives when its turn comes, not from the one on screen
// when the user clicked. If the act has gone by then, the mutation returns nullopt, and callers
// show their success notice only when the result is true.
Task<bool> ShowManagerScreenState::queueActChange(std::string playlistId, std::string actId, ActChange change) {
  ActManagerService* manager = _deps.acts;
  // The lambda owns the id and the change and holds the manager by pointer, so it needs nothing
  // from this coroutine's parameters while it waits in the queue.
  auto mutation = [manager, id = std::move(actId),
                   change = std::move(change)](const std::vector<SimpleCue>& list) -> std::optional<std::vector<SimpleCue>> {
    const auto blocks = manager->splitIntoActs(list);
    const int at = indexOfAct(blocks, id);
    if (at < 0) return std::nullopt;
    return change(list, at);
  };
  Task<bool> queued = queueCueMutation(std::move(playlistId), std::move(mutation));
  co_return co_await std::move(queued);
}

// Puts the act before another one, or at the end when no other is named. The flag turns away a
// second move until this one has finished, including a move to another show. An exception is
// swallowed and counts as no change.
Task<void> ShowManagerScreenState::moveActWithinPlaylist(std::string playlistId, std::string actId,
                                                         std::optional<std::string> beforeActId) {
  if (_actMoveInProgress) co_return;
  _actMoveInProgress = true;
  ActManagerService* acts = _deps.acts;
  auto change = [acts, actId, beforeActId](const std::vector<SimpleCue>& cues) -> std::optional<std::vector<SimpleCue>> {
    const auto blocks = acts->splitIntoActs(cues);
    const int from = indexOfAct(blocks, actId);
    if (from < 0 || blocks[from].isLoose()) return std::nullopt;
    // One past the last block stands for the end. The target is counted in the list as it is
    // before the act is taken out: with A, B, C, moving A before C passes from 0 and to 2, and
    // moving it to the end passes to 3.
    int to = static_cast<int>(blocks.size());
    if (beforeActId) {
      to = indexOfAct(blocks, *beforeActId);
      if (to < 0) return std::nullopt;
    }
    // Moving A before B in A, B, C passes from 0 and to 1; if the order of ids comes out as A, B,
    // C again, the result is dropped by the comparison below.
    auto moved = acts->reorderAct(cues, from, to);
    // The act landing where it stands is no change: nothing is saved, no notice is shown.
    if (realActIds(acts->splitIntoActs(moved)) == realActIds(blocks)) return std::nullopt;
    return moved;
  };
  bool changed = false;
  try {
    Task<bool> queued = queueCueMutation(playlistId, std::move(change));
    changed = co_await std::move(queued);
  } catch (...) {
  }
  // Reached after success and failure alike because the handler above lets nothing through. A flag
  // left set would make later moves return at once.
  _actMoveInProgress = false;
  if (changed) showNotice(_texts->actsReordered());
}

// Asks for a position among the other acts and translates it into the act to land before. With A,
// B, C and B being moved, the others are A and C and three positions are offered: 0 is before A, 1
// is before C, where B already stands, and 2 is the end.
Task<void> ShowManagerScreenState::chooseActPosition(std::string playlistId, std::string actId) {
  auto cached = _actsCache.find(playlistId);
  if (cached == _actsCache.end() || !_prompts) co_return;
  std::vector<std::string> others;
  for (const auto& id : realActIds(cached->second)) {
    if (id != actId) others.push_back(id);
  }
  auto asking = _prompts->pickPosition(_texts->moveToPosition(), static_cast<int>(others.size()) + 1);
  std::optional<int> position = co_await std::move(asking);
  // The cached iterator is not used after the dialog; the ids gathered before it are enough, and
  // the move checks them again in the current list.
  if (!position || !_mounted) co_return;
  std::optional<std::string> before;
  // A position equal to the number of others leaves this empty, which the move reads as the end.
  if (*position < static_cast<int>(others.size())) before = others[static_cast<std::size_t>(*position)];
  Task<void> moving = moveActWithinPlaylist(playlistId, actId, before);
  co_await std::move(moving);
}

// Moves an act into a playlist of another show. The cache serves for the early refusals and the
// title; the position handed to the move is worked out afresh once the turns are held. Anything
// thrown on the way ends in one general error notice.
Task<void> ShowManagerScreenState::moveActToShow(std::string sourcePlaylistId, std::string sourceShowId,
                                                 std::string actId, std::string targetShowId) {
  if (targetShowId == sourceShowId || _actMoveInProgress) co_return;
  auto cached = _actsCache.find(sourcePlaylistId);
  if (cached == _actsCache.end()) co_return;
  const int found = indexOfAct(cached->second, actId);
  if (found < 0 || cached->second[static_cast<std::size_t>(found)].isLoose()) co_return;
  // Copied out now, because the cache entry may be replaced during the waits below while the title
  // is still needed for the notice.
  const std::string title = cached->second[static_cast<std::size_t>(found)].title;
  _actMoveInProgress = true;
  setBusy(_texts->moving(title));
  bool failed = false;
  try {
    auto target = findShow(targetShowId);
    if (!target || target->playlistIds().empty()) throw std::runtime_error("no target playlist");
    std::optional<std::string> targetPlaylist;
    // With a single playlist there is nothing to ask. With several the user chooses, and a
    // cancelled choice leaves the target empty, so the function ends without a change or a notice.
    if (target->playlistIds().size() == 1) {
      targetPlaylist = target->playlistIds().front();
    } else if (_mounted && _prompts) {
      std::vector<ShowManagerChoice> choices;
      for (const auto& id : target->playlistIds()) choices.push_back({id, nameOf(id, id), ""});
      auto asking = _prompts->pickChoice(_texts->moveActToPlaylist(), std::move(choices));
      targetPlaylist = co_await std::move(asking);
      // The page went away while the dialog was open. This return skips the common ending, so the
      // flag is reset here.
      if (targetPlaylist && !_mounted) {
        _actMoveInProgress = false;
        co_return;
      }
    }
    if (targetPlaylist) {
      // Both playlists from the first read to the commit: a change of either asked for
      // meanwhile waits for the move and then works on what it left.
      Task<ActionTurns> waiting = takeTurns(
          {TurnKey::journal(), TurnKey::playlist(sourcePlaylistId), TurnKey::playlist(*targetPlaylist)});
      const ActionTurns turns = co_await std::move(waiting);
      // The list may have changed while the dialog was open or the move waited: the act is
      // found again by its id in the list as the file holds it now.
      Task<std::optional<std::vector<SimpleCue>>> reading = loadCues(sourcePlaylistId);
      const std::optional<std::vector<SimpleCue>> source = co_await std::move(reading);
      const int index = source ? indexOfAct(_deps.acts->splitIntoActs(*source), actId) : -1;
      if (index < 0) throw std::runtime_error("act gone");
      // The turns already held go along with the call, so the move belongs to the same claim as
      // the read just above. What comes back is still open and takes effect through the commit.
      Task<PlaylistCommit> moving = _dataSafety.moveAct(index, *targetPlaylist, sourcePlaylistId, turns.get());
      PlaylistCommit commit = co_await std::move(moving);
      Task<void> committing = commit.commit();
      co_await std::move(committing);
      // Both lists have changed on disk, so what is cached of either is stale; it is dropped
      // before the redraw.
      invalidateCaches(sourcePlaylistId);
      invalidateCaches(*targetPlaylist);
      redraw();
      showNotice(_texts->actMovedTo(title, target->name()));
    }
  } catch (...) {
    failed = true;
  }
  if (failed) showNotice(_texts->errorMovingAct(_texts->operationCouldNotBe()), true);
  _actMoveInProgress = false;
  clearBusy(false);
}

// An act's name is the title of the cue that carries the act's id, so renaming changes one cue and
// leaves the act's other cues alone. Cancelling, an empty name or a closed page changes nothing.
Task<void> ShowManagerScreenState::renameAct(std::string playlistId, int actIndex) {
  if (!_cuesCache.count(playlistId)) co_return;
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCanEdit());
  if (!found) co_return;
  const ActBlock act = *found;
  if (!_prompts) co_return;
  ShowManagerPrompts::NameRequest request{_texts->renameAct(), _texts->actNameShowManager(), "", act.title,
                                          _texts->save(), true};
  auto asking = _prompts->askName(std::move(request));
  std::optional<std::string> title = co_await std::move(asking);
  if (!title || title->empty() || !_mounted) co_return;
  const std::string newTitle = *title;
  // Searches the cues directly instead of splitting the list into acts. If the cue has been
  // removed in the meantime, nullopt means no save and no notice.
  auto change = [id = act.id, newTitle](const std::vector<SimpleCue>& cues) -> std::optional<std::vector<SimpleCue>> {
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].id() != id) continue;
      auto out = cues;
      SimpleCue::Changes changes;
      changes.title = newTitle;
      out[i] = cues[i].copyWith(changes);
      return out;
    }
    return std::nullopt;
  };
  Task<bool> queued = queueCueMutation(playlistId, std::move(change));
  const bool ok = co_await std::move(queued);
  if (ok) showNotice(_texts->actRenamedTo(newTitle));
}

// Copies an act and places the copy directly behind it. The contents come from the cached list at
// the moment of the click, while the place is found later in the queued list, so a change made in
// between can shift the copy but does not alter it.
Task<void> ShowManagerScreenState::duplicateAct(std::string playlistId, int actIndex) {
  auto cues = _cuesCache.find(playlistId);
  if (cues == _cuesCache.end()) co_return;
  // Read before the check for a loose block, so an empty act ends here without a notice.
  const auto source = _deps.acts->actCues(cues->second, actIndex);
  if (source.empty()) co_return;
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCannotDuplicate());
  if (!found) co_return;
  const ActBlock act = *found;
  auto copies = _deps.acts->duplicateCues(source);
  if (!_mounted) co_return;
  // The copy has to open with a divider, or its cues would have no act of their own in the list.
  // When the copied cues lack one, a divider is put in front; a clock value of 1234 gives it the
  // id "act_dup_1234".
  if (!copies.empty() && copies.front().type() != CueType::actDivider) {
    const std::int64_t ms = _deps.io.clock ? _deps.io.clock->nextMillis() : _deps.loop->wallNow();
    copies.insert(copies.begin(), ActManagerService::makeDivider("act_dup_" + std::to_string(ms), _texts->actCopy()));
  }
  ActManagerService* manager = _deps.acts;
  auto change = [manager, copies](const std::vector<SimpleCue>& list, int at) {
    // An act found at 1 gets its copy at 2, and what stood at 2 moves behind it.
    return manager->insertActCues(list, copies, at + 1);
  };
  Task<bool> queued = queueActChange(playlistId, act.id, std::move(change));
  const bool ok = co_await std::move(queued);
  if (ok) showNotice(_texts->actDuplicated());
}

// Switches an act between hidden and shown, by the state the cache holds when the user clicks.
Task<void> ShowManagerScreenState::toggleActHidden(std::string playlistId, int actIndex) {
  if (!_cuesCache.count(playlistId)) co_return;
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCannotHide());
  if (!found) co_return;
  const ActBlock act = *found;
  ActManagerService* manager = _deps.acts;
  // The wanted state is fixed here and not flipped inside the queue, so two requests made from the
  // same cached state ask for the same result instead of cancelling each other.
  const bool hide = !act.hidden;
  auto change = [manager, hide](const std::vector<SimpleCue>& list, int at) {
    return manager->setActHidden(list, at, hide);
  };
  Task<bool> queued = queueActChange(playlistId, act.id, std::move(change));
  const bool ok = co_await std::move(queued);
  if (!ok) co_return;
  showNotice(hide ? _texts->actHiddenFromPlayback(act.title) : _texts->actReEnabled(act.title));
}

// Removes an act with its cues after a confirmation. The act is looked up by id once more in the
// queue, so an act that moved while the dialog was open is still the one removed.
Task<void> ShowManagerScreenState::deleteAct(std::string playlistId, int actIndex) {
  if (!_cuesCache.count(playlistId)) co_return;
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCanRemove());
  if (!found) co_return;
  const ActBlock act = *found;
  if (!_prompts) co_return;
  // The count shown comes from the cached range: start 4 and end 9 are announced as 5.
  auto asking = _prompts->confirm(_texts->removeAct(), _texts->removeActWithCells(act.title, act.end - act.start),
                                  _texts->remove(), ConfirmStyle::destructive);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !_mounted) co_return;
  ActManagerService* manager = _deps.acts;
  auto change = [manager](const std::vector<SimpleCue>& list, int at) { return manager->removeAct(list, at); };
  Task<bool> queued = queueActChange(playlistId, act.id, std::move(change));
  const bool ok = co_await std::move(queued);
  if (ok) showNotice(_texts->actRemoved(act.title));
}

// Lets the user pick another show and hands over to the move. The lack of any other show is
// reported first, before the act is even looked at.
Task<void> ShowManagerScreenState::chooseShowForAct(std::string playlistId, std::string owningShowId, int actIndex) {
  std::vector<ShowManagerChoice> targets = otherShowChoices(owningShowId);
  if (targets.empty()) {
    showNotice(_texts->createAnotherPlaylistFirst());
    co_return;
  }
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCannotMove());
  if (!found) co_return;
  const ActBlock act = *found;
  if (!_prompts) co_return;
  auto asking = _prompts->pickChoice(_texts->moveActToPlaylist(), std::move(targets));
  std::optional<std::string> target = co_await std::move(asking);
  if (!target || !_mounted) co_return;
  // The id is passed on instead of the position, because the list may have changed behind the
  // dialog; the move repeats its own checks.
  Task<void> moving = moveActToShow(playlistId, owningShowId, act.id, *target);
  co_await std::move(moving);
}

// Turns an act into a show of its own: an empty playlist is saved, the act is moved into it, the
// show and both indexes are written, and the move is committed last. A failure at any of these
// steps is undone below, in memory and on disk.
Task<void> ShowManagerScreenState::extractAct(std::string playlistId, int actIndex) {
  if (!_cuesCache.count(playlistId)) co_return;
  const std::optional<ActBlock> found = cachedAct(playlistId, actIndex, _texts->cellsWithoutActCannotBecome());
  if (!found) co_return;
  const ActBlock act = *found;
  if (!_prompts || _busy) co_return;
  auto asking = _prompts->confirm(_texts->extractAsNewShow(), _texts->createNewShowCalled(act.title),
                                  _texts->createShow(), ConfirmStyle::accent);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !_mounted) co_return;
  setBusy(_texts->creatingShow(act.title));
  // Chosen before waiting, so that the new playlist can be claimed together with everything else.
  const std::string newId = newPlaylistId();
  // All that the action touches is claimed in one request and kept until the function ends, so the
  // undoing of a failure runs under the same claim.
  Task<ActionTurns> waiting = takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(),
                                         TurnKey::playlist(playlistId), TurnKey::playlist(newId)});
  const ActionTurns turns = co_await std::move(waiting);
  OwnChanges own;
  std::optional<PlaylistCommit> commit;
  bool created = false;
  std::exception_ptr failure;
  try {
    // The empty list gives the move a target to write into. The mark set after it tells the
    // failure branch that there is a new playlist to clear away.
    Task<void> saving = saveCues(newId, {}, turns.get());
    co_await std::move(saving);
    created = true;
    // The act is found again by its id, in the list as the file holds it now: it may have
    // changed while the dialog was open or the action waited.
    Task<std::optional<std::vector<SimpleCue>>> reading = loadCues(playlistId);
    const std::optional<std::vector<SimpleCue>> source = co_await std::move(reading);
    const int index = source ? indexOfAct(_deps.acts->splitIntoActs(*source), act.id) : -1;
    if (index < 0) throw std::runtime_error("act gone");
    Task<PlaylistCommit> moving = _dataSafety.moveAct(index, newId, playlistId, turns.get());
    // Stored outside the try block, so the failure branch can roll back a move that was begun but
    // not committed.
    commit = co_await std::move(moving);
    // What these changes touched is collected in `own`, which is what the undo below works from.
    change(own, [&] {
      const Show show = _deps.shows->createShow(act.title);
      _deps.shows->addPlaylistToShow(show.id(), newId);
      _deps.shows->setActiveShow(show.id());
    });
    Task<void> flushing = _deps.shows->flush(turns.get());
    co_await std::move(flushing);
    change(own, [&] {
      _localPlaylists.set(newId, act.title);
      _currentActiveId = newId;
    });
    redraw();
    Task<void> index2 = persistPlaylistIndex(turns.get());
    co_await std::move(index2);
    // Committing comes after both indexes are saved: while the move is open, a failed save can
    // still send the act back to its old list.
    Task<void> committing = commit->commit();
    co_await std::move(committing);
    invalidateCaches(playlistId);
    invalidateCaches(newId);
    showNotice(_texts->actExtractedAsNew(act.title));
  } catch (...) {
    failure = std::current_exception();
  }
  // The repair stands outside the handler because C++ does not allow co_await inside a catch
  // block. Memory is restored first, then the act goes back to its old list, and after that the
  // new playlist is thrown out, so it is not discarded with the act still in it.
  if (failure) {
    undo(own);
    Task<void> rolling = rollBackOpenCommit(commit);
    co_await std::move(rolling);
    std::error_code ec;
    // The first save may have failed after making the folder, which leaves the mark unset; the
    // disk is therefore asked as well.
    if (created || std::filesystem::exists(std::filesystem::path(_config.playlistsDir) / newId, ec)) {
      // A failure to move the playlist to the trash is swallowed, so the indexes are still
      // restored and the user still gets the notice.
      try {
        Task<PlaylistTrashEntry> trashing =
            _dataSafety.moveToTrash(act.title, newId, {}, {}, PlaylistTrashOrigin::act, -1, std::nullopt,
                                    std::nullopt, turns.get());
        co_await std::move(trashing);
      } catch (...) {
      }
    }
    // Either index may already have been saved with the new show in it, so the restored state is
    // written out again.
    Task<void> rollback = persistRollback(turns.get());
    co_await std::move(rollback);
    showNotice(_texts->errorCreatingShow(_texts->operationCouldNotBe()), true);
  }
  clearBusy();
}

}  // namespace corvane
