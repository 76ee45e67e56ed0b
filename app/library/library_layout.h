#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// An id that cannot become one part of a path: empty, or holding '/', '\', "..", ':' or a
// control character. Ids come from index files, trash metadata, journals and imports, so
// the library checks every id before it joins one to a folder.
class InvalidLibraryIdError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace library_ids {

// Whether the id can name one folder or one file prefix. Spaces and any other printable
// character are fine ("My Show"); `reason` says why an id is refused.
bool isSafe(std::string_view id, std::string* reason = nullptr);
// Throws InvalidLibraryIdError naming the id (control characters shown escaped).
void require(std::string_view id);

}  // namespace library_ids

namespace library_paths {

// The lexical normal form of an absolute path, without a trailing separator.
std::string normal(const std::string& path);
// Whether `path` lies strictly inside `root` (not equal to it), compared on whole parts of
// their normal forms. No link is resolved: the library never follows one.
bool isInside(const std::string& root, const std::string& path);

}  // namespace library_paths

// Where every file of the show library lies in the data folder. The functions that take an
// id check it first (library_ids::require), so no id reaches a path unchecked.
class LibraryLayout {
 public:
  explicit LibraryLayout(std::string dataFolder) : _base(std::move(dataFolder)) {}

  const std::string& dataFolder() const { return _base; }
  std::string showsIndex() const;
  std::string showsIndexLightCopy() const;
  std::string playlistsIndex() const;
  std::string playlistsIndexLightCopy() const;
  std::string backups() const;
  std::string playlists() const;
  std::string playlistFolder(std::string_view id) const;
  std::string playlistFile(std::string_view id) const;
  // The older layout: the playlist as one file "<id>.json" directly in Playlists.
  std::string legacyPlaylistFile(std::string_view id) const;
  std::string lightCopy(std::string_view id) const;
  std::string emptyMarker(std::string_view id) const;
  std::string transactions() const;
  std::string journal() const;
  std::string trash() const;  // Trash/playlists

 private:
  std::string join(std::string_view name) const;
  std::string _base;
};

}  // namespace corvane
