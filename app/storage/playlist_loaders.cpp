/*
 * Finds the first usable file in a chain of a main file and its two fallbacks, and turns stored
 * cues into SimpleCue values with resolved sound paths. One route is readPlaylist followed by
 * cuesOf, working on cue records read straight from the text; the other is buildCues, working on
 * an array already parsed to JSON. On the record route PathTests spreads the lookups over a worker
 * group, and its finish() must return before the records become cues. A chain with no usable file
 * gives Source::none, while a fault in the cues gives a failed Result.
 */
#include "app/storage/playlist_loaders.h"

#include <utility>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_event_reader.h"
#include "app/storage/cue_path_forms.h"

namespace corvane::playlist_loaders {

namespace {

// Must match the files that FileChain::at tells apart: at(3) would give the .tmp path again, and 3
// cast to Source would read as none.
constexpr std::size_t kChainLength = 3;

// The text of a cue object's "type" and "path" when it is an audio cue with a path: the cues
// whose sound is looked up on disk.
const std::string* audioPathOf(const Json& cue) {
  auto type = cue.find("type");
  if (type == cue.end() || !type->is_string() || type->get_ref<const std::string&>() != "audio") return nullptr;
  auto path = cue.find("path");
  if (path == cue.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return nullptr;
  // Points into `cue` itself, so a caller has to finish with it before overwriting that "path" or
  // moving the cue away.
  return &path->get_ref<const std::string&>();
}

// Accepts every event: only whether the text is one JSON array is asked.
class ArrayCheck final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return first(false); }
  bool boolean(bool) override { return first(false); }
  bool number_integer(number_integer_t) override { return first(false); }
  bool number_unsigned(number_unsigned_t) override { return first(false); }
  bool number_float(number_float_t, const string_t&) override { return first(false); }
  bool string(string_t&) override { return first(false); }
  bool binary(binary_t&) override { return first(false); }
  bool start_object(std::size_t) override { return first(false); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return first(true); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The document's first event decides; the reader goes on only to check the syntax.
  bool first(bool array) {
    // For `[1]` the opening bracket is accepted and sets _seen, so the number after it passes; for
    // a bare `1` the number comes first and is refused.
    if (_seen) return true;
    _seen = true;
    return array;
  }
  bool _seen = false;
};

bool isRetiredPlay(const Json& cue) {
  auto type = cue.find("type");
  return type != cue.end() && type->is_string() && type->get_ref<const std::string&>() == "play";
}

// `position` counts from zero, after any unwrapping: the list [5] gives "cue 0: expected an
// object, found number".
JsonTypeError notAnObject(std::size_t position, const Json& element) {
  return JsonTypeError{"cue " + std::to_string(position) + ": expected an object, found " +
                       std::string(element.type_name())};
}

}  // namespace

IndexRead readIndex(const FileChain& files, std::size_t from) {
  for (std::size_t i = from; i < kChainLength; ++i) {
    auto text = atomic_file::readFile(files.at(i));
    if (!text) continue;
    auto index = playlist_index_json::decode(*text);
    if (!index) continue;
    IndexRead read;
    read.index = std::move(*index);
    // The cast relies on the Source values being the chain positions: with the main file missing
    // and a good .bak, i is 1 and the source is bak.
    read.source = static_cast<Source>(i);
    // Only a fallback's text is needed later, to repair the main file with it.
    if (i != 0) read.text = std::move(*text);
    return read;
  }
  // Reached also when `from` is already past the chain; the caller gets the fresh index with
  // Source::none, not an error.
  return {};
}

PlaylistRead readPlaylist(const FileChain& files, std::size_t from, const CueDirs* resolveIn) {
  for (std::size_t i = from; i < kChainLength; ++i) {
    auto text = atomic_file::readFile(files.at(i));
    if (!text) continue;
    // Damage (a syntax error, nesting too deep, not an array) passes to the next file; a list
    // that does not read as cues is a format error of this file, judged in the same pass.
    auto list = resolveIn ? readResolvedList(*text, *resolveIn) : SimpleCue::readStoredFields(*text);
    if (!list.isList) continue;
    PlaylistRead read;
    read.list = std::move(list);
    // Tells cuesOf to leave the paths alone, since resolving them again would start from the
    // resolved path instead of the stored one.
    read.resolved = resolveIn != nullptr;
    read.source = static_cast<Source>(i);
    if (i != 0) read.text = std::move(*text);
    return read;
  }
  return {};
}

bool isPlaylistText(std::string_view text) {
  ArrayCheck check;
  return readJsonEvents(text, check);
}

Result<std::vector<SimpleCue>, JsonTypeError> cuesOf(PlaylistRead read, const std::string& playlistDir,
                                                     const std::string& dataDir) {
  // The read must be usable(): dereferencing an absent list is undefined. The fault is looked at
  // first, so no path is resolved here for a list that fails anyway.
  SimpleCue::StoredFields& list = *read.list;
  if (list.fault) return Failure<JsonTypeError>(std::move(*list.fault));
  if (read.resolved) return Success<std::vector<SimpleCue>>(cuesOfRecords(std::move(list.cues)));
  return Success<std::vector<SimpleCue>>(resolvedCues(std::move(list.cues), {playlistDir, dataDir}));
}

PathTests::PathTests(CueDirs dirs) : _dirs(std::move(dirs)) {}

// The jobs use `this`, so they must end before the members go, even when an exception skipped
// finish(). A failure they stored is then dropped.
PathTests::~PathTests() { _group.wait(); }

void PathTests::add(const std::shared_ptr<SimpleCue::Fields>& record) {
  if (record->type != CueType::audio || record->path.empty()) return;
  _slice.push_back(record);
  // With 600 audio records, two slices of 256 are submitted from here and the remaining 88 wait in
  // _slice for finish().
  if (_slice.size() == kSlice) submit();
}

void PathTests::finish() {
  // The last slice is run here: the other jobs are running or done by now.
  std::vector<std::shared_ptr<SimpleCue::Fields>> last = std::move(_slice);
  _slice.clear();
  // A failure in this slice leaves at once, past the wait below; the destructor then does the
  // waiting.
  resolve(last);
  _group.wait();
  std::lock_guard lock(_failing);
  // The exchange empties _failure, so a second finish() does not throw the same failure again.
  if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
}

void PathTests::submit() {
  // The job owns its slice, which leaves _slice free for the next records while the job runs.
  _group.submit([this, slice = std::move(_slice)] {
    try {
      resolve(slice);
    } catch (...) {
      std::lock_guard lock(_failing);
      // Several jobs may fail together; the mutex lets one store its exception first, and later
      // ones are discarded.
      if (!_failure) _failure = std::current_exception();
    }
  });
  _slice.clear();
  _slice.reserve(kSlice);
}

void PathTests::resolve(const std::vector<std::shared_ptr<SimpleCue::Fields>>& slice) const {
  for (const auto& record : slice) {
    auto resolved = cue_paths::resolveForLoad(record->path, _dirs.playlistDir, _dirs.dataDir);
    record->path = std::move(resolved.path);
    // Set on success as well as on failure, so an error flag kept from an earlier save cannot
    // outlive this lookup.
    record->hasError = resolved.hasError;
  }
}

SimpleCue::StoredFields readResolvedList(std::string_view text, const CueDirs& dirs) {
  PathTests tests(dirs);
  auto list = SimpleCue::readStoredFields(text, [&tests](const auto& record) { tests.add(record); });
  // The callback only queues records, so returning before this would hand out a list whose paths
  // are still being changed by the jobs.
  tests.finish();
  return list;
}

std::vector<SimpleCue> cuesOfRecords(std::vector<std::shared_ptr<SimpleCue::Fields>> records) {
  std::vector<SimpleCue> out;
  out.reserve(records.size());
  // The cue shares the record rather than copying its fields, and from here on sees it as const;
  // writers must be done with it by now.
  for (auto& record : records) out.emplace_back(std::shared_ptr<const SimpleCue::Fields>(std::move(record)));
  return out;
}

std::vector<SimpleCue> resolvedCues(std::vector<std::shared_ptr<SimpleCue::Fields>> records, const CueDirs& dirs) {
  PathTests tests(dirs);
  for (const auto& record : records) tests.add(record);
  tests.finish();
  return cuesOfRecords(std::move(records));
}

std::vector<ResolvedEntry> resolvePaths(Json cues, const std::string& playlistDir, const std::string& dataDir) {
  std::vector<ResolvedEntry> out;
  // A value that is not an array gives no entries and no error.
  if (!cues.is_array()) return out;
  out.reserve(cues.size());
  for (auto& cue : cues) {
    ResolvedEntry entry;
    if (const std::string* path = cue.is_object() ? audioPathOf(cue) : nullptr) {
      auto resolved = cue_paths::resolveForLoad(*path, playlistDir, dataDir);
      entry.resolvedPath = std::move(resolved.path);
      entry.hasError = resolved.hasError;
    } else if (cue.is_object()) {
      auto stored = cue.find("path");
      if (stored != cue.end() && stored->is_string()) entry.resolvedPath = stored->get<std::string>();
    }
    // Moved last, because `path` and `stored` refer into this object. An element that is not an
    // object still gets an entry, with an empty path.
    entry.json = std::move(cue);
    out.push_back(std::move(entry));
  }
  return out;
}

Result<std::vector<SimpleCue>, JsonTypeError> buildCues(Json array, const std::string& playlistDir,
                                                        const std::string& dataDir) {
  if (!array.is_array()) return Failure<JsonTypeError>(JsonTypeError{"the playlist is not a list"});
  // The older form wraps the list in the first element's "cues".
  if (!array.empty() && array.front().is_object()) {
    auto wrapped = array.front().find("cues");
    if (wrapped != array.front().end()) {
      if (!wrapped->is_array()) {
        return Failure<JsonTypeError>(
            JsonTypeError{"\"cues\": expected a list, found " + std::string(wrapped->type_name())});
      }
      // The inner list lives inside `array`, so it is taken out before `array` is replaced.
      // Elements beside the wrapper are lost: [{"cues":[A,B]},C] becomes [A,B].
      Json inner = std::move(*wrapped);
      array = std::move(inner);
    }
  }
  // Checked in full before the first lookup, so a bad last element fails the list without touching
  // the disk for the others.
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (!array[i].is_object()) return Failure<JsonTypeError>(notAnObject(i, array[i]));
  }

  std::vector<SimpleCue> cues;
  cues.reserve(array.size());
  for (auto& object : array) {
    // Dropped before fromJson sees it, so a retired cue with unreadable fields cannot fail the
    // list.
    if (isRetiredPlay(object)) continue;
    std::optional<cue_paths::Resolved> resolved;
    bool written = false;
    if (const std::string* path = audioPathOf(object)) {
      resolved = cue_paths::resolveForLoad(*path, playlistDir, dataDir);
      // The resolution goes into the object before it is read: the same cue as a copy with
      // the new path and error flag, without building every audio cue twice. A stored
      // "has_error" of another kind is left for the reader to judge.
      auto stored = object.find("has_error");
      if (stored == object.end() || stored->is_boolean() || stored->is_null()) {
        object["path"] = resolved->path;
        object["has_error"] = resolved->hasError;
        written = true;
      }
    }
    auto read = SimpleCue::fromJson(object);
    if (!read) return Failure<JsonTypeError>(read.failure());
    SimpleCue cue = std::move(read).value();
    // Taken when "has_error" was, say, a text and fromJson still accepted the cue: the object was
    // left untouched, so the resolution is applied to the finished cue instead.
    if (resolved && !written && cue.type() == CueType::audio && !cue.path().empty()) {
      SimpleCue::Changes changes;
      changes.path = resolved->path;
      changes.hasError = resolved->hasError;
      cue = cue.copyWith(changes);
    }
    cues.push_back(std::move(cue));
  }
  return Success<std::vector<SimpleCue>>(std::move(cues));
}

std::optional<Json> lightCopyCues(const std::string& text, std::string* error) {
  std::string parseError;
  auto parsed = json::parse(text, &parseError);
  if (!parsed) {
    if (error) *error = parseError;
    return std::nullopt;
  }
  if (!parsed->is_object()) {
    if (error) *error = "the light copy is not an object";
    return std::nullopt;
  }
  auto cues = parsed->find("cues");
  // An empty array passes, so a copy of an empty playlist differs from one without "cues". `error`
  // is written only on failure.
  if (cues == parsed->end() || !cues->is_array()) {
    if (error) *error = "the light copy holds no list of cues";
    return std::nullopt;
  }
  Json out = std::move(*cues);
  return out;
}

}  // namespace corvane::playlist_loaders
