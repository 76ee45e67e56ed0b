// ShowManagerService: the shows index file: loading with its fallbacks and repairs, the
// strict reader, the writer, and the reconciliation with the playlist folders.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "app/foundation/debug_print.h"
#include "app/library/act_manager_service.h"
#include "app/library/file_steps.h"
#include "app/library/journal_gate.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

using IndexResult = Result<ShowManagerService::ParsedIndex, ShowIndexFormatError>;

IndexResult formatError(std::string message) {
  return Failure<ShowIndexFormatError>(ShowIndexFormatError{std::move(message)});
}

bool isNonEmptyText(const Json* value) {
  return value && value->is_string() && !value->get_ref<const std::string&>().empty();
}

const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool hasValidFields(const Json& show) {
  if (!isNonEmptyText(member(show, "id")) || !isNonEmptyText(member(show, "name"))) return false;
  const Json* ids = member(show, "playlist_ids");
  if (!ids || !ids->is_array()) return false;
  for (const auto& id : *ids) {
    if (!isNonEmptyText(&id)) return false;
  }
  const Json* created = member(show, "created_at");
  return created && created->is_string() && DateTime::parse(created->get_ref<const std::string&>()).has_value();
}

bool hasDuplicatePlaylists(const Json& ids) {
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    if (!seen.insert(id.get<std::string>()).second) return true;
  }
  return false;
}

// A folder name as a playlist's display name: runs of '_' and '-' become one space.
std::string recoveredName(const std::string& id) {
  std::string name;
  bool inRun = false;
  for (const char c : id) {
    if (c == '_' || c == '-') {
      if (!inRun) name += ' ';
      inRun = true;
    } else {
      name += c;
      inRun = false;
    }
  }
  const auto isSpace = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  const auto first = std::find_if_not(name.begin(), name.end(), isSpace);
  const auto last = std::find_if_not(name.rbegin(), name.rend(), isSpace).base();
  name = first < last ? std::string(first, last) : std::string();
  return name.empty() ? ShowManagerService::kRecoveredPlaylistName : name;
}

// Whether a playlist file holds a cue list: a JSON array, or an object whose "cues" is one.
bool holdsCueList(LibraryFileSystem& files, const std::string& file) {
  std::optional<std::string> text;
  try {
    text = files.readFile(file);
  } catch (const FileStepError&) {
    return false;
  }
  if (!text) return false;
  const auto parsed = json::parse(*text);
  if (!parsed) return false;
  if (parsed->is_array()) return true;
  if (!parsed->is_object()) return false;
  const auto it = parsed->find("cues");
  return it != parsed->end() && it->is_array();
}

// The playlist folders holding a usable playlist file, by name. Sorted, so recovered
// playlists join their show in a stable order whatever order the file system lists them in.
// A folder name that could not be a playlist id is passed over: every later use would fail.
std::vector<std::string> scanPlaylistFolders(LibraryFileSystem& files, const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : files.listFolder(folder)) {
    if (entry.kind != EntryKind::folder || !library_ids::isSafe(entry.name)) continue;
    if (holdsCueList(files, (fs::path(folder) / entry.name / "playlist.json").string())) found.push_back(entry.name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Where the index was read from: the index itself, its .bak, its .tmp, the light copy.
enum class IndexSource { index, bak, tmp, lightCopy, none };

struct LoadedIndex {
  IndexSource source = IndexSource::none;
  std::string path;
  std::optional<ShowManagerService::ParsedIndex> parsed;
  std::vector<std::string> unreadable;  // debug lines for the candidates that failed
};

// The first candidate that exists, reads and passes the strict reader; the ones after it are
// not read.
LoadedIndex readFirstUsable(LibraryFileSystem& files,
                            const std::vector<std::pair<IndexSource, std::string>>& candidates) {
  LoadedIndex out;
  for (const auto& candidate : candidates) {
    std::optional<std::string> text;
    std::string error;
    try {
      text = files.readFile(candidate.second);
    } catch (const FileStepError& e) {
      error = e.what();
    }
    if (!text && error.empty()) continue;
    if (text) {
      auto parsed = ShowManagerService::parseIndex(*text);
      if (parsed.isSuccess()) {
        out.source = candidate.first;
        out.path = candidate.second;
        out.parsed = std::move(parsed).value();
        return out;
      }
      error = parsed.failure().message;
    }
    out.unreadable.push_back("[ShowManager] Índice ilegível " + candidate.second + ": " + error);
  }
  return out;
}

}  // namespace

Task<std::string> ShowManagerService::indexFile() {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  co_return layout.showsIndex();
}

Task<std::string> ShowManagerService::backupIndexFile() {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  co_return layout.showsIndexLightCopy();
}

Task<void> ShowManagerService::load(std::string activePlaylistId, PlaylistNames playlistIndex) {
  // A save still waiting would write the library as it was before this load over what the
  // recovery below puts back.
  _saveTimer.cancel();
  _saveTimer = {};
  // After every operation that is still under way: the recovery and the sweep below touch
  // what such an operation works on, and the library read here must include its change.
  Task<TurnHold> waiting =
      _storage.turns().take({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal()});
  TurnHold turn = co_await std::move(waiting);
  _saveTimer.cancel();
  _saveTimer = {};
  _journalRecoveryError.reset();

  {
    ShowDataSafetyService safety(_storage, *_acts, ioForOperations());
    std::exception_ptr failure;
    try {
      Task<void> recovering = safety.recoverPendingJournal(&turn);
      co_await std::move(recovering);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      // What an interrupted or failed operation left outside the journal; a sweep that fails
      // is tried again at the next load and stops nothing.
      try {
        Task<void> sweeping = safety.removeLeftovers(&turn);
        co_await std::move(sweeping);
      } catch (const FileStepError& e) {
        logError(std::string("Restos de operações não removidos: ") + e.what());
      }
    }
    // Loading goes on; only writing is held back until a later load recovers.
    if (failure) {
      _journalRecoveryError = describeException(failure);
      if (debugPrintEnabled()) {
        debugPrint("[ShowManager] Journal pendente não pôde ser recuperado: " + *_journalRecoveryError);
      }
      logError("Journal pendente não pôde ser recuperado: " + *_journalRecoveryError);
      setBlocked(_journalRecoveryError);
    } else {
      setBlocked(std::nullopt);
    }
  }

  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string index = layout.showsIndex();
  std::vector<std::pair<IndexSource, std::string>> candidates{{IndexSource::index, index},
                                                              {IndexSource::bak, index + ".bak"},
                                                              {IndexSource::tmp, index + ".tmp"},
                                                              {IndexSource::lightCopy, layout.showsIndexLightCopy()}};
  std::function<LoadedIndex(LibraryFileSystem&)> read = [candidates](LibraryFileSystem& files) {
    return readFirstUsable(files, candidates);
  };
  Task<LoadedIndex> reading = _files.background(std::move(read));
  LoadedIndex loaded = co_await std::move(reading);
  if (debugPrintEnabled()) {
    for (const auto& line : loaded.unreadable) debugPrint(line);
  }

  if (loaded.parsed) {
    _shows = std::move(loaded.parsed->shows);
    _activeShowId = std::move(loaded.parsed->activeShowId);
  } else {
    _shows.clear();
    _activeShowId.clear();
  }

  Task<bool> reconciling = reconcile(playlistIndex, activePlaylistId);
  const bool changed = co_await std::move(reconciling);
  if (debugPrintEnabled()) {
    debugPrint("📋 [ShowManager] Carregados " + std::to_string(_shows.size()) + " shows de " +
               (loaded.parsed ? loaded.path : std::string("reconciliação")));
  }

  // Nothing is moved or written while an interrupted change is unresolved: the journal
  // still needs the files as they are.
  if (_journalRecoveryError) {
    if (debugPrintEnabled()) debugPrint("[ShowManager] Escritas bloqueadas até o journal ser recuperado.");
    co_return;
  }

  if (loaded.parsed && loaded.source != IndexSource::index) {
    Task<void> settingAside = setAsideCorruptIndex(index);
    co_await std::move(settingAside);
    Task<void> saving = save(&turn);
    co_await std::move(saving);
  } else if (changed) {
    Task<void> saving = save(&turn);
    co_await std::move(saving);
  }
}

Task<void> ShowManagerService::setAsideCorruptIndex(std::string indexPath) {
  const std::string target = indexPath + ".corrupt." + std::to_string(_clock->wallMillis());
  // In the index's write queue, so a save of the index can never meet the rename halfway.
  // A rename that fails is not fatal: the save that follows replaces the unreadable file,
  // and the fallback it was restored from stays untouched.
  std::function<void(LibraryFileSystem&)> job = [indexPath, target](LibraryFileSystem& files) {
    try {
      if (files.kindOf(indexPath) == EntryKind::missing) return;
      files.rename(indexPath, target, false);
    } catch (const FileStepError&) {
    }
  };
  Task<void> moving = _files.inQueue(indexPath, std::move(job));
  co_await std::move(moving);
}

IndexResult ShowManagerService::parseIndex(std::string_view text) {
  std::string syntaxError;
  const auto root = json::parse(text, &syntaxError);
  if (!root) return formatError("JSON ilegível: " + syntaxError);
  if (!root->is_object()) return formatError("Índice de shows não é um objeto.");
  const Json* version = member(*root, "version");
  const Json* active = member(*root, "active_show_id");
  const Json* shows = member(*root, "shows");
  if (!version || !version->is_number_integer() || !active || !active->is_string() || !shows || !shows->is_array()) {
    return formatError("Estrutura do índice de shows inválida.");
  }

  ParsedIndex parsed;
  std::unordered_set<std::string> ids;
  for (const auto& entry : *shows) {
    if (!entry.is_object()) return formatError("Show não é um objeto.");
    if (!hasValidFields(entry)) return formatError("Show contém campos inválidos.");
    const std::string& id = entry.at("id").get_ref<const std::string&>();
    if (!ids.insert(id).second || hasDuplicatePlaylists(entry.at("playlist_ids"))) {
      return formatError("IDs duplicados no índice de shows.");
    }
    auto show = Show::fromJson(entry);
    if (show.isFailure()) return formatError(show.failure().message);
    parsed.shows.push_back(std::move(show).value());
  }

  parsed.activeShowId = active->get<std::string>();
  const bool activeValid = parsed.shows.empty() ? parsed.activeShowId.empty() : ids.count(parsed.activeShowId) > 0;
  if (!activeValid) return formatError("active_show_id inválido.");
  return Success<ParsedIndex>(std::move(parsed));
}

std::string ShowManagerService::indexText(const std::vector<Show>& shows, const std::string& activeShowId) {
  Json root = Json::object();
  root["version"] = 2;
  root["active_show_id"] = activeShowId;
  root["shows"] = Show::listToJson(shows);
  return json::dump(root);
}

std::string ShowManagerService::toIndexJson() const {
  return indexText(_shows, _activeShowId);
}

namespace {

struct InFlight {
  explicit InFlight(int& count) : _count(count) { ++_count; }
  ~InFlight() { --_count; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  int& _count;
};

}  // namespace

Task<void> ShowManagerService::save(const TurnHold* held) {
  Task<std::string> saving = saveText(held);
  co_await std::move(saving);
}

Task<std::string> ShowManagerService::saveText(const TurnHold* held) {
  const InFlight counting(_savesInFlight);
  std::optional<TurnHold> own;
  if (held) {
    StorageTurns::require(*held, {TurnKey::showsIndex()});
  } else {
    // Behind every operation that holds the index: its rollback can never put back an index
    // without this save's change, and this save never lands between its steps.
    Task<TurnHold> waiting = _storage.turns().take({TurnKey::showsIndex()});
    own.emplace(co_await std::move(waiting));
  }
  if (_journalRecoveryError) {
    setLastSaveError(kSaveBlockedMessage);
    throw ShowLibraryStateError(kSaveBlockedMessage);
  }
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  // The library is taken now, in the turn: the last save written is the latest library. The
  // text is made on the thread pool (a large library takes a while to write out).
  std::vector<Show> shows = _shows;
  std::string activeShowId = _activeShowId;
  const std::string index = layout.showsIndex();
  const std::string journal = layout.journal();
  const bool inOperation = JournalHold::statusOf(journal) == JournalHold::Status::open;
  auto pendingJournal = std::make_shared<bool>(false);
  auto text = std::make_shared<std::string>();

  std::exception_ptr failure;
  try {
    std::function<void(LibraryFileSystem&)> job = [index, journal, shows = std::move(shows),
                                                   activeShowId = std::move(activeShowId), inOperation, pendingJournal,
                                                   text](LibraryFileSystem& files) {
      // A journal that no open operation holds will be rolled back at the next load, over
      // whatever is written here meanwhile.
      if (!inOperation && files.kindOf(journal) != EntryKind::missing) {
        *pendingJournal = true;
        throw ShowLibraryStateError(kSaveBlockedMessage);
      }
      *text = indexText(shows, activeShowId);
      const auto check = parseIndex(*text);
      if (check.isFailure()) {
        throw ShowLibraryStateError("Índice de shows recusado antes de salvar: " + check.failure().message);
      }
      file_steps::writeAtomically(files, index, *text, file_steps::Previous::keep);
    };
    Task<void> writingIndex = _files.inQueue(index, std::move(job));
    co_await std::move(writingIndex);
    Task<void> marking = _files.markChanged();
    co_await std::move(marking);
    Task<void> writingCopy = _files.write(layout.showsIndexLightCopy(), *text, file_steps::Previous::drop);
    co_await std::move(writingCopy);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (*pendingJournal) setBlocked("Há um journal pendente: " + journal);
    setLastSaveError(describeException(failure));
    std::rethrow_exception(failure);
  }
  setLastSaveError(std::nullopt);
  co_return std::move(*text);
}

Task<bool> ShowManagerService::reconcile(PlaylistNames& playlists, std::string activePlaylistId) {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string folder = layout.playlists();
  std::function<std::vector<std::string>(LibraryFileSystem&)> scan = [folder](LibraryFileSystem& files) {
    return scanPlaylistFolders(files, folder);
  };
  Task<std::vector<std::string>> scanning = _files.background(std::move(scan));
  const std::vector<std::string> found = co_await std::move(scanning);

  bool changed = false;
  // The map keeps its order but looks up by scanning: with a thousand playlists, a set of its
  // ids keeps this from being quadratic on the loop.
  std::unordered_set<std::string> known;
  for (const auto& entry : playlists) known.insert(entry.first);
  for (const auto& id : found) {
    if (known.count(id)) continue;
    playlists.set(id, recoveredName(id));
    changed = true;
  }

  std::unordered_set<std::string> listed;
  for (const auto& show : _shows) listed.insert(show.playlistIds().begin(), show.playlistIds().end());
  std::vector<std::string> orphans;
  for (const auto& id : found) {
    if (!listed.count(id)) orphans.push_back(id);
  }
  if (!orphans.empty()) {
    const auto recovered = find(kRecoveredShowId);
    if (recovered == _shows.end()) {
      _shows.emplace_back(kRecoveredShowId, kRecoveredShowName, orphans, _clock->localNow());
    } else {
      auto ids = recovered->playlistIds();
      for (const auto& id : orphans) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      *recovered = recovered->copyWith({.playlistIds = std::move(ids)});
    }
    changed = true;
  }

  if (ensureActiveShow(playlists, activePlaylistId)) changed = true;

  // Reported only: a show keeps a playlist whose folder is gone, so nothing the user
  // arranged is lost when a folder comes back.
  const std::unordered_set<std::string> foundSet(found.begin(), found.end());
  _danglingPlaylistIds.clear();
  for (const auto& show : _shows) {
    for (const auto& id : show.playlistIds()) {
      if (!foundSet.count(id)) _danglingPlaylistIds.insert(id);
    }
  }
  if (!_danglingPlaylistIds.empty() && debugPrintEnabled()) {
    std::string joined;
    for (const auto& id : _danglingPlaylistIds) joined += (joined.empty() ? "" : ", ") + id;
    debugPrint("[ShowManager] Referências sem diretório físico: " + joined);
  }
  co_return changed;
}

bool ShowManagerService::ensureActiveShow(const PlaylistNames& playlists, const std::string& activePlaylistId) {
  std::string resolved;
  if (!activePlaylistId.empty() && playlists.contains(activePlaylistId)) {
    resolved = activePlaylistId;
  } else if (playlists.contains(PlaylistIndex::kDefaultId) || playlists.empty()) {
    resolved = PlaylistIndex::kDefaultId;
  } else {
    resolved = playlists.begin()->first;
  }

  if (_shows.empty()) {
    std::string name = kDefaultShowName;
    if (resolved != PlaylistIndex::kDefaultId) {
      if (const auto* listedName = playlists.find(resolved); listedName && !listedName->empty()) name = *listedName;
    }
    _shows.emplace_back(kDefaultShowId, std::move(name), std::vector<std::string>{resolved}, _clock->localNow());
    _activeShowId = kDefaultShowId;
    return true;
  }

  bool changed = false;
  auto active = find(_activeShowId);
  if (active == _shows.end()) {
    _activeShowId = _shows.front().id();
    active = _shows.begin();
    changed = true;
  }
  if (resolved.empty() || showOfPlaylist(resolved)) return changed;
  auto ids = active->playlistIds();
  ids.push_back(resolved);
  *active = active->copyWith({.playlistIds = std::move(ids)});
  return true;
}

}  // namespace corvane
