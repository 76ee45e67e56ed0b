/*
 * Builds the show library's paths from one base folder by text alone, without touching the disk.
 * Ids pass through library_ids::require before they are joined, so a refused id throws and yields
 * no path. The containment test in library_paths is separate: it judges complete paths that did
 * not come from these builders.
 */
#include "app/library/library_layout.h"

#include <filesystem>

#include "app/storage/storage_layout.h"

namespace corvane {

namespace fs = std::filesystem;

namespace library_ids {

bool isSafe(std::string_view id, std::string* reason) {
  auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (id.empty()) return refuse("empty id");
  // Two dots are refused anywhere, so "a..b" fails although it is a plain name, while "v1.2"
  // passes. A lone "." would name the parent folder itself.
  if (id.find("..") != std::string_view::npos || id == ".") return refuse("id holds a folder reference");
  for (const char c : id) {
    // Where char is signed, the bytes of accented letters are negative and would pass for control
    // characters; as unsigned they are 0x80 or more and are accepted.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return refuse("id holds a path separator");
    if (c == ':') return refuse("id holds a colon");
    if (u < 0x20 || u == 0x7f) return refuse("id holds a control character");
  }
  return true;
}

void require(std::string_view id) {
  std::string reason;
  if (isSafe(id, &reason)) return;
  std::string shown;
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      shown += "\\x";
      // The high four bits give the first digit and the low four the second, so a newline (0x0a)
      // shows as "\x0a" and cannot break up the message.
      shown += kHex[u >> 4];
      shown += kHex[u & 0x0f];
    } else {
      shown += c;
    }
  }
  throw InvalidLibraryIdError("ID inválido \"" + shown + "\": " + reason);
}

}  // namespace library_ids

namespace library_paths {

std::string normal(const std::string& path) {
  // Normalising resolves ".." but can leave a final slash: "/d/a/../b/" becomes "/d/b/", then
  // "/d/b" below. A bare "/" is kept.
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool isInside(const std::string& root, const std::string& path) {
  const std::string r = normal(root);
  const std::string p = normal(path);
  if (r.empty() || p.size() <= r.size()) return false;
  if (p.compare(0, r.size(), r) != 0) return false;
  // A shared prefix is not enough: with root "/d/Trash", the path "/d/Trash2/x" has '2' at index 8
  // and is outside, while "/d/Trash/x" has '/' there. Root "/" already ends in its separator.
  return r == "/" || p[r.size()] == '/';
}

}  // namespace library_paths

std::string LibraryLayout::join(std::string_view name) const {
  // An absolute `name` would replace the base in this join, so callers pass only fixed relative
  // names.
  return (fs::path(_base) / fs::path(std::string(name))).string();
}

std::string LibraryLayout::showsIndex() const {
  return join("shows_index.json");
}
std::string LibraryLayout::showsIndexLightCopy() const {
  return join("Backups/shows_index_latest.json");
}
std::string LibraryLayout::playlistsIndex() const {
  return storage_layout::indexFile(_base);
}
std::string LibraryLayout::playlistsIndexLightCopy() const {
  return storage_layout::indexLightCopy(_base);
}
std::string LibraryLayout::backups() const {
  return storage_layout::backupsFolder(_base);
}
std::string LibraryLayout::playlists() const {
  return storage_layout::playlistsFolder(_base);
}

std::string LibraryLayout::playlistFolder(std::string_view id) const {
  library_ids::require(id);
  return storage_layout::playlistFolder(_base, std::string(id));
}

std::string LibraryLayout::playlistFile(std::string_view id) const {
  library_ids::require(id);
  return storage_layout::playlistFile(_base, std::string(id));
}

std::string LibraryLayout::legacyPlaylistFile(std::string_view id) const {
  library_ids::require(id);
  return (fs::path(playlists()) / (std::string(id) + ".json")).string();
}

std::string LibraryLayout::lightCopy(std::string_view id) const {
  library_ids::require(id);
  return storage_layout::playlistLightCopy(_base, std::string(id));
}

std::string LibraryLayout::emptyMarker(std::string_view id) const {
  library_ids::require(id);
  return storage_layout::emptyMarker(_base, std::string(id));
}

std::string LibraryLayout::transactions() const {
  return join("Transactions");
}
std::string LibraryLayout::journal() const {
  // Lies inside transactions(); the folder name is spelled out in both, so they must change
  // together.
  return join("Transactions/show_data.json");
}
std::string LibraryLayout::trash() const {
  // Two levels deep: makeFolder creates a single level, so "Trash" has to exist before this folder
  // can be made.
  return join("Trash/playlists");
}

}  // namespace corvane
