#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The loaders hand JSON values between threads, so this header needs the full type; it is
// included only by the storage service's own sources.
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/work_group.h"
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

// The folders a cue's stored sound path is resolved against.
struct CueDirs {
  std::string playlistDir;
  std::string dataDir;
};

struct PlaylistRead {
  // The file read by the stored-list rules in one pass, without the JSON tree
  // (SimpleCue::readStoredFields, the same rules as buildCues): its cue records with paths
  // not yet resolved, or the fault that fails the load. None when no file was usable.
  std::optional<SimpleCue::StoredFields> list;
  // The paths were resolved during the read (readPlaylist given the folders).
  bool resolved = false;
  Source source = Source::none;
  std::string text;

  bool usable() const { return list.has_value(); }
  // The array itself is empty (not merely a list whose cues were all dropped).
  bool empty() const { return list->storedEmpty; }
};

// _loadPlaylistJsonIsolate: the first file of the chain, starting at `from`, that exists and
// decodes as a JSON array. Given `resolveIn`, the sound paths of its cues are resolved while
// it is read (as readResolvedList does), so that the file tests overlap the read.
PlaylistRead readPlaylist(const FileChain& files, std::size_t from = 0, const CueDirs* resolveIn = nullptr);

// Whether a text decodes as a JSON array, judged without building it.
bool isPlaylistText(std::string_view text);

// The cues of a usable read with their sound paths resolved, or the fault that fails the load.
Result<std::vector<SimpleCue>, JsonTypeError> cuesOf(PlaylistRead read, const std::string& playlistDir,
                                                     const std::string& dataDir);

// Resolves the sound paths of cue records as cue_paths::resolveForLoad does, as buildCues
// resolves those of the stored array: the path and the error flag of each audio cue with a
// path, every other field left alone. A file test is a system call that mostly waits on the
// file system, so the records are shared out in slices to the worker pool as they are added;
// a record is touched by one job only, and by no one else until finish() returns.
class PathTests {
 public:
  explicit PathTests(CueDirs dirs);
  ~PathTests();  // waits for the jobs given
  PathTests(const PathTests&) = delete;
  PathTests& operator=(const PathTests&) = delete;

  // From any thread, one call at a time (a read in parts calls it from its workers).
  void add(const std::shared_ptr<SimpleCue::Fields>& record);
  // Until every record added is resolved; rethrows the first failure of a job.
  void finish();

 private:
  static constexpr std::size_t kSlice = 256;
  void submit();
  void resolve(const std::vector<std::shared_ptr<SimpleCue::Fields>>& slice) const;

  const CueDirs _dirs;
  std::vector<std::shared_ptr<SimpleCue::Fields>> _slice;
  std::mutex _failing;
  std::exception_ptr _failure;
  WorkGroup _group;  // last: destroyed, and so waited for, first
};

// A stored list read (SimpleCue::readStoredFields) with its sound paths resolved while the
// text is read: each cue is made once, and its file test runs beside the rest of the read.
SimpleCue::StoredFields readResolvedList(std::string_view text, const CueDirs& dirs);

// Cues of completed records, each made once.
std::vector<SimpleCue> cuesOfRecords(std::vector<std::shared_ptr<SimpleCue::Fields>> records);

// Cue records of a directly read list made into cues with their sound paths resolved.
std::vector<SimpleCue> resolvedCues(std::vector<std::shared_ptr<SimpleCue::Fields>> records, const CueDirs& dirs);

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
