#pragma once

#include <string>
#include <string_view>

namespace corvane::cue_paths {

// The forms of a cue's sound path. Paths come from outside (playlist files, imports, remote
// peers), so a relative path or an asset key that would climb out of its folder, or that
// holds NUL, is `invalid`: it is never joined to a folder as it stands.
enum class Form {
  packaged,  // "assets/...": a sound packaged with the application, never looked up on disk
  absolute,  // used unchanged
  relative,  // relative to the playlist folder, else the data folder, else <playlist>/media
  invalid,
};

// "assets/" is a plain prefix test, as stored files have always used it.
Form formOf(std::string_view path);

// The normal form of a packaged key ("assets/./demo//x.wav" -> "assets/demo/x.wav"), or ""
// when the key leaves the assets folder.
std::string normalisedAssetKey(std::string_view path);

// The stored form of a path when saving into a playlist (toStoredPath): packaged and relative
// paths unchanged; an absolute path inside the playlist folder relative to that folder, else
// inside the data folder relative to the data folder, else unchanged. "Inside" is tested on
// whole path components after lexical normalisation, so a sibling folder whose name merely
// begins with the same text ("a" and "ab") never yields a path starting with "..".
// Folders are absolute paths.
std::string storedForm(const std::string& path, const std::string& playlistDir, const std::string& dataDir);

struct Resolved {
  std::string path;
  bool hasError = false;

  friend bool operator==(const Resolved&, const Resolved&) = default;
};

// Resolution while a playlist loads (one cue of the path worker), with file tests: packaged
// keys unchanged, no error; absolute paths unchanged, error when no file is
// there; relative paths the first existing file of playlist folder + path, data folder + path,
// playlist folder + "media" + last component, else playlist folder + path with error. An
// invalid path resolves to a place inside the playlist folder (its last component when that
// is a plain name, else the folder itself), always with error.
Resolved resolveForLoad(const std::string& path, const std::string& playlistDir, const std::string& dataDir);

// On-demand resolution (resolveAudioPath) for the screens and the show library: packaged and
// absolute paths unchanged without a file test; relative paths playlist folder + path when
// that file exists, else data folder + path when it exists, else (only for a path naming a
// "media/" or "media\" folder) playlist folder + "media" + last component when it exists,
// else playlist folder + path. An invalid path answers as resolveForLoad places it.
std::string resolveOnDemand(const std::string& path, const std::string& playlistDir, const std::string& dataDir);

}  // namespace corvane::cue_paths
