#pragma once

#include <string>
#include <vector>

#include "app/models/simple_cue.h"
#include "base/task.h"

namespace corvane {

class LibraryFileSystem;
class Loop;

// The build switch of the stage-development copy; off in the delivered build.
inline constexpr bool stageDevEnabled = false;

// The copy of a playlist as it stood before stage development began: "before-stage-dev.json"
// in the playlist's folder, made once (the first save that finds stored cues) and never
// updated. Requests for a folder whose copy is being written join that write. Loop thread
// only; the file steps run on the thread pool.
class StageDevBackup {
 public:
  static constexpr const char* kFileName = "before-stage-dev.json";

  // `storedCues`: the playlist as the storage service loads it now; nothing is made without
  // cues. The copy is the text of "playlist.json", or the stored cues when that file is gone.
  static Task<void> ensure(Loop& loop, std::string playlistFolder, std::vector<SimpleCue> storedCues,
                           LibraryFileSystem* files = nullptr);

  // Writes running now, by folder (for tests).
  static std::size_t runningWrites();
};

}  // namespace corvane
