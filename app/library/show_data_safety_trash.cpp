// ShowDataSafetyService: the playlist trash: moving a playlist folder into it with its
// metadata, listing it, and restoring from it.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_library_errors.h"
#include "app/storage/corvane_storage_service.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidEntry = "Entrada da lixeira inválida.";

// Builds a path with the platform's own separator; every path inside an entry is made here, so
// writer and readers agree on where its files lie.
std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

std::string utcStamp(std::int64_t micros) {
  return DateTime::fromMicrosecondsSinceEpoch(micros, true).toIso8601String();
}

// Writes the keys that readEntry and restoreFromTrash look up, so a renamed key must change there
// too. The content hash and the trash path are left out: an entry read back takes its path from
// the folder it was found in and carries no hash from disk.
std::string metadataText(const PlaylistTrashEntry& entry, const std::string& deletedAt) {
  Json meta = Json::object();
  meta["version"] = 2;
  meta["playlistId"] = entry.playlistId;
  meta["name"] = entry.name;
  meta["showIds"] = entry.showIds;
  meta["showName"] = entry.showName ? Json(*entry.showName) : Json(nullptr);
  meta["position"] = entry.position;
  meta["origin"] = playlistTrashOriginName(entry.origin);
  meta["deletedAt"] = deletedAt;
  return json::dump(meta);
}

// The entry of one trash folder, or none when its metadata does not read, its playlist id
// could not name a folder, or its playlist folder is gone (a move that never finished).
std::optional<PlaylistTrashEntry> readEntry(LibraryFileSystem& files, const std::string& folder) {
  if (files.kindOf(join(folder, "playlist")) != EntryKind::folder) return std::nullopt;
  auto text = files.readFile(join(folder, "metadata.json"));
  if (!text) return std::nullopt;
  const auto meta = json::parse(*text);
  if (!meta || !meta->is_object()) return std::nullopt;
  // A missing playlistId or a value of the wrong type makes nlohmann throw; the catch below turns
  // that into "no entry", so one damaged metadata file cannot fail the whole listing.
  try {
    PlaylistTrashEntry entry;
    entry.playlistId = meta->at("playlistId").get<std::string>();
    if (!library_ids::isSafe(entry.playlistId)) return std::nullopt;
    entry.trashPath = folder;
    const auto name = meta->find("name");
    // Absent and null both give the fallback name, while a name of another type, such as a number,
    // drops the entry.
    entry.name = name == meta->end() || name->is_null() ? "Playlist restaurada" : name->get<std::string>();
    if (const auto ids = meta->find("showIds"); ids != meta->end() && !ids->is_null()) {
      entry.showIds = ids->get<std::vector<std::string>>();
    }
    if (const auto show = meta->find("showName"); show != meta->end() && !show->is_null()) {
      entry.showName = show->get<std::string>();
    }
    if (const auto position = meta->find("position"); position != meta->end() && !position->is_null()) {
      entry.position = position->get<std::int64_t>();
    }
    // More lenient than the fields above: an origin that is not text is ignored and the entry
    // keeps its default.
    if (const auto origin = meta->find("origin"); origin != meta->end() && origin->is_string()) {
      entry.origin = playlistTrashOriginFromName(origin->get_ref<const std::string&>());
    }
    return entry;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

const char* playlistTrashOriginName(PlaylistTrashOrigin origin) {
  return origin == PlaylistTrashOrigin::show ? "show" : "act";
}

// Only the exact text "show" gives show; every other text, an unknown one included, reads as act.
PlaylistTrashOrigin playlistTrashOriginFromName(std::string_view name) {
  return name == "show" ? PlaylistTrashOrigin::show : PlaylistTrashOrigin::act;
}

// Checks the references, takes the playlist's turn, picks a free entry name, hashes the content,
// records the entry in the transaction if there is one, and only then moves the files. The
// returned entry carries the hash and the new path. A throw before the move leaves the playlist
// where it was.
Task<PlaylistTrashEntry> ShowDataSafetyService::moveToTrash(std::string name, std::string playlistId,
                                                            std::vector<std::string> listingShowIds,
                                                            std::vector<std::string> removedFromShowIds,
                                                            PlaylistTrashOrigin origin, std::int64_t position,
                                                            std::optional<std::string> showName,
                                                            std::optional<PlaylistCommit> transaction,
                                                            const TurnHold* held) {
  // Each show that lists the playlist must be among those it is being removed from. Listing {a, b}
  // with removed {a} throws because of b; listing {a} with removed {a, c} passes, and so does an
  // empty listing.
  for (const auto& id : listingShowIds) {
    if (std::find(removedFromShowIds.begin(), removedFromShowIds.end(), id) == removedFromShowIds.end()) {
      throw ShowLibraryStateError("Playlist ainda referenciada por outro show.");
    }
  }
  if (transaction && !transaction->isOpen()) throw ShowLibraryStateError("O journal desta operação já foi fechado.");
  // The turns of the caller's operation, else those of the transaction when they cover the
  // playlist, else the playlist's own for this move.
  const TurnKey key = TurnKey::playlist(playlistId);
  if (!held && transaction && transaction->turns() && transaction->turns()->holds(key)) held = transaction->turns();
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {key});
  // Kept in a local to the end of the coroutine, so a turn taken here lasts across every co_await
  // below.
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  _files.storage().noteChangedElsewhere(playlistId);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string folder = layout.playlistFolder(playlistId);
  const std::string single = layout.legacyPlaylistFile(playlistId);
  const std::string trash = layout.trash();

  // The entry's name and hash first: with a journal, the record is on disk before anything of
  // the entry exists, so a crash at any later step leaves nothing the rollback does not know.
  std::string entryName;
  std::string entryPath;
  // Asks the clock again on each pass until no file or folder has the name, so an existing entry
  // is never written into.
  for (;;) {
    std::string stamp = utcStamp(_clock->nextMicros());
    // Windows does not allow ':' in file names: a time of 10:20:30 becomes 10-20-30, which still
    // sorts by time.
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    entryName = stamp + "_" + playlistId;
    entryPath = join(trash, entryName);
    std::function<EntryKind(LibraryFileSystem&)> look = [entryPath](LibraryFileSystem& files) {
      return files.kindOf(entryPath);
    };
    Task<EntryKind> looking = _files.background(std::move(look));
    const EntryKind taken = co_await std::move(looking);
    if (taken == EntryKind::missing) break;
  }

  std::function<std::pair<bool, std::string>(LibraryFileSystem&)> hash = [folder, single](LibraryFileSystem& files) {
    // The flag in the result says which form was found, and the move below follows it. When both
    // forms exist the folder wins and the single file stays put. The single file is hashed under
    // "playlist.json", the name it gets inside the trash.
    if (files.kindOf(folder) == EntryKind::folder) return std::make_pair(true, file_steps::contentHash(files, folder));
    if (files.kindOf(single) == EntryKind::file) {
      return std::make_pair(false, file_steps::hashEntries(files, {{"playlist.json", single}}));
    }
    throw ShowLibraryStateError("Playlist não encontrada.");
  };
  Task<std::pair<bool, std::string>> hashing = _files.background(std::move(hash));
  const std::pair<bool, std::string> hashed = co_await std::move(hashing);

  PlaylistTrashEntry entry;
  entry.playlistId = playlistId;
  entry.trashPath = entryPath;
  entry.name = std::move(name);
  entry.contentHash = hashed.second;
  entry.showIds = std::move(removedFromShowIds);
  entry.showName = std::move(showName);
  entry.position = position;
  entry.origin = origin;

  if (transaction) {
    Task<void> recording = transaction->recordTrash(entry);
    co_await std::move(recording);
  }

  // The clock gives milliseconds and utcStamp takes microseconds: 1500 becomes 1500000. This is a
  // separate reading from the one in the entry's name, so the two times can differ.
  const std::string deletedAt = utcStamp(_clock->wallMillis() * 1000);
  const std::string meta = metadataText(entry, deletedAt);
  const bool movesFolder = hashed.first;
  std::function<void(LibraryFileSystem&)> move = [entryPath, meta, folder, single, movesFolder, layout,
                                                  trash](LibraryFileSystem& files) {
    try {
      file_steps::makeFolders(files, entryPath);
      // The metadata goes in before the playlist. Until the rename below, readEntry finds no
      // playlist folder and passes the entry over; once the playlist is there, its metadata is
      // too.
      file_steps::writeAtomically(files, join(entryPath, "metadata.json"), meta, file_steps::Previous::drop);
      const std::string inTrash = join(entryPath, "playlist");
      if (movesFolder) {
        files.rename(folder, inTrash, false);
      } else {
        // A single-file playlist is wrapped in a folder here, so the trash holds one shape and a
        // restore brings it back as a playlist folder.
        files.makeFolder(inTrash);
        files.rename(single, join(inTrash, "playlist.json"), false);
      }
      files.syncFolder(entryPath);
      files.syncFolder(layout.playlists());
    } catch (...) {
      // A half-made entry would be listed as a playlist that cannot come back.
      try {
        const std::string moved = join(entryPath, movesFolder ? "playlist" : "playlist/playlist.json");
        // The entry is removed only while the playlist has not arrived in it. If a sync failed
        // after the rename, the entry holds the playlist itself and deleting it would lose the
        // data. A failure of this cleanup is swallowed so that the first error is the one
        // rethrown.
        if (files.kindOf(moved) == EntryKind::missing) file_steps::removeTree(files, entryPath);
      } catch (...) {
      }
      throw;
    }
  };
  Task<void> moving = _files.background(std::move(move));
  co_await std::move(moving);
  // Reached only after the move succeeded; a failed move throws at the co_await above.
  _files.storage().noteGone(playlistId);
  co_return entry;
}

// Reads without taking a turn. Folders that readEntry rejects are left out silently, and plain
// files in the trash are skipped.
Task<std::vector<PlaylistTrashEntry>> ShowDataSafetyService::listTrash() {
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string trash = layout.trash();
  std::function<std::vector<PlaylistTrashEntry>(LibraryFileSystem&)> job = [trash](LibraryFileSystem& files) {
    std::vector<FolderEntry> folders = files.listFolder(trash);
    // Entry names begin with their time: in name order the trash reads oldest first.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<PlaylistTrashEntry> entries;
    for (const auto& folder : folders) {
      if (folder.kind != EntryKind::folder) continue;
      if (auto entry = readEntry(files, join(trash, folder.name))) entries.push_back(std::move(*entry));
    }
    return entries;
  };
  Task<std::vector<PlaylistTrashEntry>> listing = _files.background(std::move(job));
  std::vector<PlaylistTrashEntry> entries = co_await std::move(listing);
  co_return entries;
}

// Moves the playlist folder back and deletes the rest of the entry. Of the argument only the
// playlist id and the trash path are used; putting the playlist back into its shows is not done
// here.
Task<void> ShowDataSafetyService::restoreFromTrash(PlaylistTrashEntry entry, const TurnHold* held) {
  Task<std::shared_ptr<TurnHold>> taking = turnsFor(held, {TurnKey::playlist(entry.playlistId)});
  std::shared_ptr<TurnHold> own = co_await std::move(taking);
  _files.storage().noteChangedElsewhere(entry.playlistId);
  Task<LibraryLayout> resolving = _files.layout();
  const LibraryLayout layout = co_await std::move(resolving);
  const std::string root = entry.trashPath;
  // Only a folder directly in Trash/playlists is an entry; any other path is not followed.
  if (!library_paths::isInside(layout.trash(), root) ||
      library_paths::normal(fs::path(library_paths::normal(root)).parent_path().string()) !=
          library_paths::normal(layout.trash())) {
    throw ShowLibraryStateError(kInvalidEntry);
  }
  std::function<void(LibraryFileSystem&)> job = [root, layout](LibraryFileSystem& files) {
    const std::string inTrash = join(root, "playlist");
    // A missing playlist folder and missing metadata both leave the text empty and end in the same
    // error, before anything is touched.
    auto text = files.kindOf(inTrash) == EntryKind::folder ? files.readFile(join(root, "metadata.json"))
                                                           : std::optional<std::string>();
    if (!text) throw ShowLibraryStateError(kInvalidEntry);
    const auto meta = json::parse(*text);
    const auto id = meta && meta->is_object() ? meta->find("playlistId") : Json::const_iterator();
    // The order of the tests matters: when the metadata is not an object, id is a default
    // iterator, and the first two tests stop before it is compared or read.
    if (!meta || !meta->is_object() || id == meta->end() || !id->is_string() ||
        !library_ids::isSafe(id->get_ref<const std::string&>())) {
      throw ShowLibraryStateError(kInvalidEntry);
    }
    const std::string target = layout.playlistFolder(id->get<std::string>());
    // Refuses rather than merging or overwriting; the trash entry stays whole, so the restore can
    // be tried again once the id is free.
    if (files.kindOf(target) != EntryKind::missing) throw ShowLibraryStateError("Já existe uma playlist com este ID.");
    file_steps::makeFolders(files, layout.playlists());
    // The playlist is moved out and the move synced before the entry is deleted. A stop in between
    // leaves an entry without its playlist folder, which the listing passes over, while the
    // playlist is already back.
    files.rename(inTrash, target, false);
    files.syncFolder(layout.playlists());
    file_steps::removeTree(files, root);
    files.syncFolder(layout.trash());
  };
  Task<void> restoring = _files.background(std::move(job));
  co_await std::move(restoring);
}

}  // namespace corvane
