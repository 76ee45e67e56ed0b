#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/task.h"
#include "app/models/ordered_map.h"

namespace corvane {

// The known playlists, id -> display name, in display order.
using PlaylistNames = OrderedMap<std::string, std::string>;

// The playlist index (playlists_index.json) as the storage service hands it out: the id of
// the playlist the home screen has open and the known playlists. A value; two indexes are
// equal only when their entries are the same in the same order.
struct PlaylistIndex {
  static constexpr const char* kDefaultId = "default";
  static constexpr const char* kDefaultName = "Default";

  std::string activeId = kDefaultId;
  PlaylistNames playlists;

  // {"activeId": "default", "playlists": {"default": "Default"}}: what a load falls back to.
  static PlaylistIndex fresh();

  friend bool operator==(const PlaylistIndex& a, const PlaylistIndex& b);
};

namespace playlist_index_json {

// The index file's text: {"activeId": ..., "playlists": {...}} without whitespace; an absent
// active id is written as null.
std::string encode(const std::optional<std::string>& activeId, const PlaylistNames& playlists);

// Reads an index file: "activeId" a text ("default" when missing or null), "playlists" an
// object of texts ({"default": "Default"} when missing or null). Anything else (not JSON, a
// value of the wrong kind) is refused with the reason. Entries whose id could not name a
// folder (see safe_paths::isSafeName) are dropped: every later use of such an id would fail.
std::optional<PlaylistIndex> decode(std::string_view text, std::string* error = nullptr);

// Reads the index light copy (Backups/playlists_index_latest.json): "playlists" as texts
// (empty when absent); nothing when it holds no playlist; "activeId" when it is a text that
// names a listed playlist, else the first listed id. `error` is set only when the text could
// not be read, not when it lists nothing.
std::optional<PlaylistIndex> decodeLightCopy(std::string_view text, std::string* error = nullptr);

}  // namespace playlist_index_json

// What the home preferences ask of the playlist repository about the index. The playlist
// repository implements it by forwarding to CorvaneStorageService; without one the home
// preferences reach the storage service directly, with the same effect.
class IPlaylistIndexRepository {
 public:
  virtual ~IPlaylistIndexRepository() = default;
  // The index, loaded and repaired; none when the repository could not give one.
  virtual Task<std::optional<PlaylistIndex>> loadPlaylistIndex() = 0;
  // Writes the index, reports the change and writes the index light copy; fails with the
  // index file's write error.
  virtual Task<void> savePlaylistIndex(std::optional<std::string> activeId, PlaylistNames playlists) = 0;
};

}  // namespace corvane
