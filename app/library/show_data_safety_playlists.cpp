// ShowDataSafetyService: the journalled write of one playlist with its media, and on top of
// it the act move, the playlist copies, the show merge and the journal of an import.
#include <filesystem>
#include <regex>
#include <set>
#include <unordered_map>

#include "app/library/act_manager_service.h"
#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_library_errors.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Uses the path operator, so a name that is itself an absolute path would replace the folder
// instead of being added to it.
std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

// Moves every staged file whose name media lacks into media (a rename inside the playlist
// folder); the others stay behind and go with the staging folder.
void moveStagedIntoMedia(LibraryFileSystem& files, const std::string& folder) {
  const std::string staging = join(folder, ".staging");
  // Without a staging folder there is nothing to place, and the return comes before makeFolders so
  // that no empty media folder is created.
  if (files.kindOf(staging) != EntryKind::folder) return;
  const std::string media = join(folder, "media");
  file_steps::makeFolders(files, media);
  bool moved = false;
  for (const auto& entry : files.listFolder(staging)) {
    if (entry.kind != EntryKind::file) continue;
    const std::string to = join(media, entry.name);
    // A name that media already holds is never overwritten. writePlaylist uses the same test to
    // list the files it is about to create, so the two conditions must stay alike.
    if (files.kindOf(to) != EntryKind::missing) continue;
    files.rename(join(staging, entry.name), to, false);
    moved = true;
  }
  // One sync after the loop covers all the renames; when nothing moved, the folder is unchanged
  // and needs none.
  if (moved) files.syncFolder(media);
}

// The operations that add or merge playlists journal these four files together, so index changes
// made while their commit is still open are undone by the same rollback.
std::vector<std::string> indexFiles(const LibraryLayout& layout) {
  return {layout.showsIndex(), layout.playlistsIndex(), layout.showsIndexLightCopy(), layout.playlistsIndexLightCopy()};
}

}  // namespace

// Never returns normally: awaiting it always ends in an exception. Callers depend on this, because
// the code after the await uses values that exist only when the failed step succeeded.
Task<void> ShowDataSafetyService::failWithoutStaging(std::string playlistId, std::exception_ptr failure) {
  try {
    Task<void> clearing = clearStaging(std::move(playlistId));
    co_await std::move(clearing);
  } catch (...) {
    // What stays is removed at the next start.
  }
  // Thrown after the cleanup and outside its handler, so the caller sees the error that stopped
  // the operation and not a later one from clearing the folder.
  std::rethrow_exception(failure);
}

// Expects the media of `cues` to be in the playlist's staging folder already. The steps run in a
// fixed order: list what will be new, write the journal, move the media, save the cues, read them
// back. The commit comes back open, and the changes are final only once the caller commits it.
Task<PlaylistCommit> ShowDataSafetyService::writePlaylist(std::string playlistId, std::vector<SimpleCue> cues,
                                                          std::vector<std::string> additionalFiles,
                                                          std::optional<std::string> sourceFile,
                                                          std::optional<std::string> sourceRaw,
                                                          const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::journal(), TurnKey::playlist(playlistId)});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  // turnsFor returns a hold only when it took the turns itself. A null `own` therefore means that
  // the caller passed `held`, and the dereference is valid.
  const TurnHold& turns = own ? *own : *held;
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string folder = layout.playlistFolder(playlistId);
  const std::string cueFile = layout.playlistFile(playlistId);

  // Runs before the journal is written, because the journal has to name the new media files before
  // they exist. With a.mp3 and b.mp3 in staging and a.mp3 already in media, only media/b.mp3 is
  // listed, so a rollback leaves the older a.mp3 alone.
  std::function<std::vector<std::string>(LibraryFileSystem&)> listStaged = [folder](LibraryFileSystem& files) {
    std::vector<std::string> created;
    const std::string staging = join(folder, ".staging");
    const std::string media = join(folder, "media");
    for (const auto& entry : files.listFolder(staging)) {
      if (entry.kind != EntryKind::file) continue;
      const std::string to = join(media, entry.name);
      if (files.kindOf(to) == EntryKind::missing) created.push_back(to);
    }
    return created;
  };
  Task<std::vector<std::string>> listing = _files.background(std::move(listStaged));
  std::vector<std::string> createdMedia = co_await std::move(listing);

  // The light copy and the empty marker change with the cue file: left out, a rolled-back
  // write into an empty playlist would leave its light copy holding the new cues and no
  // marker, and the next load would restore them from there.
  JournalDocument doc;
  doc.files.push_back({cueFile, std::nullopt});
  // Only this entry carries text, the one the caller read before it worked out its change. The
  // other entries go in without any.
  if (sourceFile) doc.files.push_back({*sourceFile, sourceRaw});
  doc.files.push_back({layout.lightCopy(playlistId), std::nullopt});
  doc.files.push_back({layout.emptyMarker(playlistId), std::nullopt});
  for (auto& path : additionalFiles) doc.files.push_back({std::move(path), std::nullopt});
  doc.createdMedia = std::move(createdMedia);

  std::optional<PlaylistCommit> opened;
  // The exception is stored and dealt with after the handler because C++ does not allow co_await
  // inside a catch block. The other failure paths here have the same shape for the same reason.
  std::exception_ptr openFailure;
  try {
    Task<PlaylistCommit> opening = openJournal(std::move(doc), turns);
    opened = co_await std::move(opening);
  } catch (...) {
    openFailure = std::current_exception();
  }
  if (openFailure) {
    // Nothing was written (a full disk refuses the journal): what was staged for this write
    // goes, or it would keep the space it takes.
    Task<void> failing = failWithoutStaging(playlistId, openFailure);
    // This await throws, so `opened` is set whenever the next statement is reached.
    co_await std::move(failing);
  }
  PlaylistCommit commit = std::move(*opened);

  std::exception_ptr failure;
  try {
    // The media go into place before the cues are saved and checked, so that the cue file does not
    // name files that are still in staging.
    std::function<void(LibraryFileSystem&)> moving = [folder](LibraryFileSystem& files) {
      moveStagedIntoMedia(files, folder);
    };
    Task<void> placing = _files.background(std::move(moving));
    co_await std::move(placing);
    // Taken before the cues are moved into savePlaylist; afterwards the size of the vector can't
    // be relied on.
    const std::size_t count = cues.size();
    Task<void> saving = _files.savePlaylist(playlistId, std::move(cues));
    co_await std::move(saving);
    Task<std::vector<SimpleCue>> readingBack = readPlaylistCues(playlistId);
    std::vector<SimpleCue> back = co_await std::move(readingBack);
    // The strict reader leaves out entries of type "play", so such an entry in `cues` would make
    // the count fall short and undo the write. Lists that came from readPlaylistCues have none.
    if (back.size() != count) throw ShowLibraryStateError("Falha ao validar a playlist de destino.");
    Task<void> checking = validateAudio(playlistId, std::move(back));
    co_await std::move(checking);
  } catch (...) {
    failure = std::current_exception();
  }

  // The rollback comes first and the staging folder goes second, whether or not the rollback
  // worked. The turns are held through both, so no other operation on the playlist sees the
  // half-restored state.
  if (failure) {
    std::exception_ptr rollbackFailure;
    try {
      Task<void> rolling = commit.rollback();
      co_await std::move(rolling);
    } catch (...) {
      rollbackFailure = std::current_exception();
    }
    try {
      Task<void> clearing = clearStaging(playlistId);
      co_await std::move(clearing);
    } catch (...) {
      // A staging folder left here is cleared by the next operation on the playlist.
    }
    // A failed rollback is reported ahead of the original error: it means that the journal is
    // still on disk and the library waits for recovery.
    std::rethrow_exception(rollbackFailure ? rollbackFailure : failure);
  }

  try {
    Task<void> clearing = clearStaging(playlistId);
    co_await std::move(clearing);
  } catch (...) {
    // The cues and media are in place; what stayed in staging is cleared next time.
  }
  // When the caller brought its own turns `own` is null, and the caller has to keep its hold until
  // the commit closes.
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::moveAct(int blockIndex, std::string targetPlaylistId,
                                                    std::string sourcePlaylistId, const TurnHold* held) {
  // With one playlist as both ends the act would be lost: the write of the target would add it at
  // the end, and the later save of the source would replace that same file with the list without
  // the act.
  if (targetPlaylistId == sourcePlaylistId) throw ShowLibraryStateError("Origem e destino são a mesma playlist.");
  // Both playlists from the first read to the last write: a change of either asked for
  // meanwhile goes after the move (and sees it) instead of being written over by it.
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(
      held, {TurnKey::journal(), TurnKey::playlist(sourcePlaylistId), TurnKey::playlist(targetPlaylistId)});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  const TurnHold& turns = own ? *own : *held;
  Task<std::vector<SimpleCue>> readingSource = readPlaylistCues(sourcePlaylistId);
  const std::vector<SimpleCue> source = co_await std::move(readingSource);
  Task<std::vector<SimpleCue>> readingTarget = readPlaylistCues(targetPlaylistId);
  std::vector<SimpleCue> target = co_await std::move(readingTarget);
  // Both playlists are checked before anything is staged or journalled, so bad audio in either
  // stops the move with nothing to undo.
  Task<void> checkingSource = validateAudio(sourcePlaylistId, source);
  co_await std::move(checkingSource);
  Task<void> checkingTarget = validateAudio(targetPlaylistId, target);
  co_await std::move(checkingTarget);

  const std::vector<SimpleCue> act = _acts.actCues(source, blockIndex);
  const auto blocks = _acts.splitIntoActs(source);
  // blockIndex counts all blocks, loose ones included: if block 0 is loose, the first act is 1.
  // The range tests stand before the subscript because evaluation stops at the first true
  // condition; a loose block has no act to move and is refused.
  if (act.empty() || blockIndex < 0 || blockIndex >= static_cast<int>(blocks.size()) ||
      blocks[static_cast<std::size_t>(blockIndex)].isLoose()) {
    throw ShowLibraryStateError("Ato inválido.");
  }
  const std::vector<SimpleCue> rest = _acts.removeAct(source, blockIndex);
  // An unchanged length means that nothing was taken out, and going on would leave the act in both
  // playlists.
  if (rest.size() == source.size()) throw ShowLibraryStateError("Não foi possível remover o ato da origem.");
  // The moved cues start with a divider bearing the act's title, so that they stay an act of their
  // own behind the target's last cue.
  const std::vector<SimpleCue> moved =
      _acts.ensureLeadingActDivider(act, blocks[static_cast<std::size_t>(blockIndex)].title);

  // Leftovers of an earlier operation must go first, since writePlaylist moves every file it finds
  // in staging and would bring them into the target's media.
  Task<void> clearing = clearStaging(targetPlaylistId);
  co_await std::move(clearing);
  std::vector<SimpleCue> staged;
  std::exception_ptr stagingFailure;
  try {
    Task<std::vector<SimpleCue>> staging = stageMedia(moved, targetPlaylistId, sourcePlaylistId);
    staged = co_await std::move(staging);
  } catch (...) {
    stagingFailure = std::current_exception();
  }
  if (stagingFailure) {
    // A copy cut short (a full disk) leaves nothing behind to keep the space.
    Task<void> failing = failWithoutStaging(targetPlaylistId, stagingFailure);
    co_await std::move(failing);
  }

  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string sourceFile = layout.playlistFile(sourcePlaylistId);
  // Read before the first write, while the source's turn is held, so the journal gets the text
  // from before the move.
  Task<std::optional<std::string>> readingRaw = _files.read(sourceFile);
  const std::optional<std::string> sourceRaw = co_await std::move(readingRaw);

  // The cues returned by stageMedia are appended, not `moved`. A target of 8 cues and an act of 3
  // give 11, the count writePlaylist then expects to read back.
  target.insert(target.end(), staged.begin(), staged.end());
  // The source's cue file, light copy and marker are in the same journal as the target's, so
  // one rollback puts both playlists back whichever step failed.
  std::vector<std::string> sourceCompanions{layout.lightCopy(sourcePlaylistId), layout.emptyMarker(sourcePlaylistId)};
  // Passing `turns` makes writePlaylist work inside the turns held here instead of taking its own.
  // The target is written before the source, so the act is for a moment in both playlists but
  // never in neither.
  Task<PlaylistCommit> writing = writePlaylist(targetPlaylistId, std::move(target), std::move(sourceCompanions),
                                               sourceFile, sourceRaw, &turns);
  PlaylistCommit commit = co_await std::move(writing);

  std::exception_ptr failure;
  try {
    Task<void> saving = _files.savePlaylist(sourcePlaylistId, rest);
    co_await std::move(saving);
    Task<std::vector<SimpleCue>> readingBack = readPlaylistCues(sourcePlaylistId);
    const std::vector<SimpleCue> back = co_await std::move(readingBack);
    // The count is enough here: the remaining cues come from the source list whose audio passed
    // the check at the start.
    if (back.size() != rest.size()) throw ShowLibraryStateError("Falha ao validar a playlist de origem.");
  } catch (...) {
    failure = std::current_exception();
  }
  // Staging needs no clearing at this point, as writePlaylist has already tried that. The rollback
  // also undoes the target, although its write succeeded.
  if (failure) {
    std::exception_ptr rollbackFailure;
    try {
      Task<void> rolling = commit.rollback();
      co_await std::move(rolling);
    } catch (...) {
      rollbackFailure = std::current_exception();
    }
    std::rethrow_exception(rollbackFailure ? rollbackFailure : failure);
  }
  // writePlaylist ran on borrowed turns and had none to keep, so the hold taken here is handed
  // over now. Moving the pointer leaves the hold at its address, and references to it stay valid.
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::copyPlaylists(OrderedMap<std::string, std::string> newIds,
                                                          const TurnHold* held) {
  std::set<std::string> targets;
  for (const auto& pair : newIds) {
    // Two sources mapped to one new id, such as a to x and b to x, would write into the same
    // folder; the second insert reports the clash before any turn is taken.
    if (!targets.insert(pair.second).second) throw ShowLibraryStateError("Destino repetido.");
  }
  std::vector<TurnKey> keys{TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()};
  for (const auto& pair : newIds) {
    keys.push_back(TurnKey::playlist(pair.first));
    // An unsafe id gets no turn here and raises no error yet; the pattern test in the loop below
    // decides about the destination.
    if (library_ids::isSafe(pair.second)) keys.push_back(TurnKey::playlist(pair.second));
  }
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, std::move(keys));
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  const TurnHold& turns = own ? *own : *held;
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  // Must match the whole id. "show-2_b" passes, while an empty id, ".." and "a/b" fail, so a new
  // id can't lead to a folder outside the playlists.
  static const std::regex kNewId("^[a-zA-Z0-9_-]+$");

  std::vector<std::string> folders;
  std::vector<std::vector<SimpleCue>> sources;
  for (const auto& pair : newIds) {
    const std::string& source = pair.first;
    const std::string& target = pair.second;
    if (!std::regex_match(target, kNewId)) throw ShowLibraryStateError("Destino inválido.");
    const std::string folder = layout.playlistFolder(target);
    std::function<EntryKind(LibraryFileSystem&)> look = [folder](LibraryFileSystem& files) {
      return files.kindOf(folder);
    };
    Task<EntryKind> looking = _files.background(std::move(look));
    const EntryKind there = co_await std::move(looking);
    // The folder is journalled as created by this operation, so it must not hold anything from
    // before that a rollback would take with it. Every pair passes these checks before the journal
    // opens.
    if (there != EntryKind::missing) throw ShowLibraryStateError("Destino já existe.");
    folders.push_back(folder);
    Task<std::vector<SimpleCue>> reading = readPlaylistCues(source);
    std::vector<SimpleCue> cues = co_await std::move(reading);
    Task<void> checking = validateAudio(source, cues);
    co_await std::move(checking);
    sources.push_back(std::move(cues));
  }

  std::vector<std::int64_t> stamps;
  // One stamp per playlist, drawn on the loop thread. The job below works on captured copies and a
  // static function, so it doesn't touch the act manager from the thread pool.
  for (std::size_t i = 0; i < sources.size(); ++i) stamps.push_back(_acts.nextDuplicateStamp());
  // Copied on the thread pool: every cue goes through its stored form and back. Targets are
  // pointed at the copies over all the playlists at once.
  std::function<std::vector<std::vector<SimpleCue>>(LibraryFileSystem&)> duplicating = [sources,
                                                                                        stamps](LibraryFileSystem&) {
    std::vector<std::vector<SimpleCue>> copies;
    std::unordered_map<std::string, std::string> newIdOf;
    for (std::size_t s = 0; s < sources.size(); ++s) {
      copies.push_back(ActManagerService::duplicateCuesAt(sources[s], stamps[s], false));
      // Pairs old and new ids by position, which requires duplicateCuesAt to keep the order and
      // number of the cues.
      for (std::size_t i = 0; i < sources[s].size(); ++i) newIdOf[sources[s][i].id()] = copies.back()[i].id();
    }
    // A second pass is needed because a cue may target one in a later playlist, whose new id is
    // unknown until all the lists are copied.
    for (auto& list : copies) {
      for (auto& cue : list) {
        std::vector<std::string> targetIds;
        for (const auto& id : cue.targetIds()) {
          const auto it = newIdOf.find(id);
          // Ids outside the copied playlists are kept. If c1 became d1 and z9 was not copied, the
          // targets c1 and z9 become d1 and z9.
          targetIds.push_back(it == newIdOf.end() ? id : it->second);
        }
        SimpleCue::Changes changes;
        changes.targetIds = std::move(targetIds);
        cue = cue.copyWith(changes);
      }
    }
    return copies;
  };
  Task<std::vector<std::vector<SimpleCue>>> copying = _files.background(std::move(duplicating));
  const std::vector<std::vector<SimpleCue>> copies = co_await std::move(copying);

  std::vector<std::string> files = indexFiles(layout);
  for (const auto& pair : newIds) {
    files.push_back(layout.lightCopy(pair.second));
    files.push_back(layout.emptyMarker(pair.second));
  }
  // The journal opens before any media are staged, unlike in moveAct, because staging already puts
  // files into the new folders. `folders` is passed as a copy since the loop below still reads it.
  Task<PlaylistCommit> opening = beginTransaction(std::move(files), folders, &turns);
  PlaylistCommit commit = co_await std::move(opening);

  std::exception_ptr failure;
  try {
    // Keeps `copies`, `folders` and `sources` in step with the pairs of newIds; all were filled in
    // that order.
    std::size_t index = 0;
    for (const auto& pair : newIds) {
      const std::string source = pair.first;
      const std::string target = pair.second;
      Task<std::vector<SimpleCue>> staging = stageMedia(copies[index], target, source);
      std::vector<SimpleCue> staged = co_await std::move(staging);
      const std::string folder = folders[index];
      // The parameter `fs` hides the namespace alias of the same name, so paths in this lambda are
      // built with join.
      std::function<void(LibraryFileSystem&)> placing = [folder](LibraryFileSystem& fs) {
        moveStagedIntoMedia(fs, folder);
        file_steps::removeTree(fs, join(folder, ".staging"));
      };
      Task<void> moving = _files.background(std::move(placing));
      co_await std::move(moving);
      Task<void> saving = _files.savePlaylist(target, std::move(staged));
      co_await std::move(saving);
      Task<std::vector<SimpleCue>> readingBack = readPlaylistCues(target);
      std::vector<SimpleCue> back = co_await std::move(readingBack);
      if (back.size() != sources[index].size()) throw ShowLibraryStateError("Cópia incompleta.");
      Task<void> checking = validateAudio(target, std::move(back));
      co_await std::move(checking);
      ++index;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // One journal covers all the copies: if the third fails, the first two are undone as well.
  // Staged files lie inside the journalled folders and need no separate cleanup.
  if (failure) {
    std::exception_ptr rollbackFailure;
    try {
      Task<void> rolling = commit.rollback();
      co_await std::move(rolling);
    } catch (...) {
      rollbackFailure = std::current_exception();
    }
    std::rethrow_exception(rollbackFailure ? rollbackFailure : failure);
  }
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::consolidateShow(std::vector<std::string> playlistIds,
                                                            OrderedMap<std::string, std::string> names,
                                                            const TurnHold* held) {
  // Also guarantees that front() below has an element to return.
  if (playlistIds.size() < 2) throw ShowLibraryStateError("O show já está consolidado.");
  std::vector<TurnKey> keys{TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()};
  for (const auto& id : playlistIds) keys.push_back(TurnKey::playlist(id));
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, std::move(keys));
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  const TurnHold& turns = own ? *own : *held;
  std::vector<std::vector<SimpleCue>> lists;
  for (const auto& id : playlistIds) {
    Task<std::vector<SimpleCue>> reading = readPlaylistCues(id);
    // All the lists are read before the merge is written, since the first playlist is both a
    // source and the file that gets replaced.
    std::vector<SimpleCue> cues = co_await std::move(reading);
    Task<void> checking = validateAudio(id, cues);
    co_await std::move(checking);
    lists.push_back(std::move(cues));
  }
  const std::string& first = playlistIds.front();
  // Cleared once, ahead of the loop. Every playlist stages into this same folder, so clearing
  // between rounds would throw away the media of the earlier ones.
  Task<void> clearing = clearStaging(first);
  co_await std::move(clearing);

  std::vector<SimpleCue> merged;
  std::exception_ptr stagingFailure;
  try {
    for (std::size_t i = 0; i < playlistIds.size(); ++i) {
      const std::string* name = names.find(playlistIds[i]);
      // A playlist without an entry in `names` is titled by its place in the show, counted from
      // one: the second becomes "Ato 2".
      std::string title = name ? *name : "Ato " + std::to_string(i + 1);
      // The position in the id keeps the dividers of one merge apart whatever the clock returns.
      // Each playlist adds a divider even when it is empty, so lists of 4 and 6 cues merge into
      // 12.
      merged.push_back(ActManagerService::makeDivider(
          "act_mig_" + std::to_string(_clock->nextMicros()) + "_" + std::to_string(i), std::move(title)));
      Task<std::vector<SimpleCue>> staging = stageMedia(lists[i], first, playlistIds[i]);
      std::vector<SimpleCue> staged = co_await std::move(staging);
      merged.insert(merged.end(), staged.begin(), staged.end());
    }
  } catch (...) {
    stagingFailure = std::current_exception();
  }
  if (stagingFailure) {
    Task<void> failing = failWithoutStaging(first, stagingFailure);
    co_await std::move(failing);
  }

  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  // No source file is passed because only the first playlist is rewritten; the others are just
  // read. The indexes are journalled so that the caller can update them under the returned commit.
  Task<PlaylistCommit> writing = writePlaylist(first, std::move(merged), indexFiles(layout), std::nullopt,
                                               std::nullopt, &turns);
  PlaylistCommit commit = co_await std::move(writing);
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::beginPleckImport(std::string playlistId, const TurnHold* held) {
  // Both number groups are required and nothing may follow them: "pleck_17_3" passes, "pleck_17"
  // and "pleck_17_3b" do not.
  static const std::regex kPleckId("^pleck_[0-9]+_[0-9]+$");
  if (!std::regex_match(playlistId, kPleckId)) {
    throw std::invalid_argument("Invalid argument (playlistId): \"" + playlistId + "\"");
  }
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(
      held, {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(), TurnKey::playlist(playlistId)});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  const TurnHold& turns = own ? *own : *held;
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string folder = layout.playlistFolder(playlistId);
  std::function<EntryKind(LibraryFileSystem&)> look = [folder](LibraryFileSystem& files) {
    return files.kindOf(folder);
  };
  Task<EntryKind> looking = _files.background(std::move(look));
  const EntryKind there = co_await std::move(looking);
  // As with the copies, the whole folder is recorded as new, so an existing one is refused before
  // the journal is written.
  if (there != EntryKind::missing) throw ShowLibraryStateError("A playlist with this ID already exists: " + playlistId);
  std::vector<std::string> files{layout.playlistFile(playlistId), join(folder, "pleck_import.json")};
  for (auto& index : indexFiles(layout)) files.push_back(std::move(index));
  files.push_back(layout.lightCopy(playlistId));
  files.push_back(layout.emptyMarker(playlistId));
  // Naming the folder covers whatever else the import puts in it, such as media whose names are
  // not known yet.
  std::vector<std::string> created{folder};
  Task<PlaylistCommit> opening = beginTransaction(std::move(files), std::move(created), &turns);
  PlaylistCommit commit = co_await std::move(opening);
  // Nothing of the playlist has been written at this point. The import does its writing while the
  // commit is open, passing on the commit's turns, and then commits or rolls back.
  commit.keepTurns(std::move(own));
  co_return commit;
}

}  // namespace corvane
