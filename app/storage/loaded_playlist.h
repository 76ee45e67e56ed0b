#pragma once

#include <cstdint>
#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

// What an edited list is based on: the playlist's revision when it was read, that is, how many
// times in this run a writer other than the editors' own saves (an operation of the show
// library) had changed it by then. It travels with the list from its read to its save, so a
// save is judged by what its own list was read from, whoever else read the file meanwhile.
struct PlaylistRevision {
  std::uint64_t changesElsewhere = 0;

  friend bool operator==(const PlaylistRevision&, const PlaylistRevision&) = default;
};

// A playlist read for editing.
struct LoadedPlaylist {
  std::vector<SimpleCue> cues;
  PlaylistRevision revision;
  // The list is empty because it was saved empty (its empty marker stands), as a playlist the
  // application has just created is; an empty list without it may be a damaged file.
  bool savedEmpty = false;
};

}  // namespace corvane
