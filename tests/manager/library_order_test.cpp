// Two changes of the show library at the same time, through the screen and the storage service
// as the screens call them: the first stands at a chosen file step (the library's file-system
// seam, or the storage service's write queue) while the second is asked for. Each time both
// changes are kept, or the second is refused with a clear message; never is a change lost
// while its success is shown.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/atomic_file.h"
#include "base/json.h"
#include "tests/manager/holding_file_system.h"
#include "tests/manager/manager_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;

const std::string kTwoActs = listJson({cueJson("loose1", "wait"), cueJson("a1", "actDivider", "One"),
                                       cueJson("c1", "wait"), cueJson("a2", "actDivider", "Two"), cueJson("c2", "wait"),
                                       cueJson("c3", "wait")});
const std::string kOneAct = listJson({cueJson("b1", "actDivider", "Bee"), cueJson("d1", "wait")});

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "id:title" of every cue of a playlist file.
std::vector<std::string> cuesIn(const fs::path& file) {
  std::vector<std::string> out;
  const auto parsed = json::parse(readAll(file));
  if (!parsed || !parsed->is_array()) return {"unreadable"};
  for (const auto& cue : *parsed) out.push_back(cue.value("id", "") + ":" + cue.value("title", ""));
  return out;
}

std::vector<std::string> showIdsOnDisk(const fs::path& index) {
  std::vector<std::string> out;
  const auto parsed = json::parse(readAll(index));
  if (!parsed) return {"unreadable"};
  for (const auto& show : parsed->at("shows")) out.push_back(show.at("id").get<std::string>() + "=" + show.at("name").get<std::string>());
  return out;
}

std::vector<SimpleCue> loadNow(ManagerGraph& g, const std::string& id) {
  std::optional<std::vector<SimpleCue>> cues;
  auto loading = [&]() -> Task<void> {
    Task<std::optional<std::vector<SimpleCue>>> reading = g.storage.loadPlaylist(id);
    cues = co_await std::move(reading);
  };
  EXPECT_EQ(g.run(loading()), "");
  return cues.value_or(std::vector<SimpleCue>{});
}

std::vector<SimpleCue> retitled(std::vector<SimpleCue> cues, std::size_t index) {
  if (index >= cues.size()) return cues;
  SimpleCue::Changes retitle;
  retitle.title = std::string("Edited");
  cues[index] = cues[index].copyWith(retitle);
  return cues;
}

// The playlist as loaded, with the cue at `index` retitled: the home screen's edited list.
std::vector<SimpleCue> editedList(ManagerGraph& g, const std::string& id, std::size_t index) {
  return retitled(loadNow(g, id), index);
}

// The same, read for editing as the home screen reads it: with the revision it was read at.
LoadedPlaylist editedRead(ManagerGraph& g, const std::string& id, std::size_t index) {
  std::optional<LoadedPlaylist> read;
  auto opening = [&]() -> Task<void> {
    Task<std::optional<LoadedPlaylist>> reading = g.storage.openPlaylist(id);
    read = co_await std::move(reading);
  };
  EXPECT_EQ(g.run(opening()), "");
  LoadedPlaylist out = read.value_or(LoadedPlaylist{});
  out.cues = retitled(std::move(out.cues), index);
  return out;
}

// "" when the home screen's save of an edit went through, else its error.
std::string saveEdit(ManagerGraph& g, const std::string& id, LoadedPlaylist edit) {
  return g.run(g.storage.saveEditedPlaylist(id, std::move(edit.cues), edit.revision));
}

std::uintmax_t bytesBelow(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

// The first atomic write of a file whose path ends with `suffix` stops once its .tmp is
// complete, on its worker, until release() (or the end of the scope). One at a time.
class HeldTemporary {
 public:
  explicit HeldTemporary(std::string suffix) {
    State& s = state();
    {
      std::lock_guard lock(s.mutex);
      s.suffix = std::move(suffix);
      s.armed = true;
      s.reached = false;
      s.released = false;
    }
    atomic_file::testing::setStepHook(&hold);
  }
  ~HeldTemporary() {
    release();
    atomic_file::testing::setStepHook(nullptr);
  }
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;

  bool reached() const {
    std::lock_guard lock(state().mutex);
    return state().reached;
  }
  void release() {
    State& s = state();
    {
      std::lock_guard lock(s.mutex);
      s.released = true;
    }
    s.wake.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::string suffix;
    bool armed = false;
    bool reached = false;
    bool released = false;
  };
  static State& state() {
    static State s;
    return s;
  }
  static atomic_file::testing::Action hold(atomic_file::testing::Step step, const std::string& path) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (step == atomic_file::testing::Step::tmpWritten && s.armed && path.ends_with(s.suffix)) {
      s.armed = false;
      s.reached = true;
      s.wake.wait(lock, [&] { return s.released; });
    }
    return atomic_file::testing::Action::proceed;
  }
};

// "id:title" of every cue of a playlist's light copy.
std::vector<std::string> cuesInLightCopy(const fs::path& file) {
  std::vector<std::string> out;
  const auto parsed = json::parse(readAll(file));
  if (!parsed || !parsed->contains("cues")) return {"unreadable"};
  for (const auto& cue : parsed->at("cues")) out.push_back(cue.value("id", "") + ":" + cue.value("title", ""));
  return out;
}

Task<void> saveRecording(CorvaneStorageService& storage, std::string id, std::vector<SimpleCue> cues, bool& saved,
                         std::string& error) {
  try {
    Task<void> writing = storage.savePlaylist(std::move(id), std::move(cues));
    co_await std::move(writing);
  } catch (const std::exception& e) {
    error = e.what();
  }
  saved = true;
}

class LibraryOrderTest : public ::testing::Test {
 protected:
  HoldingFileSystem files;
  ManagerGraph g{&files};

  // Lets the loop run what it can while the held step waits: whatever was queued behind it
  // has had every chance to get ahead.
  void letOthersRun() {
    for (int i = 0; i < 20; ++i) {
      g.loop.runUntilIdle();
      g.loop.waitForExternal(std::chrono::milliseconds(5));
    }
    g.loop.runUntilIdle();
  }
  fs::path file(const std::string& id) const { return g.playlists() / id / "playlist.json"; }
  fs::path lightCopy(const std::string& id) const { return g.data() / "Backups" / (id + "_latest.json"); }

  // A home-screen save of `cues`, spawned; `saved` is set when it ends, `error` when it threw.
  void saveLater(const std::string& id, std::vector<SimpleCue> cues, bool& saved, std::string& error) {
    spawn(saveRecording(g.storage, id, std::move(cues), saved, error));
  }
};

TEST_F(LibraryOrderTest, AnActMovedOutWhileAnotherActOfThePlaylistIsRenamedKeepsBoth) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  g.open();
  files.holdAt("show_data.json");  // the move's journal, after it read both playlists
  g.state->start(g.state->moveActToShow("p1", "s1", "a1", "s2"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  g.prompts.names.push_back("Renamed");
  g.state->start(g.state->renameAct("p1", 2));  // "Two"
  letOthersRun();
  EXPECT_TRUE(g.state->state().busy);
  EXPECT_EQ(cuesIn(file("p1"))[3], "a2:Two");
  EXPECT_NE(g.noticeText(), g.state->texts().actRenamedTo("Renamed"));
  files.release();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == g.state->texts().actRenamedTo("Renamed"); }))
      << g.noticeText();
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Renamed", "c2:c2", "c3:c3"}));
  EXPECT_EQ(cuesIn(file("p2")), (std::vector<std::string>{"b1:Bee", "d1:d1", "a1:One", "c1:c1"}));
}

TEST_F(LibraryOrderTest, AHomeSaveDuringAnActMoveWaitsAndIsRefusedRatherThanPuttingTheActBack) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  g.open();
  // The home screen's list, read before the move, with its own edit.
  const LoadedPlaylist edited = editedRead(g, "p1", 5);

  files.holdAt("show_data.json");
  g.state->start(g.state->moveActToShow("p1", "s1", "a1", "s2"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  bool saved = false;
  std::string error;
  auto saving = [&]() -> Task<void> {
    try {
      Task<void> writing = g.storage.saveEditedPlaylist("p1", edited.cues, edited.revision);
      co_await std::move(writing);
    } catch (const PlaylistChangedElsewhereError& e) {
      error = e.what();
    }
    saved = true;
  };
  spawn(saving());
  letOthersRun();
  EXPECT_FALSE(saved);  // queued behind the move: not done, not reported done
  files.release();
  ASSERT_TRUE(g.waitUntil([&] { return saved && !g.state->state().busy; }));
  EXPECT_EQ(error, std::string(CorvaneStorageService::kChangedElsewhereMessage) + "p1");
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Two", "c2:c2", "c3:c3"}));
  EXPECT_EQ(cuesIn(file("p2")), (std::vector<std::string>{"b1:Bee", "d1:d1", "a1:One", "c1:c1"}));

  // Read again, the home screen's edit goes through on top of the move.
  EXPECT_EQ(saveEdit(g, "p1", editedRead(g, "p1", 3)), "");
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Two", "c2:c2", "c3:Edited"}));
}

// Whoever else reads the playlist after the act moved out (the vision panel's read of the
// active playlist, the stage-development backup), the home screen's own list is still the
// one from before the move, and its save is refused: the act is never in both playlists.
TEST_F(LibraryOrderTest, AHomeSaveOfAListReadBeforeAnActMoveIsRefusedWhoeverReadThePlaylistSince) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  g.open();
  const LoadedPlaylist edited = editedRead(g, "p1", 5);
  EXPECT_EQ(g.run(g.state->moveActToShow("p1", "s1", "a1", "s2")), "");
  ASSERT_EQ(g.noticeText(), "Act \"One\" moved to \"Second\"");
  g.storage.setActivePlaylistId("p1");
  std::optional<std::vector<SimpleCue>> byAnother;
  auto reading = [&]() -> Task<void> {
    Task<std::optional<std::vector<SimpleCue>>> loading = g.storage.loadActivePlaylist();
    byAnother = co_await std::move(loading);
  };
  EXPECT_EQ(g.run(reading()), "");
  ASSERT_TRUE(byAnother.has_value());
  EXPECT_EQ(byAnother->size(), 4u);

  EXPECT_EQ(saveEdit(g, "p1", edited), std::string(CorvaneStorageService::kChangedElsewhereMessage) + "p1");
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Two", "c2:c2", "c3:c3"}));
  EXPECT_EQ(cuesIn(file("p2")), (std::vector<std::string>{"b1:Bee", "d1:d1", "a1:One", "c1:c1"}));
  // A list read since is based on the move.
  EXPECT_EQ(saveEdit(g, "p1", editedRead(g, "p1", 3)), "");
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Two", "c2:c2", "c3:Edited"}));
}

// A duplicate of a show asked for while a move into the show waits behind another action
// copies the show as the move left it.
TEST_F(LibraryOrderTest, ADuplicateOfAShowTakesThePlaylistAQueuedMovePutIntoIt) {
  g.library({{"s1", "First", {{"p1", "[]"}, {"p2", "[]"}, {"p3", "[]"}}},
             {"s2", "Second", {{"p4", kOneAct}, {"p5", "[]"}}},
             {"s3", "Third", {{"p6", "[]"}}}});
  g.open();
  files.holdAt("shows_index.json");  // the delete's save of the shows index
  g.prompts.confirms.push_back(true);
  g.state->start(g.state->deleteShow("s3"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  g.prompts.choices.push_back("s1");
  g.state->start(g.state->movePlaylistToShow("p4", "s2"));
  letOthersRun();
  g.state->start(g.state->duplicateShow("s1"));
  letOthersRun();
  EXPECT_EQ(g.show("s1")->playlistIds().size(), 3u);
  files.release();
  const AppLocalizations& texts = g.state->texts();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == texts.duplicated("First (Copy)"); }))
      << g.noticeText();
  EXPECT_EQ(g.show("s1")->playlistIds(), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
  ASSERT_EQ(g.shows.shows().size(), 3u);
  const Show copy = g.shows.shows()[1];
  EXPECT_EQ(copy.name(), "First (Copy)");
  ASSERT_EQ(copy.playlistIds().size(), 4u);
  EXPECT_EQ(cuesIn(file(copy.playlistIds()[3])).size(), 2u);  // p4's act, copied
}

// A move that empties its show once an action that went first is done gives the show a new
// empty playlist, whatever the show held when the move was asked for.
TEST_F(LibraryOrderTest, AMoveThatADeleteBeforeItLeftEmptyingItsShowGivesTheShowAnEmptyPlaylist) {
  g.library({{"s1", "First", {{"p1", "[]"}}}, {"s2", "Second", {{"p4", kOneAct}, {"p6", "[]"}}}});
  g.open();
  // The delete stands at its move into the trash, before it lets go of the playlist.
  files.holdAt("rename " + (g.playlists() / "p6").string());
  g.prompts.confirms.push_back(true);
  g.state->start(g.state->deletePlaylist("p6", "s2"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  g.prompts.choices.push_back("s1");
  g.state->start(g.state->movePlaylistToShow("p4", "s2"));
  letOthersRun();
  files.release();
  const AppLocalizations& texts = g.state->texts();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == texts.playlistMovedTo("First"); }))
      << g.noticeText();
  EXPECT_EQ(g.show("s1")->playlistIds(), (std::vector<std::string>{"p1", "p4"}));
  const auto left = g.show("s2")->playlistIds();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left.front(), "p6");
  EXPECT_TRUE(fs::exists(file(left.front())));
  EXPECT_EQ(cuesIn(file(left.front())), std::vector<std::string>{});
  EXPECT_EQ(g.state->state().playlists.find(left.front()) ? *g.state->state().playlists.find(left.front()) : "",
            "Second");
}

TEST_F(LibraryOrderTest, AnActMoveAskedDuringAHomeSaveWaitsAndMovesFromTheSavedList) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  g.open();
  const std::vector<SimpleCue> edited = editedList(g, "p1", 2);  // c1, inside the act that moves
  // The storage service's write queue of the file holds the save at its write.
  std::atomic<bool> open{false};
  auto blocker = g.storage.runInWriteQueue(file("p1").string(), [&] {
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  spawn(std::move(blocker));
  bool saved = false;
  auto saving = [&]() -> Task<void> {
    Task<void> writing = g.storage.savePlaylist("p1", edited);
    co_await std::move(writing);
    saved = true;
  };
  spawn(saving());
  g.state->start(g.state->moveActToShow("p1", "s1", "a1", "s2"));
  letOthersRun();
  EXPECT_FALSE(saved);
  EXPECT_TRUE(g.state->state().busy);
  EXPECT_EQ(cuesIn(file("p2")), (std::vector<std::string>{"b1:Bee", "d1:d1"}));
  open = true;
  ASSERT_TRUE(g.waitUntil([&] { return saved && !g.state->state().busy; }));
  EXPECT_EQ(g.noticeText(), "Act \"One\" moved to \"Second\"");
  EXPECT_EQ(cuesIn(file("p1")), (std::vector<std::string>{"loose1:loose1", "a2:Two", "c2:c2", "c3:c3"}));
  EXPECT_EQ(cuesIn(file("p2")), (std::vector<std::string>{"b1:Bee", "d1:d1", "a1:One", "c1:Edited"}));
}

TEST_F(LibraryOrderTest, AFailedMergeKeepsADuplicateThatAnotherScreenFinishedMeanwhile) {
  g.library({{"s1", "First", {{"p1", kTwoActs}, {"p2", kOneAct}}}, {"s2", "Second", {{"p3", kOneAct}}}});
  g.open();
  auto other = ShowManagerScreenState::create(g.deps(), g.config());
  // The merge fails at its save of the shows index (a full disk), after it wrote the merged
  // playlist and trashed the second one under its journal.
  files.holdAt("shows_index.json.tmp", ENOSPC);
  g.prompts.confirms.push_back(true);
  g.state->start(g.state->consolidateShow("s1"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  other->start(other->duplicateShow("s2"));
  letOthersRun();
  EXPECT_TRUE(other->state().busy);
  EXPECT_FALSE(other->state().notice.has_value());
  EXPECT_EQ(g.shows.shows().size(), 2u);
  files.release();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && !other->state().busy; }));
  EXPECT_EQ(g.noticeText(), g.state->texts().errorUnifying(g.state->texts().operationCouldNotBe()));
  ASSERT_TRUE(other->state().notice.has_value());
  EXPECT_EQ(other->state().notice->text, g.state->texts().duplicated("Second (Copy)"));
  // The merge left nothing of itself; the duplicate stands in memory, on disk and in the index.
  ASSERT_EQ(g.shows.shows().size(), 3u);
  const Show copy = g.shows.shows()[2];
  EXPECT_EQ(copy.name(), "Second (Copy)");
  EXPECT_EQ(g.show("s1")->playlistIds(), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(showIdsOnDisk(g.data() / "shows_index.json"),
            (std::vector<std::string>{"s1=First", "s2=Second", copy.id() + "=Second (Copy)"}));
  EXPECT_TRUE(fs::exists(file(copy.playlistIds().front())));
  EXPECT_TRUE(fs::exists(file("p2")));
  EXPECT_EQ(cuesIn(file("p1")).size(), 6u);
  const auto index = readAll(g.data() / "playlists_index.json");
  EXPECT_NE(index.find(copy.playlistIds().front()), std::string::npos);
  EXPECT_NE(index.find("\"p2\""), std::string::npos);
}

// No playlist folder is left that no show lists.
void expectEveryPlaylistInAShow(ManagerGraph& g) {
  for (const auto& entry : fs::directory_iterator(g.playlists())) {
    if (!entry.is_directory()) continue;
    const std::string id = entry.path().filename().string();
    EXPECT_TRUE(g.shows.showOfPlaylist(id).has_value()) << id;
  }
}

// An action on a whole show asked for while another screen's duplicate of one of the show's
// playlists still ran works on the show as the duplicate left it: the copy is merged, or
// trashed with the show, never left in no show.
TEST_F(LibraryOrderTest, AShowActionAskedDuringADuplicateIntoTheShowTakesTheCopyToo) {
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merge" : "delete");
    HoldingFileSystem heldFiles;
    ManagerGraph graph{&heldFiles};
    graph.library({{"s1", "First", {{"p1", kTwoActs}, {"p2", kOneAct}}}, {"s2", "Second", {{"p3", kOneAct}}}});
    graph.open();
    auto other = ShowManagerScreenState::create(graph.deps(), graph.config());
    heldFiles.holdAt("show_data.json");  // the duplicate's journal
    other->start(other->duplicatePlaylist("p2"));
    ASSERT_TRUE(graph.waitUntil([&] { return heldFiles.reached(); }));
    graph.prompts.confirms.push_back(true);
    graph.state->start(merge ? graph.state->consolidateShow("s1") : graph.state->deleteShow("s1"));
    for (int i = 0; i < 20; ++i) {
      graph.loop.runUntilIdle();
      graph.loop.waitForExternal(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(graph.state->state().busy);
    heldFiles.release();
    ASSERT_TRUE(graph.waitUntil([&] {
      return !graph.state->state().busy && !graph.noticeText().empty() && other->state().notice.has_value();
    }));
    const AppLocalizations& texts = graph.state->texts();
    ASSERT_TRUE(other->state().notice.has_value());
    EXPECT_EQ(other->state().notice->text, texts.duplicated(texts.copy("Name p2")));
    expectEveryPlaylistInAShow(graph);
    if (merge) {
      EXPECT_EQ(graph.noticeText(), texts.playlistUnifiedSuccessfully("First"));
      EXPECT_EQ(graph.show("s1")->playlistIds(), (std::vector<std::string>{"p1"}));
      // The copy's act "Bee" is merged into the first playlist beside the one of p2.
      const std::vector<std::string> merged = cuesIn(graph.playlists() / "p1" / "playlist.json");
      EXPECT_EQ(std::count_if(merged.begin(), merged.end(), [](const std::string& cue) { return cue.ends_with(":Bee"); }),
                2)
          << ::testing::PrintToString(merged);
    } else {
      EXPECT_EQ(graph.noticeText(), texts.playlistDeleted());
      EXPECT_FALSE(graph.show("s1").has_value());
      EXPECT_EQ(showIdsOnDisk(graph.data() / "shows_index.json"), (std::vector<std::string>{"s2=Second"}));
    }
  }
}

TEST_F(LibraryOrderTest, AShowMoveThatFailsKeepsARenameOfAnotherShowMadeMeanwhile) {
  g.library({{"s1", "First", {{"p1", "[]"}}}, {"s2", "Second", {{"p2", "[]"}}}, {"s3", "Third", {{"p3", "[]"}}}});
  g.open();
  files.holdAt("shows_index.json.tmp", ENOSPC);  // the move's save, under its journal
  g.prompts.positions.push_back(2);
  g.state->start(g.state->reorderShow("s1"));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  g.prompts.names.push_back("Renamed");
  g.state->start(g.state->renameShow("s2"));
  letOthersRun();
  EXPECT_NE(g.noticeText(), g.state->texts().showRenamedTo("Renamed"));
  files.release();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == g.state->texts().showRenamedTo("Renamed"); }))
      << g.noticeText();
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"s1", "s2", "s3"}));
  EXPECT_EQ(g.show("s2")->name(), "Renamed");
  EXPECT_EQ(showIdsOnDisk(g.data() / "shows_index.json"),
            (std::vector<std::string>{"s1=First", "s2=Renamed", "s3=Third"}));
  EXPECT_EQ(showIdsOnDisk(g.data() / "Backups" / "shows_index_latest.json"),
            (std::vector<std::string>{"s1=First", "s2=Renamed", "s3=Third"}));
}

TEST_F(LibraryOrderTest, APlaylistTrashedWhileItsShowIsReorderedKeepsBoth) {
  g.library({{"s1", "First", {{"p1", "[]"}, {"p2", "[]"}, {"p3", "[]"}}}, {"s2", "Second", {{"p4", "[]"}}}});
  g.open();
  files.holdAt("shows_index.json");  // the reorder's save, under its journal
  g.state->start(g.state->reorderPlaylists("s1", 0, 3));
  ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
  g.prompts.confirms.push_back(true);
  g.state->start(g.state->deletePlaylist("p2", "s1"));
  letOthersRun();
  EXPECT_TRUE(fs::exists(file("p2")));
  EXPECT_TRUE(g.state->state().busy);
  files.release();
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == g.state->texts().playlistDeleted(); }))
      << g.noticeText();
  EXPECT_EQ(g.show("s1")->playlistIds(), (std::vector<std::string>{"p3", "p1"}));
  EXPECT_FALSE(fs::exists(g.playlists() / "p2"));
  const auto index = json::parse(readAll(g.data() / "shows_index.json"));
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->at("shows")[0].at("playlist_ids"), Json::parse(R"(["p3","p1"])"));
  EXPECT_EQ(readAll(g.data() / "playlists_index.json").find("\"p2\""), std::string::npos);
}

TEST_F(LibraryOrderTest, AnActMoveOnAFullDiskLeavesTheSpaceItFound) {
  const std::string withSound = listJson({cueJson("a1", "actDivider", "One"),
                                          R"({"id":"s","type":"audio","title":"s","path":"media/s.mp3"})",
                                          cueJson("a2", "actDivider", "Two")});
  g.library({{"s1", "First", {{"p1", withSound}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  writeFile(g.playlists() / "p1" / "media" / "s.mp3", std::string(64 * 1024, 's'));
  g.open();
  const std::uintmax_t before = bytesBelow(g.data());
  files.failAt("show_data.json", ENOSPC);  // the journal does not fit any more
  EXPECT_EQ(g.run(g.state->moveActToShow("p1", "s1", "a1", "s2")), "");
  EXPECT_EQ(g.noticeText(), g.state->texts().errorMovingAct(g.state->texts().operationCouldNotBe()));
  EXPECT_FALSE(fs::exists(g.playlists() / "p2" / ".staging"));
  EXPECT_EQ(bytesBelow(g.data()), before);
  // The next ordinary save of the target finds its space.
  const std::vector<SimpleCue> target = loadNow(g, "p2");
  EXPECT_EQ(g.run(g.storage.savePlaylist("p2", target)), "");
}

// A move that fails after it wrote the target (the disk full when the source is saved) puts
// both playlists back, and their fallbacks too: a later fallback read brings back no act.
TEST_F(LibraryOrderTest, AFailedActMoveLeavesThePlaylistsFallbacksAsTheyWere) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", kOneAct}}}});
  const std::string olderTarget = listJson({cueJson("b0", "wait")});
  writeFile(file("p2").string() + ".bak", olderTarget);
  g.open();
  const std::string source = readAll(file("p1"));
  const std::string target = readAll(file("p2"));
  files.failAt("write " + file("p1").string() + ".tmp", ENOSPC);
  EXPECT_EQ(g.run(g.state->moveActToShow("p1", "s1", "a1", "s2")), "");
  EXPECT_EQ(g.noticeText(), g.state->texts().errorMovingAct(g.state->texts().operationCouldNotBe()));
  EXPECT_EQ(readAll(file("p1")), source);
  EXPECT_EQ(readAll(file("p2")), target);
  EXPECT_EQ(readAll(file("p2").string() + ".bak"), olderTarget);
  EXPECT_FALSE(fs::exists(file("p1").string() + ".bak"));
}

// The second save of one playlist waits until the first has written its light copy too, so the
// playlist file and its light copy each end with the second list over the first.
TEST_F(LibraryOrderTest, TwoHomeSavesOfOnePlaylistLandWholeOneAfterTheOther) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}});
  const std::vector<SimpleCue> first = editedList(g, "p1", 5);
  const std::vector<SimpleCue> second = editedList(g, "p1", 4);
  const std::vector<std::string> firstCues{"loose1:loose1", "a1:One", "c1:c1", "a2:Two", "c2:c2", "c3:Edited"};
  const std::vector<std::string> secondCues{"loose1:loose1", "a1:One", "c1:c1", "a2:Two", "c2:Edited", "c3:c3"};
  HeldTemporary held("p1_latest.json");
  bool firstSaved = false, secondSaved = false;
  std::string firstError, secondError;
  saveLater("p1", first, firstSaved, firstError);
  saveLater("p1", second, secondSaved, secondError);
  ASSERT_TRUE(g.waitUntil([&] { return held.reached(); }));
  letOthersRun();
  EXPECT_FALSE(firstSaved);
  EXPECT_FALSE(secondSaved);
  EXPECT_EQ(cuesIn(file("p1")), firstCues);
  held.release();
  ASSERT_TRUE(g.waitUntil([&] { return firstSaved && secondSaved; }));
  EXPECT_EQ(firstError, "");
  EXPECT_EQ(secondError, "");
  EXPECT_EQ(cuesIn(file("p1")), secondCues);
  EXPECT_EQ(cuesIn(file("p1").string() + ".bak"), firstCues);
  EXPECT_EQ(cuesInLightCopy(lightCopy("p1")), secondCues);
  EXPECT_EQ(cuesInLightCopy(lightCopy("p1").string() + ".bak"), firstCues);
}

// The library's start-up sweep of temporaries runs while a home save of a playlist that still
// exists is writing its light copy: the save's temporary is its own, and the save lands whole.
TEST_F(LibraryOrderTest, AStartUpSweepLeavesAHomeSaveUnderWayAlone) {
  g.library({{"s1", "First", {{"p1", kTwoActs}}}});
  const std::vector<SimpleCue> edited = editedList(g, "p1", 5);
  const std::string temporary = lightCopy("p1").string() + ".tmp";
  HeldTemporary held("p1_latest.json");
  bool saved = false;
  std::string error;
  saveLater("p1", edited, saved, error);
  ASSERT_TRUE(g.waitUntil([&] { return held.reached(); }));
  EXPECT_EQ(g.run(g.shows.load(g.initialActive, g.initialNames)), "");
  EXPECT_TRUE(fs::exists(temporary));
  EXPECT_FALSE(saved);
  held.release();
  ASSERT_TRUE(g.waitUntil([&] { return saved; }));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(cuesIn(file("p1")).back(), "c3:Edited");
  EXPECT_EQ(cuesInLightCopy(lightCopy("p1")).back(), "c3:Edited");
}

}  // namespace
