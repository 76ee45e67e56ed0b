#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/foundation/event_logger.h"
#include "app/library/act_manager_service.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/library/library_file_system.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/show_manager_service.h"
#include "app/library/stamp_clock.h"
#include "app/storage/corvane_storage_service.h"
#include "app/texts/language_sources.h"
#include "base/async.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane::testing {

namespace fs = std::filesystem;

inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Everything the show library runs on, over one documents folder: what a start of the
// application builds. A crash test throws one away mid-operation and builds a fresh one over
// the same folder, as the next start would. File work runs on real threads; run() pumps the
// manual loop until the task has ended.
class LibraryGraph {
 public:
  // `logFile`: whether the event log is written (to <documents>/logs/corvane.log); sweeps
  // that start thousands of graphs leave it off, since every log write is synced.
  explicit LibraryGraph(fs::path folder, LibraryFileSystem* files = &LibraryFileSystem::realWithoutFlushes(),
                        bool logFile = false)
      : documents(std::move(folder)),
        log(logOptions(logFile)),
        io{files, &backup, &clock, &log},
        acts(loop, &clock, files),
        shows(loop, storage, &backup, io, &acts),
        safety(storage, acts, io) {
    storage.setPreferenceStore(prefs);
    storage.setBackupStatusService(&backup);
    setLanguageSources(
        {[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
  }
  // Waits for work still running on its own (a debounced save) before anything goes away.
  ~LibraryGraph() {
    loop.runUntilIdle();
    while ((shows.savesInFlight() > 0 || storage.pendingWriteCount() > 0) &&
           loop.waitForExternal(std::chrono::seconds(20))) {
      loop.runUntilIdle();
    }
    log.flushNow();
  }

  // "" when the task succeeded, else the text of what it threw.
  std::string run(Task<void> task) {
    bool done = false;
    std::string error;
    detail::runDetached(std::move(task), [&](std::exception_ptr e) {
      error = e ? describeException(e) : "";
      done = true;
    });
    pump(done);
    return error;
  }
  template <typename T>
  T value(Task<T> task) {
    bool done = false;
    std::optional<T> out;
    std::string error;
    detail::runDetached(std::move(task), [&](std::optional<T> v, std::exception_ptr e) {
      out = std::move(v);
      error = e ? describeException(e) : "";
      done = true;
    });
    pump(done);
    if (!out) throw std::runtime_error("task failed: " + error);
    return std::move(*out);
  }

  // What a task of any value threw; "" when it succeeded.
  template <typename T>
  std::string errorOf(Task<T> task) {
    bool done = false;
    std::string error;
    detail::runDetached(std::move(task), [&](std::optional<T>, std::exception_ptr e) {
      error = e ? describeException(e) : "";
      done = true;
    });
    pump(done);
    return error;
  }

  // Pumps the loop until `done` holds (real time only for background work), at most 20 s.
  template <typename Fn>
  bool waitUntil(Fn done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    loop.runUntilIdle();
    while (!done() && std::chrono::steady_clock::now() < limit) {
      loop.waitForExternal(std::chrono::milliseconds(20));
      loop.runUntilIdle();
    }
    return done();
  }

  std::string load(const std::string& active = "default", std::optional<PlaylistNames> names = std::nullopt) {
    return run(shows.load(active, names ? *names : playlistNamesOnDisk()));
  }
  // The playlist map the home screen would hand over: the playlists index as stored.
  PlaylistNames playlistNamesOnDisk() const {
    const auto text = readText(data() / "playlists_index.json");
    auto index = playlist_index_json::decode(text);
    return index ? index->playlists : PlaylistNames{{"default", "Default"}};
  }

  fs::path data() const { return documents / "CorvaneData"; }
  fs::path playlist(const std::string& id) const { return data() / "Playlists" / id; }
  fs::path journal() const { return data() / "Transactions" / "show_data.json"; }
  std::int64_t revision() const { return prefs->getInt(CorvaneBackupStatusService::kLocalRevisionKey).value_or(0); }
  std::vector<std::string> showIds() const {
    std::vector<std::string> ids;
    for (const auto& s : shows.shows()) ids.push_back(s.id());
    return ids;
  }

  fs::path documents;
  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, prefs};
  CorvaneStorageService storage{loop, [d = documents] { return d.string(); }};
  StampClock clock{loop};
  EventLogger log;
  LibraryIo io;
  ActManagerService acts;
  ShowManagerService shows;
  ShowDataSafetyService safety;

 private:
  EventLogger::Options logOptions(bool logFile) {
    EventLogger::Options options;
    options.loop = &loop;
    options.documentsFolder = [d = documents, logFile] { return logFile ? d.string() : std::string(); };
    return options;
  }
  void pump(const bool& done) {
    loop.runUntilIdle();
    while (!done) {
      if (!loop.waitForExternal(std::chrono::seconds(20))) {
        ADD_FAILURE() << "background work did not finish";
        return;
      }
    }
    loop.runUntilIdle();
  }
};

// Cue list texts for fixtures.
inline std::string audioCue(const std::string& id, const std::string& path) {
  return R"({"id":")" + id + R"(","type":"audio","title":")" + id + R"(","path":")" + path + R"("})";
}
inline std::string dividerCue(const std::string& id, const std::string& title) {
  return R"({"id":")" + id + R"(","type":"actDivider","title":")" + title + R"(","path":""})";
}
inline std::string waitCue(const std::string& id) {
  return R"({"id":")" + id + R"(","type":"wait","title":")" + id + R"(","path":""})";
}
inline std::string cueList(const std::vector<std::string>& cues) {
  std::string out = "[";
  for (std::size_t i = 0; i < cues.size(); ++i) out += (i ? "," : "") + cues[i];
  return out + "]";
}

// What a user would call the content of the data folder: every file with its bytes, except
// the atomic writer's previous contents (".bak"), an index set aside as unreadable and the
// journal (checked on its own). Leftovers count: a staging folder's files and a temporary
// (".tmp") make a state that is neither before nor after.
struct LibraryState {
  std::map<std::string, std::string> files;
  friend bool operator==(const LibraryState&, const LibraryState&) = default;
};

inline void PrintTo(const LibraryState& state, std::ostream* out) {
  *out << state.files.size() << " files";
}

inline LibraryState captureState(const fs::path& data) {
  LibraryState state;
  std::error_code ec;
  if (!fs::exists(data, ec)) return state;
  for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), data).string();
    const std::string name = it->path().filename().string();
    if (it->is_directory() && relative == "Transactions") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const bool byProduct = name.ends_with(".bak") || name.find(".corrupt.") != std::string::npos;
    if (byProduct) continue;
    state.files[relative] = readText(it->path());
  }
  return state;
}

// The paths whose content differs between two states.
inline std::string difference(const LibraryState& a, const LibraryState& b) {
  std::string out;
  for (const auto& [path, text] : a.files) {
    auto it = b.files.find(path);
    if (it == b.files.end()) {
      out += "  only in first: " + path + "\n";
    } else if (it->second != text) {
      out += "  differs: " + path + "\n    " + text.substr(0, 300) + "\n    " + it->second.substr(0, 300) + "\n";
    }
  }
  for (const auto& [path, text] : b.files) {
    if (!a.files.count(path)) out += "  only in second: " + path + "\n";
  }
  return out;
}

}  // namespace corvane::testing
