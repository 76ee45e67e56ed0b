// The shows index file of ShowManagerService: the strict reader, the writer, and the
// reconciliation with the playlist folders.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_set>

#include "base/atomic_file.h"
#include "base/background.h"
#include "base/json.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/safe_paths.h"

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
bool holdsCueList(const std::string& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const auto text = atomic_file::readFile(file);
  if (!text) return false;
  const auto parsed = json::parse(*text);
  if (!parsed) return false;
  if (parsed->is_array()) return true;
  if (!parsed->is_object()) return false;
  const auto it = parsed->find("cues");
  return it != parsed->end() && it->is_array();
}

// Runs on the thread pool: the playlist folders holding a usable playlist file, by name.
// The names are sorted so that recovered playlists join their show in a stable order
// whatever order the file system lists them in. A folder name that could not be a playlist
// id is passed over: every later use of it would be refused.
std::vector<std::string> scanPlaylistFolders(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw StorageError(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    const std::string id = it->path().filename().string();
    if (!safe_paths::isSafeName(id)) continue;
    if (holdsCueList((it->path() / "playlist.json").string())) found.push_back(id);
  }
  if (ec) throw StorageError(ec.message());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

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

std::string ShowManagerService::toIndexJson() const {
  Json root = Json::object();
  root["version"] = 2;
  root["active_show_id"] = _activeShowId;
  root["shows"] = Show::listToJson(_shows);
  return json::dump(root);
}

Task<bool> ShowManagerService::reconcile(PlaylistNames& playlists, std::string activePlaylistId) {
  Task<std::string> locating = _storage.playlistsDirectory();
  const std::string folder = co_await std::move(locating);
  auto scan = [folder] { return scanPlaylistFolders(folder); };
  Task<std::vector<std::string>> scanning = runInBackground(_loop, std::move(scan));
  const std::vector<std::string> found = co_await std::move(scanning);

  bool changed = false;
  for (const auto& id : found) {
    if (playlists.contains(id)) continue;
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
    const auto recovered =
        std::find_if(_shows.begin(), _shows.end(), [](const Show& s) { return s.id() == kRecoveredShowId; });
    if (recovered == _shows.end()) {
      _shows.emplace_back(kRecoveredShowId, kRecoveredShowName, orphans, DateTime::now());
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
    _shows.emplace_back(kDefaultShowId, std::move(name), std::vector<std::string>{resolved}, DateTime::now());
    _activeShowId = kDefaultShowId;
    return true;
  }

  bool changed = false;
  auto active = std::find_if(_shows.begin(), _shows.end(), [&](const Show& s) { return s.id() == _activeShowId; });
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
