/*
 * Builds the show manager's storage, show and act services over a temporary data folder and drives
 * the screen state without a user interface. A test writes its shows with library(), may then
 * alter playlist files on disk, and calls open() to create the screen state and do its first
 * reads. Screen actions are tasks: run() pumps the manual loop until one ends and gives its error
 * as text, while the dialogs take queued answers from ScriptedPrompts, which also records what was
 * asked. Results are then read from the services, the screen state and the files.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/event_logger.h"
#include "app/library/act_manager_service.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/library/library_file_system.h"
#include "app/library/show_manager_service.h"
#include "app/library/stamp_clock.h"
#include "app/manager/show_manager_screen_state.h"
#include "app/storage/corvane_storage_service.h"
#include "app/texts/language_sources.h"
#include "base/async.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane::testing {

namespace fs = std::filesystem;

// Creates missing parent folders first, so a test can name a path inside a playlist that has no
// folder yet. Existing text is replaced, and binary mode keeps the byte count exact for tests that
// check sizes.
inline void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Joins the parts without JSON escaping, so ids and titles must hold no quotes or backslashes. An
// empty title falls back to the id: cueJson("c1", "wait") gives a cue titled "c1".
inline std::string cueJson(const std::string& id, const std::string& type, const std::string& title = "") {
  return R"({"id":")" + id + R"(","type":")" + type + R"(","title":")" + (title.empty() ? id : title) +
         R"(","path":""})";
}
// The entries are finished JSON texts and are joined as they are; no entries give "[]", a valid
// empty list.
inline std::string listJson(const std::vector<std::string>& cues) {
  std::string out = "[";
  for (std::size_t i = 0; i < cues.size(); ++i) out += (i ? "," : "") + cues[i];
  return out + "]";
}

// Dialog answers given in advance; a dialog without an answer is dismissed.
class ScriptedPrompts final : public ShowManagerPrompts {
 public:
  // Queues are consumed from the front. Where the entries are optionals, a queued std::nullopt is
  // a scripted cancel and looks to the caller the same as an exhausted queue.
  std::deque<std::optional<std::string>> names;
  std::deque<bool> confirms;
  std::deque<std::optional<int>> positions;
  std::deque<std::optional<std::string>> choices;
  std::deque<std::optional<std::string>> importFiles;
  std::deque<std::vector<std::string>> audioFiles;
  std::deque<std::optional<std::string>> saveLocations;
  std::deque<std::optional<int>> trashPicks;
  // Runs when the save dialog opens (to look at the work folder while it exists).
  std::function<void()> onSaveDialog;

  // The import, audio and trash dialogs add nothing here; the save dialog adds "save:" plus the
  // suggested name.
  std::vector<std::string> asked;  // titles, in order
  // Filled by the choice dialog and by the trash dialog, so it holds the list of whichever opened
  // last.
  std::vector<ShowManagerChoice> lastChoices;
  std::vector<std::string> reportLines;
  std::vector<InfoRow> infoRows;
  std::string lastConfirmText;
  int lastPositionCount = 0;

  Task<std::optional<std::string>> askName(NameRequest request) override {
    asked.push_back(request.title);
    co_return take(names);
  }
  Task<bool> confirm(std::string title, std::string text, std::string, ConfirmStyle) override {
    asked.push_back(title);
    lastConfirmText = text;
    // An exhausted queue answers no, so an action that asks gets a yes only when its test queued
    // one.
    if (confirms.empty()) co_return false;
    const bool answer = confirms.front();
    confirms.pop_front();
    co_return answer;
  }
  Task<std::optional<int>> pickPosition(std::string title, int count) override {
    asked.push_back(title);
    lastPositionCount = count;
    co_return take(positions);
  }
  Task<std::optional<std::string>> pickChoice(std::string title, std::vector<ShowManagerChoice> list) override {
    asked.push_back(title);
    lastChoices = list;
    co_return take(choices);
  }
  Task<std::optional<std::string>> pickImportFile() override { co_return take(importFiles); }
  Task<std::vector<std::string>> pickAudioFiles() override {
    if (audioFiles.empty()) co_return std::vector<std::string>{};
    auto out = audioFiles.front();
    audioFiles.pop_front();
    co_return out;
  }
  Task<std::optional<std::string>> pickSaveLocation(std::string suggested) override {
    asked.push_back("save:" + suggested);
    // Runs before the answer is taken, so a save that is about to be cancelled can be observed
    // too.
    if (onSaveDialog) onSaveDialog();
    co_return take(saveLocations);
  }
  Task<std::optional<int>> pickTrashEntry(std::vector<ShowManagerChoice> entries) override {
    lastChoices = entries;
    co_return take(trashPicks);
  }
  Task<void> showReport(std::string title, std::vector<std::string> lines) override {
    asked.push_back(title);
    reportLines = lines;
    co_return;
  }
  Task<void> showInfo(std::string title, std::vector<InfoRow> rows) override {
    asked.push_back(title);
    infoRows = rows;
    co_return;
  }

 private:
  template <typename T>
  static std::optional<T> take(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto out = answers.front();
    answers.pop_front();
    return out;
  }
};

// The show library over a real data folder in a temporary folder, with a screen state on top.
class ManagerGraph {
 public:
  // `files`: the show library's file system (a test's seam), the machine's by default.
  explicit ManagerGraph(LibraryFileSystem* files = &LibraryFileSystem::realWithoutFlushes())
      : io{files, &backup, &clock, nullptr},
        acts(loop, &clock, files),
        shows(loop, storage, &backup, io, &acts) {
    storage.setPreferenceStore(prefs);
    storage.setBackupStatusService(&backup);
    // Both language sources answer "en", so the expected texts do not depend on the machine's
    // language.
    setLanguageSources({[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
  }
  ~ManagerGraph() {
    // The screen is let go first. The loop then runs until no save or storage write is pending,
    // because a late one would reach members that are already being destroyed. The wait gives up
    // when nothing arrives for 20 seconds.
    state.reset();
    loop.runUntilIdle();
    while ((shows.savesInFlight() > 0 || storage.pendingWriteCount() > 0) && loop.waitForExternal(std::chrono::seconds(20))) {
      loop.runUntilIdle();
    }
  }

  fs::path data() const { return documents.path() / "CorvaneData"; }
  fs::path playlists() const { return data() / "Playlists"; }
  // Writes straight to disk, past the storage service, so a list the screen has already cached
  // does not change.
  void playlist(const std::string& id, const std::string& text) { writeFile(playlists() / id / "playlist.json", text); }

  // A library of shows (id -> playlists, each playlist's cue list text); the first is active.
  struct ShowSpec {
    std::string id;
    std::string name;
    std::vector<std::pair<std::string, std::string>> playlists;  // id, cue list text
  };
  // Writes the playlist files and the index, then loads the show service from them. specs must not
  // be empty, since its first show becomes the active one; that show may lack playlists, and then
  // initialActive is "". Playlists are named after their ids, so p1 is "Name p1". A failed ASSERT
  // leaves only this function, not the calling test.
  void library(const std::vector<ShowSpec>& specs) {
    std::string list;
    PlaylistNames names;
    for (const auto& spec : specs) {
      std::string ids;
      for (const auto& [id, text] : spec.playlists) {
        ids += (ids.empty() ? "\"" : ",\"") + id + "\"";
        playlist(id, text);
        names.set(id, "Name " + id);
      }
      list += std::string(list.empty() ? "" : ",") + R"({"id":")" + spec.id + R"(","name":")" + spec.name +
              R"(","playlist_ids":[)" + ids + R"(],"created_at":"2024-03-01T20:00:00.000","notes":""})";
    }
    writeFile(data() / "shows_index.json",
              R"({"version":2,"active_show_id":")" + specs.front().id + R"(","shows":[)" + list + "]}");
    initialNames = names;
    initialActive = specs.front().playlists.empty() ? "" : specs.front().playlists.front().first;
    ASSERT_EQ(run(shows.load(initialActive, names)), "");
  }

  // The language the screen speaks.
  std::string localeTag = "en";
  ShowManagerScreenDeps deps() {
    ShowManagerScreenDeps deps;
    deps.loop = &loop;
    deps.storage = &storage;
    deps.shows = &shows;
    deps.acts = &acts;
    deps.io = io;
    deps.temporaryRoot = work.path();
    // Copied here, so a test that wants another language sets localeTag before open().
    deps.localeTag = localeTag;
    // Keeps the show name and the cues it was handed and ends at once, so a test can look at them
    // afterwards.
    deps.onRunPreflight = [this](std::string name, std::vector<SimpleCue> cues) -> Task<void> {
      preflightShow = name;
      preflightCues = cues.size();
      preflightCueList = cues;
      co_return;
    };
    return deps;
  }
  // Hands over what library() recorded, which is why library() has to run before open().
  ShowManagerScreenConfig config() const { return {initialNames, initialActive, playlists().string()}; }
  void open() {
    state = ShowManagerScreenState::create(deps(), config());
    state->setPrompts(&prompts);
    // The cards' first reads, waited for here so that every test starts with them done.
    for (const auto& show : shows.shows()) {
      // Shows with several playlists are passed over here, so their playlists are still uncached
      // when the test begins.
      if (show.playlistIds().size() == 1) {
        EXPECT_EQ(run(state->loadActs(show.playlistIds().front())), "");
      }
    }
    settle();
  }

  // Pumps the loop until `done` holds (real time only for background work), at most 20 s.
  template <typename Fn>
  bool waitUntil(Fn done) {
    // The limit is real time because background work does not follow the manual loop's clock. The
    // last call to done() lets a condition met right at the limit still count.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    loop.runUntilIdle();
    while (!done() && std::chrono::steady_clock::now() < limit) {
      loop.waitForExternal(std::chrono::milliseconds(50));
      loop.runUntilIdle();
    }
    return done();
  }

  // "" when the task succeeded, else what it threw.
  std::string run(Task<void> task) {
    // The callback fills both locals when the task ends. A failure that the screen turns into a
    // notice does not arrive here, so tests look at noticeText() as well.
    bool done = false;
    std::string error;
    detail::runDetached(std::move(task), [&](std::exception_ptr e) {
      error = e ? describeException(e) : "";
      done = true;
    });
    loop.runUntilIdle();
    while (!done) {
      // The returned "" alone would look like success, so the timeout is recorded as a test
      // failure.
      if (!loop.waitForExternal(std::chrono::seconds(20))) {
        ADD_FAILURE() << "background work did not finish";
        break;
      }
      loop.runUntilIdle();
    }
    loop.runUntilIdle();
    return error;
  }
  // Lets started work (card loads) end.
  void settle() {
    // Ends at the first 20 ms without outside work and after 50 rounds at the latest, which bounds
    // the waiting to about one second.
    for (int i = 0; i < 50; ++i) {
      loop.runUntilIdle();
      if (!loop.waitForExternal(std::chrono::milliseconds(20))) break;
    }
    loop.runUntilIdle();
  }

  std::vector<std::string> showIds() const {
    std::vector<std::string> out;
    for (const auto& s : shows.shows()) out.push_back(s.id());
    return out;
  }
  // Gives a copy, which shows the library at the moment of the call; ask again after a change.
  std::optional<Show> show(const std::string& id) const {
    for (const auto& s : shows.shows()) {
      if (s.id() == id) return s;
    }
    return std::nullopt;
  }
  // Needs open() to have run. A missing notice and a notice with empty text both give "".
  std::string noticeText() const { return state->state().notice ? state->state().notice->text : ""; }

  // Members are built in this order and destroyed in reverse. The folders come first because
  // storage copies documents.path() while it is built, and so they outlive the services. backup
  // and clock precede io, which takes their addresses, and acts precedes shows for the same
  // reason.
  TempFolder documents{"corvane-manager"};
  TempFolder work{"corvane-manager-work"};
  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, prefs};
  CorvaneStorageService storage{loop, [d = documents.path()] { return d.string(); }};
  StampClock clock{loop};
  LibraryIo io;
  ActManagerService acts;
  ShowManagerService shows;
  PlaylistNames initialNames;
  std::string initialActive;
  ScriptedPrompts prompts;
  std::shared_ptr<ShowManagerScreenState> state;
  std::string preflightShow;
  std::size_t preflightCues = 0;
  std::vector<SimpleCue> preflightCueList;
};

}  // namespace corvane::testing
