// ShowDataSafetyService: the operation journal, its commit and rollback, the recovery of a
// journal left by an interrupted run, and the content hash of a folder.
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/library/act_manager_service.h"
#include "app/library/file_steps.h"
#include "app/library/journal_gate.h"
#include "app/library/journal_rollback.h"
#include "app/library/library_file_system.h"
#include "app/library/library_leftovers.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_library_errors.h"
#include "app/storage/corvane_storage_service.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::map<std::string, JournalHold::Status>& holds() {
  static auto* held = new std::map<std::string, JournalHold::Status>();
  return *held;
}

std::string parentOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

// Encoded on the thread pool: the journal holds whole index texts.
Task<void> writeJournal(LibraryFiles files, std::string journal, JournalDocument document) {
  std::function<void(LibraryFileSystem&)> job = [journal, document = std::move(document)](LibraryFileSystem& fs) {
    file_steps::writeAtomically(fs, journal, document.encode(), file_steps::Previous::drop);
  };
  Task<void> writing = files.inQueue(journal, std::move(job));
  co_await std::move(writing);
}

}  // namespace

std::shared_ptr<JournalHold> JournalHold::take(const std::string& journal) {
  const std::string key = library_paths::normal(journal);
  if (holds().count(key)) throw ShowLibraryStateError(ShowDataSafetyService::kJournalBusyMessage);
  holds()[key] = Status::open;
  return std::make_shared<JournalHold>(key);
}

JournalHold::Status JournalHold::statusOf(const std::string& journal) {
  const auto it = holds().find(library_paths::normal(journal));
  return it == holds().end() ? Status::none : it->second;
}

JournalHold::~JournalHold() {
  holds().erase(_journal);
}

void JournalHold::markBroken() {
  holds()[_journal] = Status::broken;
}

void JournalHold::markOpen() {
  holds()[_journal] = Status::open;
}

// One open journal: the document the rollback works from (trash records join it as they
// happen), where it lies, and the hold that keeps a second one from opening.
struct PlaylistCommit::State {
  LibraryFiles files;
  LibraryLayout layout;
  std::string journal;
  JournalDocument document;
  std::shared_ptr<JournalHold> hold;
  bool committed = false;
  bool rolledBack = false;
  // The operation's turns: the caller's, or its own (kept until the commit closes).
  const TurnHold* turns = nullptr;
  std::shared_ptr<TurnHold> ownTurns;
};

bool PlaylistCommit::isOpen() const {
  return _state && !_state->committed && !_state->rolledBack;
}

const TurnHold* PlaylistCommit::turns() const {
  return _state ? _state->turns : nullptr;
}

void PlaylistCommit::keepTurns(std::shared_ptr<TurnHold> turns) {
  if (!_state || !turns) return;
  _state->ownTurns = std::move(turns);
  _state->turns = _state->ownTurns.get();
}

const JournalDocument& PlaylistCommit::document() const {
  return _state->document;
}

const std::string& PlaylistCommit::journalFile() const {
  return _state->journal;
}

Task<void> PlaylistCommit::commit() {
  std::shared_ptr<State> state = _state;
  if (!isOpen()) co_return;
  const std::string journal = state->journal;
  std::function<void(LibraryFileSystem&)> job = [journal](LibraryFileSystem& files) {
    if (files.kindOf(journal) == EntryKind::missing) return;
    files.removeFile(journal);
    files.syncFolder(parentOf(journal));
  };
  Task<void> removing = state->files.inQueue(journal, std::move(job));
  co_await std::move(removing);
  state->committed = true;
  state->hold.reset();
  state->ownTurns.reset();
}

Task<void> PlaylistCommit::rollback() {
  std::shared_ptr<State> state = _state;
  if (state && state->committed) throw ShowLibraryStateError("O journal já foi confirmado; não há o que desfazer.");
  if (!isOpen()) co_return;
  std::exception_ptr failure;
  try {
    Task<void> rolling = rollbackJournal(state->files, state->layout, state->document);
    co_await std::move(rolling);
    const std::string journal = state->journal;
    std::function<void(LibraryFileSystem&)> job = [journal](LibraryFileSystem& files) {
      if (files.kindOf(journal) == EntryKind::missing) return;
      files.removeFile(journal);
      files.syncFolder(parentOf(journal));
    };
    Task<void> removing = state->files.inQueue(journal, std::move(job));
    co_await std::move(removing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The journal stays for the next load; until then nothing may write over what it will
    // put back.
    if (state->hold) state->hold->markBroken();
    // The turns go all the same: held, they would stop every later change of these files,
    // and the broken hold already refuses the saves that the next load's recovery would undo.
    state->ownTurns.reset();
    std::rethrow_exception(failure);
  }
  state->rolledBack = true;
  state->hold.reset();
  state->ownTurns.reset();
}

Task<void> PlaylistCommit::recordTrash(PlaylistTrashEntry entry) {
  std::shared_ptr<State> state = _state;
  if (!isOpen()) throw ShowLibraryStateError("O journal desta operação já foi fechado.");
  const std::string playlists = state->layout.playlists();
  JournalTrashRecord record;
  record.root = entry.trashPath;
  record.trashed = (fs::path(entry.trashPath) / "playlist").string();
  record.target = state->layout.playlistFolder(entry.playlistId);
  record.contentHash = entry.contentHash;
  state->document.trash.push_back(std::move(record));
  Task<void> writing = writeJournal(state->files, state->journal, state->document);
  co_await std::move(writing);
}

ShowDataSafetyService::ShowDataSafetyService(CorvaneStorageService& storage, ActManagerService& acts, LibraryIo io)
    : _files(storage, io),
      _acts(acts),
      _ownClock(io.clock ? nullptr : std::make_unique<StampClock>(storage.loop())),
      _clock(io.clock ? io.clock : _ownClock.get()) {}

Task<std::string> ShowDataSafetyService::journalFile() {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  co_return layout.journal();
}

StorageTurns& ShowDataSafetyService::turns() {
  return _files.storage().turns();
}

Task<std::shared_ptr<TurnHold>> ShowDataSafetyService::turnsFor(const TurnHold* held, std::vector<TurnKey> keys) {
  if (held) {
    StorageTurns::require(*held, keys);
    co_return nullptr;
  }
  Task<TurnHold> taking = turns().take(std::move(keys));
  auto own = std::make_shared<TurnHold>(co_await std::move(taking));
  co_return own;
}

Task<PlaylistCommit> ShowDataSafetyService::openJournal(JournalDocument doc, const TurnHold& turns) {
  StorageTurns::require(turns, {TurnKey::journal()});
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string journal = layout.journal();
  std::shared_ptr<JournalHold> hold = JournalHold::take(journal);

  std::function<EntryKind(LibraryFileSystem&)> look = [journal](LibraryFileSystem& files) {
    return files.kindOf(journal);
  };
  Task<EntryKind> looking = _files.background(std::move(look));
  const EntryKind left = co_await std::move(looking);
  // A journal on disk belongs to an operation that never finished; a new one would take its
  // place and lose what the next load needs to put the files back.
  if (left != EntryKind::missing) throw ShowLibraryStateError(kJournalPendingMessage);

  const std::string& data = layout.dataFolder();
  std::vector<JournalFileSnapshot> unique;
  for (auto& snapshot : doc.files) {
    if (!library_paths::isInside(data, snapshot.path)) {
      throw ShowLibraryStateError("Caminho fora da pasta de dados: " + snapshot.path);
    }
    const std::string key = library_paths::normal(snapshot.path);
    bool seen = false;
    for (const auto& kept : unique) seen = seen || library_paths::normal(kept.path) == key;
    if (!seen) unique.push_back(std::move(snapshot));
  }
  // A write keeps the file's previous content beside it (".bak", the readers' fallback): it is
  // put back with the file, or a rolled-back operation would leave there what it never
  // committed, for a later fallback to bring back. Light copies and markers keep none.
  std::vector<JournalFileSnapshot> withPrevious;
  for (auto& snapshot : unique) {
    const std::string previous = snapshot.path + ".bak";
    const bool keepsPrevious = !library_paths::isInside(layout.backups(), snapshot.path) &&
                               !snapshot.path.ends_with(".bak") &&
                               std::none_of(unique.begin(), unique.end(), [&](const JournalFileSnapshot& other) {
                                 return library_paths::normal(other.path) == library_paths::normal(previous);
                               });
    withPrevious.push_back(std::move(snapshot));
    if (keepsPrevious) withPrevious.push_back({previous, std::nullopt});
  }
  doc.files = std::move(withPrevious);
  for (auto& snapshot : doc.files) {
    // A snapshot the caller already holds (the source text of an act move) stays as given.
    if (snapshot.raw) continue;
    Task<std::optional<std::string>> reading = _files.read(snapshot.path);
    snapshot.raw = co_await std::move(reading);
  }
  if (doc.createdDirectories) {
    for (auto& folder : *doc.createdDirectories) {
      folder.root = layout.playlists();
      if (!library_paths::isInside(folder.root, folder.path)) {
        throw ShowLibraryStateError("Pasta a criar fora de Playlists: " + folder.path);
      }
    }
  }
  for (const auto& media : doc.createdMedia) {
    if (!library_paths::isInside(layout.playlists(), media)) {
      throw ShowLibraryStateError("Mídia a criar fora de Playlists: " + media);
    }
  }

  Task<void> writing = writeJournal(_files, journal, doc);
  co_await std::move(writing);
  auto state = std::make_shared<PlaylistCommit::State>(
      PlaylistCommit::State{_files, layout, journal, std::move(doc), std::move(hold), false, false, &turns, nullptr});
  co_return PlaylistCommit(std::move(state));
}

Task<PlaylistCommit> ShowDataSafetyService::beginTransaction(std::vector<std::string> files,
                                                             std::vector<std::string> createdDirectories,
                                                             const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::journal()});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  JournalDocument doc;
  for (auto& path : files) doc.files.push_back({std::move(path), std::nullopt});
  doc.createdDirectories.emplace();
  for (auto& folder : createdDirectories) doc.createdDirectories->push_back({std::move(folder), {}});
  Task<PlaylistCommit> opening = openJournal(std::move(doc), own ? *own : *held);
  PlaylistCommit commit = co_await std::move(opening);
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::beginShowIndexCommit(const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::showsIndex(), TurnKey::journal()});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  std::vector<std::string> files{layout.showsIndex(), layout.showsIndexLightCopy()};
  Task<PlaylistCommit> opening = beginTransaction(std::move(files), {}, own ? own.get() : held);
  PlaylistCommit commit = co_await std::move(opening);
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<PlaylistCommit> ShowDataSafetyService::beginPlaylistIndexCommit(std::string playlistId, const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(
      held, {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(), TurnKey::playlist(playlistId)});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  std::vector<std::string> files{layout.playlistFile(playlistId),  layout.showsIndex(),
                                 layout.playlistsIndex(),          layout.showsIndexLightCopy(),
                                 layout.playlistsIndexLightCopy(), layout.emptyMarker(playlistId),
                                 layout.lightCopy(playlistId)};
  Task<PlaylistCommit> opening = beginTransaction(std::move(files), {}, own ? own.get() : held);
  PlaylistCommit commit = co_await std::move(opening);
  commit.keepTurns(std::move(own));
  co_return commit;
}

Task<void> ShowDataSafetyService::rollback(JournalDocument document) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  Task<void> rolling = rollbackJournal(_files, layout, std::move(document));
  co_await std::move(rolling);
}

Task<void> ShowDataSafetyService::recoverPendingJournal(const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::journal()});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string journal = layout.journal();
  // Held for the whole recovery, so no operation opens a journal halfway through it.
  std::shared_ptr<JournalHold> hold = JournalHold::take(journal);

  // Read and decoded on the thread pool, in the journal's queue.
  auto doc = std::make_shared<std::optional<JournalDocument>>();
  std::function<void(LibraryFileSystem&)> read = [journal, doc](LibraryFileSystem& files) {
    const auto text = files.readFile(journal);
    if (!text) return;
    std::string why;
    *doc = JournalDocument::decode(*text, &why);
    if (!*doc) throw ShowLibraryFormatError("Journal ilegível: " + why);
  };
  Task<void> reading = _files.inQueue(journal, std::move(read));
  co_await std::move(reading);
  if (*doc) {
    Task<void> rolling = rollbackJournal(_files, layout, std::move(**doc));
    co_await std::move(rolling);
  }
  // The journal goes, and with it a half-written next version that a crash left beside it
  // (it never held anything the journal itself did not).
  std::function<void(LibraryFileSystem&)> job = [journal](LibraryFileSystem& files) {
    bool removed = false;
    for (const std::string& path : {journal, journal + ".tmp"}) {
      if (files.kindOf(path) == EntryKind::missing) continue;
      files.removeFile(path);
      removed = true;
    }
    if (removed) files.syncFolder(parentOf(journal));
  };
  Task<void> removing = _files.inQueue(journal, std::move(job));
  co_await std::move(removing);
}

Task<void> ShowDataSafetyService::removeLeftovers(const TurnHold* held) {
  // Every operation that stages or writes a light copy holds the journal's turn: what is found
  // here while it is held belongs to none that still runs.
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::journal()});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  std::function<void(LibraryFileSystem&)> job = [layout](LibraryFileSystem& files) {
    const std::string playlists = layout.playlists();
    for (const auto& entry : files.listFolder(playlists)) {
      if (entry.kind != EntryKind::folder) continue;
      const std::string staging = (fs::path(playlists) / entry.name / ".staging").string();
      if (files.kindOf(staging) != EntryKind::folder) continue;
      file_steps::removeTree(files, staging);
      files.syncFolder(parentOf(staging));
    }
    // Only the library's own temporaries: "<id>_latest.json.tmp" of a playlist that has
    // neither a folder nor an older single file any more (a copy or an import that never
    // finished). A playlist that still exists keeps its temporary as one more fallback.
    static constexpr std::string_view kSuffix = "_latest.json.tmp";
    const std::string backups = layout.backups();
    bool removed = false;
    for (const auto& entry : files.listFolder(backups)) {
      if (entry.kind != EntryKind::file || entry.name.size() <= kSuffix.size() || !entry.name.ends_with(kSuffix)) {
        continue;
      }
      const std::string id = entry.name.substr(0, entry.name.size() - kSuffix.size());
      if (id == "shows_index" || id == "playlists_index" || !library_ids::isSafe(id)) continue;
      if (files.kindOf(layout.playlistFolder(id)) != EntryKind::missing) continue;
      if (files.kindOf(layout.legacyPlaylistFile(id)) != EntryKind::missing) continue;
      files.removeFile((fs::path(backups) / entry.name).string());
      removed = true;
    }
    if (removed) files.syncFolder(backups);
    // The temporary of an index or of its light copy that an interrupted save left beside a
    // file that still reads: the save never took its place, and the readers use the file.
    for (const std::string& file : {layout.showsIndex(), layout.playlistsIndex(), layout.showsIndexLightCopy(),
                                    layout.playlistsIndexLightCopy()}) {
      const std::string temporary = file + ".tmp";
      if (files.kindOf(temporary) != EntryKind::file) continue;
      std::optional<std::string> text;
      try {
        text = files.readFile(file);
      } catch (const FileStepError&) {
        continue;
      }
      if (!text || !json::parse(*text)) continue;
      files.removeFile(temporary);
      files.syncFolder(parentOf(temporary));
    }
  };
  Task<void> sweeping = _files.background(std::move(job));
  co_await std::move(sweeping);
  // The temporaries of killed saves (a playlist, a light copy, a refused list kept aside):
  // each judged and removed in the write queue of its file. One whose file has a save under
  // way is that save's own and is left to it (the sweep never waits for a save).
  std::function<std::vector<library_leftovers::Temporary>(LibraryFileSystem&)> finding =
      [layout](LibraryFileSystem& files) { return library_leftovers::find(files, layout); };
  Task<std::vector<library_leftovers::Temporary>> listing = _files.background(std::move(finding));
  const std::vector<library_leftovers::Temporary> temporaries = co_await std::move(listing);
  for (const auto& temporary : temporaries) {
    if (_files.storage().writePending(temporary.queue)) continue;
    std::function<void(LibraryFileSystem&)> removing = [temporary](LibraryFileSystem& files) {
      library_leftovers::removeIfLeftover(files, temporary);
    };
    Task<void> inQueue = _files.inQueue(temporary.queue, std::move(removing));
    co_await std::move(inQueue);
  }
}

Task<std::string> ShowDataSafetyService::contentHash(std::string folder) {
  std::function<std::string(LibraryFileSystem&)> job = [folder](LibraryFileSystem& files) {
    return file_steps::contentHash(files, folder);
  };
  Task<std::string> hashing = _files.background(std::move(job));
  std::string hash = co_await std::move(hashing);
  co_return hash;
}

Task<std::string> ShowDataSafetyService::hashEntries(std::vector<std::pair<std::string, std::string>> entries) {
  std::function<std::string(LibraryFileSystem&)> job = [entries](LibraryFileSystem& files) {
    return file_steps::hashEntries(files, entries);
  };
  Task<std::string> hashing = _files.background(std::move(job));
  std::string hash = co_await std::move(hashing);
  co_return hash;
}

}  // namespace corvane
