/*
 * Lets plain synchronous tests drive the storage service's coroutine tasks to their end. run()
 * wraps a task so that its result or exception lands in local variables, starts it and turns the
 * manual loop until a flag says it is over. The storage service, the backup status record and the
 * event logger share that one loop and one temporary folder, so a test can lay files down, run a
 * task and read back what is on disk.
 */
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/foundation/event_logger.h"
#include "base/task.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/storage/corvane_storage_service.h"
#include "app/texts/language_sources.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane::testing_support {

namespace fs = std::filesystem;

using corvane::testing::readText;

class TempDir : public corvane::testing::TempFolder {
 public:
  TempDir() : corvane::testing::TempFolder("corvane-playlists") {}
};


// Missing parent folders are created first, since opening an ofstream does not make them. Binary
// mode keeps the bytes exactly as given, and the temporary stream closes at the end of the
// statement, so a load started next sees the whole text.
inline void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The exception is stored instead of leaving the coroutine, and done is set last on both paths.
// Once done is true, exactly one of value and error is filled. The optional also spares T a
// default constructor.
template <class T>
Task<void> captureInto(Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done) {
  try {
    value.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
}

inline Task<void> captureVoid(Task<void> task, std::exception_ptr& error, bool& done) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
}

// A storage service over a temporary documents folder, with its own preference store and
// backup status record, driven on a manual loop. The language is English.
class PlaylistFixture : public ::testing::Test {
 protected:
  PlaylistFixture() {
    // These sources live outside the fixture, so the destructor resets them; otherwise the next
    // test would inherit English.
    setLanguageSources(
        {[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
    storage.setPreferenceStore(store);
    storage.setBackupStatusService(&backup);
    storage.setEventLogger(&eventLog);
  }
  ~PlaylistFixture() override { resetLanguageSources(); }

  EventLogger::Options eventLogOptions() {
    EventLogger::Options o;
    o.loop = &loop;
    o.documentsFolder = [dir = documents.path().string()] { return dir; };
    return o;
  }

  void pump(const bool& done) {
    pumpUntil([&] { return done; });
  }
  // Ready work runs before the first wait, because done may come true without any background
  // result. The 20 seconds limit each wait, not the whole run, so slow work may take longer as
  // long as something keeps arriving. The last runUntilIdle handles what was queued by the time
  // done came true.
  void pumpUntil(const std::function<bool()>& done) {
    loop.runUntilIdle();
    while (!done()) {
      if (!loop.waitForExternal(std::chrono::seconds(20))) {
        ADD_FAILURE() << "background work did not finish";
        return;
      }
    }
    loop.runUntilIdle();
  }

  // Drives a task to its end; rethrows what it threw.
  template <class T>
  T run(Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    Task<void> wrapper = captureInto(std::move(task), value, error, done);
    wrapper.start();
    pump(done);
    if (error) std::rethrow_exception(error);
    // Neither error nor value means pumpUntil gave up; throwing here keeps the empty optional from
    // being dereferenced.
    if (!value) throw std::runtime_error("the task did not finish");
    return std::move(*value);
  }
  void run(Task<void> task) {
    std::exception_ptr error;
    bool done = false;
    Task<void> wrapper = captureVoid(std::move(task), error, done);
    wrapper.start();
    pump(done);
    if (error) std::rethrow_exception(error);
  }

  fs::path data() const { return documents.path() / "CorvaneData"; }
  fs::path playlistFile(const std::string& id) const { return data() / "Playlists" / id / "playlist.json"; }
  fs::path backups() const { return data() / "Backups"; }
  // A key that was never written reads as 0, so 0 stands for no counted save.
  std::int64_t revision() const { return store->getInt(CorvaneBackupStatusService::kLocalRevisionKey).value_or(0); }
  // Everything the service logged so far (logs/corvane.log beside the data folder).
  std::string eventLogText() {
    // Flushing first puts lines the logger still holds into the file before it is read.
    run(eventLog.flush());
    return readText(documents.path() / "logs" / "corvane.log");
  }

  // Declaration order matters: eventLogOptions() reads documents and loop while eventLog is being
  // built, and backup takes loop and store. Destruction runs in reverse, so the services go before
  // the loop and the folder they use.
  TempDir documents;
  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, store};
  EventLogger eventLog{eventLogOptions()};
  CorvaneStorageService storage{loop, [dir = documents.path().string()] { return dir; }};
};

}  // namespace corvane::testing_support
