#pragma once

#include <string>
#include <string_view>

// Where each file lies in the data folder. Every name that comes from outside (a playlist
// id) is checked by requireSafeId before it is joined here.
namespace corvane::storage_layout {

inline constexpr const char* kIndexFileName = "playlists_index.json";
inline constexpr const char* kPlaylistsFolderName = "Playlists";
inline constexpr const char* kPlaylistFileName = "playlist.json";
inline constexpr const char* kBackupsFolderName = "Backups";
inline constexpr const char* kIndexLightCopyName = "playlists_index_latest.json";
inline constexpr const char* kSettingsCopyName = "settings_latest.json";

// Throws InvalidPlaylistIdError (see corvane_storage_service.h) for an id that cannot name
// one folder.
void requireSafeId(std::string_view id);

std::string indexFile(const std::string& base);
std::string playlistsFolder(const std::string& base);
std::string playlistFolder(const std::string& base, const std::string& id);
std::string playlistFile(const std::string& base, const std::string& id);
std::string backupsFolder(const std::string& base);
std::string indexLightCopy(const std::string& base);
std::string playlistLightCopy(const std::string& base, const std::string& id);
std::string emptyMarker(const std::string& base, const std::string& id);
std::string settingsCopy(const std::string& base);

// Creates the folder with its parents; throws StorageError with the file system's reason.
void ensureFolder(const std::string& folder);

}  // namespace corvane::storage_layout
