#pragma once

#include <string>
#include <vector>

#include "base/task.h"
#include "app/models/show.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// The show library as the show state holder sees it. Failures of the library reach the
// caller unchanged. Loop thread only.
class IShowRepository {
 public:
  virtual ~IShowRepository() = default;

  // Loads the library, reconciles it with the playlists and the given index, and saves it.
  virtual Task<void> load(std::string activePlaylistId, PlaylistNames playlistIndex) = 0;
  // The shows in library order, a copy taken now.
  virtual std::vector<Show> shows() const = 0;
  // "" before the first load.
  virtual std::string activeShowId() const = 0;
};

}  // namespace corvane
