#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/state_holder.h"
#include "app/state/playlist_state.h"

namespace corvane {

class IPlaylistRepository;

// --- events (values compared field by field) ---

// `index` is where to insert; below 0 or past the end appends.
struct CueAdded {
  SimpleCue cue;
  int index = -1;
  bool operator==(const CueAdded&) const = default;
};
// 0-based.
struct CueRemoved {
  int index = 0;
  bool operator==(const CueRemoved&) const = default;
};
// 0-based.
struct CueUpdated {
  int index = 0;
  SimpleCue cue;
  bool operator==(const CueUpdated&) const = default;
};
struct CuesBulkSet {
  std::vector<SimpleCue> cues;
  bool operator==(const CuesBulkSet&) const = default;
};
// 0-based; `newIndex` counts positions before the removal, as a drag-and-drop list reports
// its drop point.
struct CuesReordered {
  int oldIndex = 0;
  int newIndex = 0;
  bool operator==(const CuesReordered&) const = default;
};
// 1-based.
struct CurrentIndexChanged {
  int index = 1;
  bool operator==(const CurrentIndexChanged&) const = default;
};
struct PlaylistIndexUpdated {
  std::string activeId;
  PlaylistNames playlistIndex;
  bool operator==(const PlaylistIndexUpdated&) const = default;
};

// The cue list on screen with its needle. It reads and writes no file: the home screen loads,
// switches and saves playlists through the playlist repository and reports the outcome here.
// Out-of-range indices are ignored. Loop thread only.
class PlaylistBloc final : public Bloc<PlaylistState> {
 public:
  // The repository is kept for the home screen's sake; no event uses it.
  explicit PlaylistBloc(std::shared_ptr<IPlaylistRepository> repository = nullptr);

  const std::shared_ptr<IPlaylistRepository>& repository() const { return _repository; }

 private:
  void onCueAdded(const CueAdded& e);
  void onCueRemoved(const CueRemoved& e);
  void onCueUpdated(const CueUpdated& e);
  void onCuesReordered(const CuesReordered& e);
  void onCurrentIndexChanged(const CurrentIndexChanged& e);

  std::shared_ptr<IPlaylistRepository> _repository;
};

}  // namespace corvane
