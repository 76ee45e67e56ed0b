#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why a playlist went to the trash: alone (deleted, or removed by a reset, a merge or a
// failed creation) or with its whole show. Stored by name.
enum class PlaylistTrashOrigin { act, show };

const char* playlistTrashOriginName(PlaylistTrashOrigin origin);
// `act` for any other word.
PlaylistTrashOrigin playlistTrashOriginFromName(std::string_view name);

// One playlist in the trash. contentHash is set on the entry a trash move returns and none
// on entries read back from the trash.
struct PlaylistTrashEntry {
  std::string playlistId;
  std::string trashPath;
  std::string name;
  std::optional<std::string> contentHash;
  std::vector<std::string> showIds;
  std::optional<std::string> showName;
  std::int64_t position = -1;
  PlaylistTrashOrigin origin = PlaylistTrashOrigin::act;

  friend bool operator==(const PlaylistTrashEntry&, const PlaylistTrashEntry&) = default;
};

}  // namespace corvane
