/*
 * Sorts a cue's sound path into one of four forms and converts between the form that is stored and
 * the path that is used. Saving shortens an absolute path that lies under the playlist or data
 * folder; resolving goes the other way, probing those folders on disk for a relative path. Both
 * directions start from formOf and keep no state between calls.
 */
#include "app/storage/cue_path_forms.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/storage/safe_paths.h"

namespace corvane::cue_paths {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAssetsPrefix = "assets/";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isFile(const fs::path& path) {
  // With the error_code overload a path that cannot be queried counts as no file instead of
  // throwing.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string join(const std::string& folder, std::string_view relative) {
  return (fs::path(folder) / fs::path(std::string(relative))).string();
}

std::string_view lastComponent(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Where an unusable path is placed: inside the playlist folder, never outside it.
std::string insidePlace(std::string_view path, const std::string& playlistDir) {
  std::string_view last = lastComponent(path);
  if (safe_paths::isSafeName(last)) return join(playlistDir, last);
  return playlistDir;
}

// The folder's components without the empty one a trailing separator leaves.
std::vector<fs::path> componentsOf(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path) {
    // "/d/p/" iterates as "/", "d", "p" and an empty part; kept, that last part would match
    // nothing in a path below the folder.
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// `path` relative to `folder` when it lies strictly inside it, compared on whole components.
std::optional<std::string> relativeInside(const fs::path& path, const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  const fs::path dir = fs::path(folder).lexically_normal();
  const auto dirParts = componentsOf(dir);
  const auto pathParts = componentsOf(path);
  // An equal count can only be the folder itself, which would give an empty relative path.
  // Comparing whole parts keeps "/d/ab/x.wav" out of "/d/a", which a text prefix would let in.
  if (pathParts.size() <= dirParts.size()) return std::nullopt;
  for (std::size_t i = 0; i < dirParts.size(); ++i) {
    if (pathParts[i] != dirParts[i]) return std::nullopt;
  }
  fs::path rel;
  for (std::size_t i = dirParts.size(); i < pathParts.size(); ++i) rel /= pathParts[i];
  return rel.string();
}

}  // namespace

Form formOf(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Form::invalid;
  // Tested before the relative form, so an assets path without a usable key is invalid and is
  // never looked up in the playlist folder.
  if (startsWith(path, kAssetsPrefix)) return normalisedAssetKey(path).empty() ? Form::invalid : Form::packaged;
  if (fs::path(std::string(path)).is_absolute()) return Form::absolute;
  return safe_paths::normaliseRelativePath(path) ? Form::relative : Form::invalid;
}

std::string normalisedAssetKey(std::string_view path) {
  auto normal = safe_paths::normaliseRelativePath(path);
  if (!normal || !startsWith(*normal, kAssetsPrefix)) return {};
  return *normal;
}

std::string storedForm(const std::string& path, const std::string& playlistDir, const std::string& dataDir) {
  if (formOf(path) != Form::absolute) return path;
  const fs::path normal = fs::path(path).lexically_normal();
  // The playlist folder goes first, as it may lie inside the data folder: with "/d/Playlists/a",
  // "/d/Playlists/a/media/x.wav" becomes "media/x.wav", not "Playlists/a/media/x.wav".
  if (auto rel = relativeInside(normal, playlistDir)) return *rel;
  if (auto rel = relativeInside(normal, dataDir)) return *rel;
  // A path outside both folders keeps its original spelling, not the normalised one.
  return path;
}

// The flag in the result tells that no file was found; packaged paths are not probed and never set
// it.
Resolved resolveForLoad(const std::string& path, const std::string& playlistDir, const std::string& dataDir) {
  switch (formOf(path)) {
    case Form::packaged:
      return {path, false};
    case Form::absolute:
      return {path, !isFile(path)};
    case Form::relative: {
      // formOf answers relative only when this normalisation has a value, so the dereference
      // holds.
      const std::string rel = *safe_paths::normaliseRelativePath(path);
      const std::string inPlaylist = join(playlistDir, rel);
      if (isFile(inPlaylist)) return {inPlaylist, false};
      if (std::string inData = join(dataDir, rel); isFile(inData)) return {inData, false};
      // Only the file name is kept here: "sounds/x.wav" is tried as "media/x.wav" in the playlist
      // folder.
      if (std::string inMedia = join(join(playlistDir, "media"), lastComponent(rel)); isFile(inMedia)) {
        return {inMedia, false};
      }
      return {inPlaylist, true};
    }
    case Form::invalid:
      break;
  }
  // Flagged as not found without a probe, even if a file exists at the substitute place.
  return {insidePlace(path, playlistDir), true};
}

std::string resolveOnDemand(const std::string& path, const std::string& playlistDir, const std::string& dataDir) {
  switch (formOf(path)) {
    case Form::packaged:
    case Form::absolute:
      return path;
    case Form::relative: {
      const std::string rel = *safe_paths::normaliseRelativePath(path);
      const std::string inPlaylist = join(playlistDir, rel);
      if (isFile(inPlaylist)) return inPlaylist;
      if (std::string inData = join(dataDir, rel); isFile(inData)) return inData;
      // Unlike resolveForLoad, the media folder is tried only when the path as given mentions it,
      // so "sounds/x.wav" ends at its place in the playlist folder.
      const bool namesMedia = path.find("media/") != std::string::npos || path.find("media\\") != std::string::npos;
      if (!namesMedia) return inPlaylist;
      if (std::string inMedia = join(join(playlistDir, "media"), lastComponent(rel)); isFile(inMedia)) {
        return inMedia;
      }
      return inPlaylist;
    }
    case Form::invalid:
      break;
  }
  return insidePlace(path, playlistDir);
}

}  // namespace corvane::cue_paths
