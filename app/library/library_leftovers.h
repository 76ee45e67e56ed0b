#pragma once

#include <string>
#include <vector>

#include "app/library/library_layout.h"

namespace corvane {

class LibraryFileSystem;

// The temporaries that killed saves leave in the data folder and that no start would ever
// clear: the readers never take them, or take them only behind a file that reads. A killed
// save of a playlist, an index or a light copy keeps its ".tmp" while the reader would fall
// back on it (the main file and its ".bak" do not read); everything else goes.
namespace library_leftovers {

struct Temporary {
  // The temporary itself.
  std::string path;
  // The write queue it belongs to (the file whose write made it): it is judged and removed
  // in that queue, so a save of the file under way is never cut short.
  std::string queue;
  // The file it stands in for, when a reader may fall back on it: removed only while this
  // file or its ".bak" reads. Empty: nothing reads it.
  std::string fallbackOf;
  enum class Kind { none, playlist, lightCopy } kind = Kind::none;
};

// The temporaries of Playlists/<id> and Backups. Runs on the thread pool.
std::vector<Temporary> find(LibraryFileSystem& files, const LibraryLayout& layout);
// Removes the temporary when it is still a leftover; whether it did. Runs in its queue.
bool removeIfLeftover(LibraryFileSystem& files, const Temporary& temporary);

}  // namespace library_leftovers

}  // namespace corvane
