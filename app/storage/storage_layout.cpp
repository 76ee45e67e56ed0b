/*
 * Builds the path of each stored file and folder from a base folder, and offers the two checks a
 * save needs around them. The path functions neither test an id nor touch the disk, so
 * requireSafeId belongs before them and ensureFolder before a write into a new folder.
 */
#include "app/storage/storage_layout.h"

#include <filesystem>
#include <system_error>

#include "app/storage/corvane_storage_service.h"
#include "app/storage/safe_paths.h"

namespace corvane::storage_layout {

namespace fs = std::filesystem;

namespace {

std::string join(const std::string& folder, std::string_view name) {
  // An absolute `name` would replace `folder` entirely under this operator, which is one reason
  // ids must be checked first.
  return (fs::path(folder) / fs::path(std::string(name))).string();
}

}  // namespace

void requireSafeId(std::string_view id) {
  std::string reason;
  if (!safe_paths::isSafeName(id, &reason)) {
    std::string shown;
    // A raw NUL would cut the message short where it is read as a C string, so it is spelled out.
    for (char c : id) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw InvalidPlaylistIdError("invalid playlist id \"" + shown + "\": " + reason);
  }
}

std::string indexFile(const std::string& base) {
  return join(base, kIndexFileName);
}
std::string playlistsFolder(const std::string& base) {
  return join(base, kPlaylistsFolderName);
}
std::string playlistFolder(const std::string& base, const std::string& id) {
  return join(playlistsFolder(base), id);
}
std::string playlistFile(const std::string& base, const std::string& id) {
  return join(playlistFolder(base, id), kPlaylistFileName);
}
std::string backupsFolder(const std::string& base) {
  return join(base, kBackupsFolderName);
}
std::string indexLightCopy(const std::string& base) {
  return join(backupsFolder(base), kIndexLightCopyName);
}
std::string playlistLightCopy(const std::string& base, const std::string& id) {
  return join(backupsFolder(base), id + "_latest.json");
}
std::string emptyMarker(const std::string& base, const std::string& id) {
  return join(backupsFolder(base), id + "_intentional_empty.json");
}
std::string settingsCopy(const std::string& base) {
  return join(backupsFolder(base), kSettingsCopyName);
}

void ensureFolder(const std::string& folder) {
  // A folder that already exists is no error, so this can be called before each write.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw StorageError("cannot create folder " + folder + ": " + ec.message());
}

}  // namespace corvane::storage_layout
