#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/task.h"
#include "app/models/show.h"
#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"

namespace corvane {

class IPlaylistRepository;
class ShowBloc;

// What the ghost cell at the end of the cue list shows about the next playlist.
struct GhostCellData {
  std::optional<std::string> playlistName;
  std::optional<std::string> firstCueTitle;
  bool operator==(const GhostCellData&) const = default;
};

// Which playlist of the active show follows the one on screen, what the ghost cell shows
// about it and which of its cues can be prepared before the page turns. It never fails: no
// active show, an id the show does not list or a failing load all answer none (or false).
// One per home screen, over that screen's ShowBloc. Loop thread only; the service must
// outlive the tasks it returns.
class PlaylistNavigationService {
 public:
  PlaylistNavigationService(std::shared_ptr<ShowBloc> shows, std::shared_ptr<IPlaylistRepository> playlists);

  std::optional<Show> activeShow() const;
  std::optional<std::string> nextPlaylistId(const std::string& currentId) const;
  // An id the show does not list counts as not last (true), although it has no next id.
  bool hasNextPlaylist(const std::string& currentId) const;
  // The next playlist's name from `names` and its first cue's title; the name alone when the
  // load fails.
  Task<std::optional<GhostCellData>> nextPlaylistGhost(std::string currentId, PlaylistNames names);
  // The first audio cue with a sound path of the next playlist.
  Task<std::optional<SimpleCue>> firstCueOfNextPlaylist(std::string currentId);

 private:
  std::shared_ptr<ShowBloc> _shows;
  std::shared_ptr<IPlaylistRepository> _playlists;
};

}  // namespace corvane
