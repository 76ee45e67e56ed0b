/*
 * Puts the data folder back as a journal describes it. rollbackJournal goes through the file
 * snapshots, the created media, the created folders and the trash records in that order, then has
 * verify compare the disk with the journal. A failing step is noted and the rest still run; at the
 * end all notes are thrown as one error, or none if the list is empty. Paths come from the
 * journal, so each kind of step checks where its path lies before it changes anything.
 */
#include "app/library/journal_rollback.h"

#include <exception>
#include <filesystem>
#include <functional>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/library/show_library_errors.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string parentOf(const std::string& path) {
  return fs::path(library_paths::normal(path)).parent_path().string();
}

bool sameFolder(const std::string& a, const std::string& b) {
  return library_paths::normal(a) == library_paths::normal(b);
}

// Anything but missing counts, so a plain file in a playlist's place is also seen as there.
bool exists(LibraryFileSystem& files, const std::string& path) {
  return files.kindOf(path) != EntryKind::missing;
}

// A record written by this library names an entry folder directly in Trash/playlists, the
// "playlist" folder in it and a folder directly in Playlists; a journal that says otherwise
// was not written by it and is not followed.
bool recordInPlace(const LibraryLayout& layout, const JournalTrashRecord& record) {
  // undoTrashRecord later deletes record.root with all its content and moves a folder to
  // record.target, so both must lie exactly one level below their expected folders.
  return library_paths::isInside(layout.trash(), record.root) && sameFolder(parentOf(record.root), layout.trash()) &&
         sameFolder(record.trashed, record.root + "/playlist") &&
         library_paths::isInside(layout.playlists(), record.target) &&
         sameFolder(parentOf(record.target), layout.playlists());
}

// The root comes from the journal itself, so being inside it is not enough: the folder must also
// lie in the Playlists folder that the layout names.
bool folderRemovable(const LibraryLayout& layout, const JournalCreatedDirectory& folder) {
  return library_paths::isInside(folder.root, folder.path) && library_paths::isInside(layout.playlists(), folder.path);
}

// Files under Backups are light copies and markers, fallbacks themselves: no ".bak" of them.
// Nor of a ".bak", nor of a file whose ".bak" the journal puts back itself: written back over
// the file, the operation's uncommitted content would otherwise become its ".bak".
file_steps::Previous previousFor(const LibraryLayout& layout, const JournalDocument& doc, const std::string& path) {
  if (library_paths::isInside(layout.backups(), path) || path.ends_with(".bak")) return file_steps::Previous::drop;
  const std::string previous = library_paths::normal(path + ".bak");
  // Searches the whole list, so the order of the snapshots does not matter. If the journal holds
  // both a.json and a.json.bak, restoring a.json after its .bak would otherwise overwrite the .bak
  // just restored.
  for (const auto& snapshot : doc.files) {
    if (library_paths::normal(snapshot.path) == previous) return file_steps::Previous::drop;
  }
  return file_steps::Previous::keep;
}

std::string outside(const std::string& path) {
  return "Caminho fora da pasta de dados: " + path;
}

// Changes nothing and trusts no step's result: it looks at the disk again. A step that failed may
// therefore appear twice in the summary, once with its own error and once as a finding here.
std::vector<std::string> verify(LibraryFileSystem& files, const LibraryLayout& layout, const JournalDocument& doc) {
  std::vector<std::string> findings;
  auto finding = [&findings](const std::string& message) { findings.push_back("Bad state: " + message); };
  const std::string& data = layout.dataFolder();
  for (const auto& snapshot : doc.files) {
    if (!library_paths::isInside(data, snapshot.path)) continue;  // reported by its step
    std::optional<std::string> now;
    try {
      now = files.readFile(snapshot.path);
    } catch (const FileStepError&) {
      finding("Snapshot não restaurado: " + snapshot.path);
      continue;
    }
    // One comparison covers both cases: no content on both sides means a new file is gone, and
    // equal texts mean an old one is back. An empty file does not equal a missing one.
    if (now != snapshot.raw) finding("Snapshot não restaurado: " + snapshot.path);
  }
  for (const auto& media : doc.createdMedia) {
    if (library_paths::isInside(layout.playlists(), media) && exists(files, media)) {
      finding("Mídia parcial não removida: " + media);
    }
  }
  if (doc.createdDirectories) {
    for (const auto& folder : *doc.createdDirectories) {
      // Tests against the data folder, which is wider than folderRemovable, so a folder that the
      // rollback declined to remove is still reported if it exists.
      if (library_paths::isInside(data, folder.path) && exists(files, folder.path)) {
        finding("Diretório parcial não removido: " + folder.path);
      }
    }
  }
  for (const auto& record : doc.trash) {
    if (!recordInPlace(layout, record)) continue;  // reported by its step
    const bool target = exists(files, record.target);
    // Restored means both present at the target and gone from the trash.
    if (!target || exists(files, record.trashed)) finding("Playlist da lixeira não restaurada: " + record.target);
  }
  return findings;
}

}  // namespace

// Works from what is on disk, so it can be repeated. Only the trashed folder there: it is moved
// back. Only the target there: the move was already undone or never happened, and just the check
// and the cleanup remain. Both or neither: it throws and leaves the disk alone.
void undoTrashRecord(LibraryFileSystem& files, const LibraryLayout& layout, const JournalTrashRecord& record) {
  if (!recordInPlace(layout, record)) throw ShowLibraryStateError("Registro da lixeira fora do lugar: " + record.root);
  const std::string& target = record.target;
  const std::string& trashed = record.trashed;
  std::optional<std::string> hash = record.contentHash;
  const bool targetThere = exists(files, target);
  const bool trashedThere = exists(files, trashed);
  if (targetThere && trashedThere) throw ShowLibraryStateError("Colisão ao restaurar Trash: " + target);
  if (trashedThere) {
    // Taken before the move when the journal has no hash, so that the check below can still
    // compare the content before and after.
    if (!hash) hash = file_steps::contentHash(files, trashed);
    files.rename(trashed, target, false);
    files.syncFolder(layout.playlists());
  } else if (!targetThere) {
    throw ShowLibraryStateError("Playlist ausente no destino e na Trash: " + target);
  }
  // Asks the disk again, since the two flags above describe the state before the move.
  if (exists(files, target) && !exists(files, trashed)) {
    if (hash && file_steps::contentHash(files, target) == *hash) {
      // The trash entry is deleted only once the restored content has matched the hash. With a
      // different hash, or none to compare, it stays and the error below is thrown.
      file_steps::removeTree(files, record.root);
      files.syncFolder(layout.trash());
      return;
    }
    throw ShowLibraryStateError("Conteúdo restaurado não corresponde à Trash: " + target);
  }
  throw ShowLibraryStateError("Playlist da Trash não foi restaurada: " + target);
}

// The parameters are taken by value because the coroutine suspends: its frame then owns them until
// the last step, whatever the caller does with its own copies.
Task<void> rollbackJournal(LibraryFiles files, LibraryLayout layout, JournalDocument doc) {
  std::vector<std::string> errors;
  const std::string data = layout.dataFolder();

  for (const auto& snapshot : doc.files) {
    // Each step has its own slot and try block, so one failure becomes a line in `errors` and the
    // loop moves on to the next entry.
    std::exception_ptr failure;
    try {
      if (!library_paths::isInside(data, snapshot.path)) throw ShowLibraryStateError(outside(snapshot.path));
      if (snapshot.raw) {
        Task<void> writing = files.write(snapshot.path, *snapshot.raw, previousFor(layout, doc, snapshot.path));
        co_await std::move(writing);
      } else {
        const std::string path = snapshot.path;
        // The file did not exist before the operation: a temporary of it beside it is the
        // operation's half-written first version, and goes with it.
        std::function<void(LibraryFileSystem&)> job = [path](LibraryFileSystem& fs) {
          bool removed = false;
          for (const std::string& each : {path, path + ".tmp"}) {
            if (fs.kindOf(each) == EntryKind::missing) continue;
            fs.removeFile(each);
            removed = true;
          }
          // When nothing was removed there is nothing to make lasting, and the folder itself may
          // not exist.
          if (removed) fs.syncFolder(parentOf(path));
        };
        Task<void> removing = files.inQueue(path, std::move(job));
        co_await std::move(removing);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) errors.push_back(errorText(failure));
  }

  for (const auto& media : doc.createdMedia) {
    std::exception_ptr failure;
    try {
      // Narrower than for snapshots: created media must lie in Playlists, not just somewhere in
      // the data folder.
      if (!library_paths::isInside(layout.playlists(), media)) throw ShowLibraryStateError(outside(media));
      std::function<void(LibraryFileSystem&)> job = [media](LibraryFileSystem& fs) {
        // Already gone counts as done, so a rollback that was cut short can run again.
        if (fs.kindOf(media) == EntryKind::missing) return;
        fs.removeFile(media);
        fs.syncFolder(parentOf(media));
      };
      Task<void> removing = files.background(std::move(job));
      co_await std::move(removing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) errors.push_back(errorText(failure));
  }

  if (doc.createdDirectories) {
    for (const auto& folder : *doc.createdDirectories) {
      std::exception_ptr failure;
      try {
        if (!library_paths::isInside(data, folder.path)) throw ShowLibraryStateError(outside(folder.path));
        // A folder inside the data folder that fails this test is left in place without an error
        // here; verify reports it.
        if (folderRemovable(layout, folder)) {
          const std::string path = folder.path;
          std::function<void(LibraryFileSystem&)> job = [path](LibraryFileSystem& fs) {
            // If a parent was listed before its child, removing the parent took the child along,
            // and the child's turn ends here.
            if (fs.kindOf(path) == EntryKind::missing) return;
            file_steps::removeTree(fs, path);
            fs.syncFolder(parentOf(path));
          };
          Task<void> removing = files.background(std::move(job));
          co_await std::move(removing);
        }
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) errors.push_back(errorText(failure));
    }
  }

  // Comes after the created folders: if the operation made a new folder where a trashed playlist
  // used to be, that folder has to go first, or undoTrashRecord would find both places taken and
  // refuse.
  for (const auto& record : doc.trash) {
    std::exception_ptr failure;
    try {
      std::function<void(LibraryFileSystem&)> job = [layout, record](LibraryFileSystem& fs) {
        undoTrashRecord(fs, layout, record);
      };
      Task<void> undoing = files.background(std::move(job));
      co_await std::move(undoing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) errors.push_back(errorText(failure));
  }

  {
    // The verification runs even after failed steps, and if it fails itself, that too becomes an
    // entry in the summary.
    std::exception_ptr failure;
    try {
      std::function<std::vector<std::string>(LibraryFileSystem&)> job = [layout, doc](LibraryFileSystem& fs) {
        return verify(fs, layout, doc);
      };
      Task<std::vector<std::string>> verifying = files.background(std::move(job));
      std::vector<std::string> findings = co_await std::move(verifying);
      errors.insert(errors.end(), findings.begin(), findings.end());
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) errors.push_back(errorText(failure));
  }

  if (errors.empty()) co_return;
  // Two errors A and B read "Rollback incompleto: A; B".
  std::string summary = "Rollback incompleto: ";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) summary += "; ";
    summary += errors[i];
  }
  throw ShowLibraryStateError(summary);
}

}  // namespace corvane
