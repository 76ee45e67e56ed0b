#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The loaders hand JSON values between threads, so this header needs the full type; it is
// included only by the storage service's own sources.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/models/json_type_error.h"
#include "app/models/result.h"
#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"

// The bodies of the storage service's background loaders. Each takes and returns plain
// values only, touches no loop-owned object and may run on any thread; the service runs them
// with runInBackground and applies their results on the loop. None of them writes a file:
// when a fallback copy was used, the service repairs the main file through its per-path
// write queue, so a repair can never race a save of the same file.
namespace corvane::playlist_loaders {

// A file and its two fallbacks, tried in this order.
struct FileChain {
  std::string main;
  std::string bak;
  std::string tmp;

  static FileChain of(const std::string& path) { return {path, path + ".bak", path + ".tmp"}; }
  const std::string& at(std::size_t i) const { return i == 0 ? main : i == 1 ? bak : tmp; }
};

// Which file of the chain was used.
enum class Source { main = 0, bak = 1, tmp = 2, none = 3 };

struct IndexRead {
  // The parsed index; PlaylistIndex::fresh() when no file was usable.
  PlaylistIndex index = PlaylistIndex::fresh();
  Source source = Source::none;
  // The text of the file used (for the repair of the main file from a fallback).
  std::string text;
};

// _loadPlaylistIndexIsolate: the first file of the chain, starting at `from`, that exists and
// parses as an index.
IndexRead readIndex(const FileChain& files, std::size_t from = 0);

struct PlaylistRead {
  // The file read by the stored-list rules in one pass, without the JSON tree
  // (SimpleCue::readStoredList, the same rules as buildCues): its cues with paths not yet
  // resolved, or the fault that fails the load. None when no file was usable.
  std::optional<SimpleCue::StoredList> list;
  Source source = Source::none;
  std::string text;

  bool usable() const { return list.has_value(); }
  // The array itself is empty (not merely a list whose cues were all dropped).
  bool empty() const { return list->storedEmpty; }
};

// _loadPlaylistJsonIsolate: the first file of the chain, starting at `from`, that exists and
// decodes as a JSON array.
PlaylistRead readPlaylist(const FileChain& files, std::size_t from = 0);

// Whether a text decodes as a JSON array, judged without building it.
bool isPlaylistText(std::string_view text);

// The cues of a usable read with their sound paths resolved, or the fault that fails the load.
Result<std::vector<SimpleCue>, JsonTypeError> cuesOf(PlaylistRead read, const std::string& playlistDir,
                                                     const std::string& dataDir);

// The cues of a directly read list with their sound paths resolved, as buildCues resolves
// those of the stored array.
std::vector<SimpleCue> resolveCuePaths(std::vector<SimpleCue> cues, const std::string& playlistDir,
                                       const std::string& dataDir);

// One entry of _resolvePathsInIsolate: the cue object unchanged with its resolved path.
struct ResolvedEntry {
  Json json;
  std::string resolvedPath;
  bool hasError = false;
};

// _resolvePathsInIsolate: one entry per cue object, in order. For an object whose "type" is
// "audio" with a non-empty text "path" the path is resolved as cue_paths::resolveForLoad
// does; any other object keeps its "path" text ("" when absent), without error.
std::vector<ResolvedEntry> resolvePaths(Json cues, const std::string& playlistDir, const std::string& dataDir);

// The stored array made into cues (step F): the older form [{"cues": [...]}, ...] is
// unwrapped, every element must be an object, paths are resolved, cues of the retired type
// "play" are dropped, and audio cues with a path get the resolved path and its error flag.
// The first element that is not an object, or that SimpleCue::fromJson refuses, fails the
// whole list.
Result<std::vector<SimpleCue>, JsonTypeError> buildCues(Json array, const std::string& playlistDir,
                                                        const std::string& dataDir);

// The "cues" array of a playlist light copy, none when the text is not an object holding one.
std::optional<Json> lightCopyCues(const std::string& text, std::string* error = nullptr);

}  // namespace corvane::playlist_loaders
