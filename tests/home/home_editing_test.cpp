// The editing part alone, over a fake of the screen it edits: no controller, no engine, no
// state holders. The host records each list operation it is asked for.
#include "app/home/home_editing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "base/one_shot.h"
#include "tests/home/fake_home_dialogs.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The title repeats the id, so a cell can be told by either; the path stays empty unless a test
// needs a file.
SimpleCue cell(std::string id, CueType type = CueType::audio, std::string path = {}) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = f.id;
  f.path = std::move(path);
  return SimpleCue(std::move(f));
}

// The coroutine takes its value by copy, so the string lives in the coroutine's own frame until
// the task is awaited.
Task<std::string> answer(std::string value) {
  co_return value;
}

// Keeps a real list and needle, so the editing code sees the effect of its own calls, and writes
// each change to `ops` in order. The tests compare `ops` exactly, which makes an extra, missing or
// misplaced call fail.
class FakeEditingHost final : public HomeEditing::Host {
 public:
  std::vector<SimpleCue> list;
  int needlePos = 1;
  bool shown = true;
  // Held by pointer so that a case can kill the flag and the next one can put a fresh flag in its
  // place.
  std::unique_ptr<AliveFlag> alive = std::make_unique<AliveFlag>();
  bool saveSucceeds = true;
  std::string playlistDir;
  std::vector<std::string> ops;
  std::vector<std::string> notices;
  std::vector<std::string> logs;

  bool mounted() const override { return shown; }
  AliveToken lifetime() const override { return alive->token(); }
  std::unique_ptr<AppLocalizations> texts() const override { return AppLocalizations::forLanguage(Language::en); }
  // Rendered with the English texts, so the tests compare the wording the operator would read.
  void notice(const NoticeText& message, NoticeFlags) override { notices.push_back(message.render(*texts())); }
  void log(LogLevel, std::string_view tag, std::string_view message) override {
    logs.push_back(std::string(tag) + ": " + std::string(message));
  }

  const std::vector<SimpleCue>& cues() const override { return list; }
  std::optional<int> indexOfCue(const std::string& cueId) const override {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id() == cueId) return static_cast<int>(i);
    }
    return std::nullopt;
  }
  void insertCue(int place, const SimpleCue& cue) override {
    // A negative place appends; the log keeps the place as it was asked for.
    list.insert(place < 0 ? list.end() : list.begin() + place, cue);
    ops.push_back("insert " + std::to_string(place));
  }
  void replaceCue(int index, const SimpleCue& cue) override {
    list[static_cast<std::size_t>(index)] = cue;
    ops.push_back("replace " + std::to_string(index));
  }
  void removeCue(int index) override {
    list.erase(list.begin() + index);
    ops.push_back("remove " + std::to_string(index));
  }
  void moveCue(int from, int place, int droppedAt) override {
    SimpleCue moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    // `place` counts in the list with the moved cell already taken out. With a, b, c, moving from
    // 0 to 2 gives b, c, a. `droppedAt` is only logged.
    list.insert(list.begin() + place, moved);
    ops.push_back("move " + std::to_string(from) + " " + std::to_string(place) + " " + std::to_string(droppedAt));
  }
  void markEditedByOperator() override { ops.push_back("edited"); }
  Task<bool> savePlaylist() override {
    ops.push_back("save");
    co_return saveSucceeds;
  }
  void scheduleSave() override { ops.push_back("schedule save"); }
  std::function<Task<std::string>()> currentPlaylistDirectory() const override {
    // The directory is copied when this function is called, so a later change of `playlistDir`
    // does not reach a function already handed out.
    return [dir = playlistDir] { return answer(dir); };
  }
  Task<std::string> resolveAudioPath(std::string path) override { co_return path; }
  std::optional<std::string> nextPlaylistName() const override { return std::nullopt; }

  int needle() const override { return needlePos; }
  void standBy(int position, bool, bool) override {
    needlePos = position;
    ops.push_back("stand by " + std::to_string(position));
  }
  void scrollToNeedle() override { ops.push_back("scroll"); }

  bool ensureShowRunnable(int) override { return true; }
  bool controllerPanelEnabled() const override { return false; }
  double showVolume() const override { return 1.0; }
  double speechVolume() const override { return 0.3; }
  // Throwing here makes a test fail if the editing part reaches for an engine in these scenarios.
  IAudioEngine& audio() override { throw std::logic_error("no engine here"); }
  ShowGuardianService& guardian() override { throw std::logic_error("no guardian here"); }
};

// What ends an editor's wait before it answers.
enum class Meanwhile { nothing, cellMoved, cellRemoved, screenHidden, controllerGone };

// Joins the editing part to the fake host, fake dialogs and editors that stay open until the test
// answers them. A test starts an action, runs the loop until the editor is open, changes the world
// if it wants to, then settles `editorAnswer` and runs the loop again.
class HomeEditingTest : public ::testing::Test {
 public:
  void SetUp() override {
    editing.setDialogs(&dialogs);
    HomeScreenHooks hooks;
    // Stands in for an editor on screen: it notes the cue it was opened with, then waits for the
    // test's answer. Both the audio and the wait editor share it, so `editorOpened` shows that one
    // opened but not which.
    const auto held = [this](SimpleCue cue) -> Task<std::optional<SimpleCue>> {
      editorOpened.push_back(cue);
      Task<std::optional<SimpleCue>> waiting = editorAnswer.take();
      co_return co_await std::move(waiting);
    };
    hooks.audioCueEditor = [held](AudioEditorRequest r) { return held(std::move(r.cue)); };
    hooks.waitCueEditor = [held](SimpleCue c, std::function<std::string(std::int64_t)>) { return held(std::move(c)); };
    editing.setEditors(hooks);
  }

  // Runs `work` until it is done; file copies come back from a worker thread.
  void runToEnd(const std::shared_ptr<bool>& done) {
    // Gives up after 200 rounds of up to 50 ms, about 10 seconds, rather than hanging; the caller
    // must still check `*done`.
    for (int i = 0; i < 200 && !*done; ++i) {
      loop.runUntilIdle();
      if (!*done) loop.waitForExternal(std::chrono::milliseconds(50));
    }
  }
  std::shared_ptr<bool> start(Task<void> task) {
    auto done = std::make_shared<bool>(false);
    // The task and the flag are passed as parameters, not captured: the lambda object is gone
    // after this statement, while parameters live in the coroutine's frame until it ends.
    spawn([](Task<void> t, std::shared_ptr<bool> d) -> Task<void> {
      co_await std::move(t);
      *d = true;
    }(std::move(task), done));
    return done;
  }
  void bring(Meanwhile what, const std::string& cueId) {
    switch (what) {
      case Meanwhile::nothing:
        return;
      case Meanwhile::cellMoved:
        // Inserting at the front shifts each cell by one, so an index taken before the wait now
        // points at the wrong cell.
        host.list.insert(host.list.begin(), cell("new"));
        return;
      case Meanwhile::cellRemoved:
        // The id must still be in the list, as the optional is dereferenced unchecked.
        host.list.erase(host.list.begin() + *host.indexOfCue(cueId));
        return;
      case Meanwhile::screenHidden:
        host.shown = false;
        return;
      case Meanwhile::controllerGone:
        host.alive->kill();
        return;
    }
  }

  // Order matters: `editing` and `editorAnswer` are built from the loop, and `editing` from the
  // host as well, so these must be declared first and are destroyed last.
  ManualLoop loop;
  FakeEditingHost host;
  FakeHomeDialogs dialogs;
  HomeEditing editing{loop, host};
  OneShot<std::optional<SimpleCue>> editorAnswer{loop};
  std::vector<SimpleCue> editorOpened;
};

TEST_F(HomeEditingTest, ANewCellTakesTheNeedleUnlessGoPassesOverItAndItsNoticeWaitsForTheSave) {
  struct Case {
    int cells;
    int needle;
    bool saves;
    bool divider;  // an act divider put "Here" instead of a wait cell
    std::vector<std::string> ops;
    std::vector<std::string> notices;
  };
  // The needle counts from 1 and list places from 0, so inserting at the needle's number puts the
  // cell right after the one standing by: needle 3 of 5 gives place 3, and the new cell is
  // position 4. The place is capped at the list's size, so needle 9 over 2 cells gives place 2.
  const std::vector<Case> cases = {
      {5, 3, true, false, {"insert 3", "stand by 4", "edited", "save", "scroll"}, {"Wait added."}},
      {0, 1, true, false, {"insert 0", "stand by 1", "edited", "save", "scroll"}, {"Wait added."}},
      // A needle left past the end puts the cell last.
      {2, 9, true, false, {"insert 2", "stand by 3", "edited", "save", "scroll"}, {"Wait added."}},
      // The cell stays on screen unsaved; the save has told the operator itself.
      {2, 1, false, false, {"insert 1", "stand by 2", "edited", "save"}, {}},
      // GO passes over a divider: the cell that stood by keeps the needle.
      {5, 3, true, true, {"insert 3", "edited", "save", "scroll"}, {"🎭 Divider \"Interval\" added"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cells) + " cells, needle " + std::to_string(c.needle) +
                 (c.divider ? ", divider" : ""));
    host.list.clear();
    for (int i = 0; i < c.cells; ++i) host.list.push_back(cell("c" + std::to_string(i)));
    host.needlePos = c.needle;
    host.saveSucceeds = c.saves;
    host.ops.clear();
    host.notices.clear();
    // Each case needs a fresh one-shot, since the previous case has already taken and settled its
    // own.
    editorAnswer = OneShot<std::optional<SimpleCue>>(loop);
    auto done = start(c.divider ? editing.onAddActDividerCue() : editing.onAddWaitCue());
    loop.runUntilIdle();
    if (c.divider) {
      ASSERT_TRUE(dialogs.actAnswer);
      dialogs.actAnswer(ActDividerAnswer{"Interval", false});
    } else {
      ASSERT_EQ(editorOpened.size(), 1u);
      // Answers with the very cue the editor was given, as if the operator confirmed it unchanged.
      editorAnswer.settle(editorOpened.back());
      editorOpened.clear();
    }
    loop.runUntilIdle();
    EXPECT_TRUE(*done);
    EXPECT_EQ(host.ops, c.ops);
    EXPECT_EQ(host.notices, c.notices);
  }
}

TEST_F(HomeEditingTest, AnEditorsAnswerGoesToItsCellByIdAndNowhereOnceItOrTheScreenIsGone) {
  struct Case {
    Meanwhile meanwhile;
    std::vector<std::string> ops;
  };
  // The editor opens on index 1. After a cell is put in front, the same id sits at 2, and the
  // replacement must follow it there.
  const std::vector<Case> cases = {
      {Meanwhile::nothing, {"replace 1", "schedule save"}},
      {Meanwhile::cellMoved, {"replace 2", "schedule save"}},
      {Meanwhile::cellRemoved, {}},
      {Meanwhile::screenHidden, {}},
      {Meanwhile::controllerGone, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.meanwhile));
    host.list = {cell("a"), cell("w", CueType::wait)};
    // The earlier cases leave the screen hidden or the flag killed, so both are restored before
    // the editor opens.
    host.shown = true;
    host.alive = std::make_unique<AliveFlag>();
    host.ops.clear();
    editorAnswer = OneShot<std::optional<SimpleCue>>(loop);
    editing.editCueAt(1);
    loop.runUntilIdle();
    ASSERT_EQ(editorOpened.size(), 1u);
    bring(c.meanwhile, "w");
    // The changed delay marks the answer, so the check below can tell that the edited cue, not the
    // old one, is in the list.
    editorAnswer.settle(editorOpened.back().copyWith({.delayMs = std::int64_t{5000}}));
    editorOpened.clear();
    loop.runUntilIdle();
    EXPECT_EQ(host.ops, c.ops);
    // With the screen hidden the cell is still in the list but must stay unedited, so its delay is
    // checked only where a replacement was expected.
    if (const auto at = host.indexOfCue("w"); at && !c.ops.empty()) {
      EXPECT_EQ(host.list[static_cast<std::size_t>(*at)].delayMs(), 5000);
    }
  }
}

// Where the needle goes after a removal is the list's own rule (the host's), kept for every
// removal alike.
TEST_F(HomeEditingTest, AConfirmedRemovalRemovesTheCellItAskedAbout) {
  struct Case {
    int cells;
    int needle;
    int removed;
    std::string op;
  };
  // `removed` is an index from 0 while the needle counts from 1: needle 3 of 3 cells stands on
  // index 2.
  const std::vector<Case> cases = {
      {3, 3, 2, "remove 2"},  // the last cell, under the needle
      {1, 1, 0, "remove 0"},  // the only cell
      {3, 2, 0, "remove 0"},  // a cell above the needle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    host.list.clear();
    for (int i = 0; i < c.cells; ++i) host.list.push_back(cell("c" + std::to_string(i)));
    host.needlePos = c.needle;
    host.ops.clear();
    editing.confirmRemoveCueAt(c.removed);
    ASSERT_TRUE(dialogs.confirmAnswer);
    dialogs.confirmAnswer(true);
    // Checked without running the loop, so the removal has to happen within the answer itself. The
    // exact list also shows that the editing part does not move the needle on its own.
    EXPECT_EQ(host.ops, (std::vector<std::string>{c.op, "schedule save"}));
  }
}

// A fresh copy in the media folder is the import's own until a cell of the list uses it.
TEST_F(HomeEditingTest, AFreshCopyGoesWhenTheScreenGoesWhileItsEditorIsOpen) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("corvane-editing-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src");
  const fs::path picked = root / "src" / "song.wav";
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the import reads it.
  std::ofstream(picked, std::ios::binary) << "RIFF-aaaa";
  host.playlistDir = (root / "pl").string();
  const fs::path copy = root / "pl" / "media" / "song.wav";

  struct Case {
    Meanwhile meanwhile;
    bool listUsesTheCopy;
    bool copyStays;
  };
  // The screen is hidden in both the first and last case; only the list's use of the copy differs,
  // and that alone decides whether the file stays.
  const std::vector<Case> cases = {
      {Meanwhile::screenHidden, false, false},
      {Meanwhile::controllerGone, false, false},
      {Meanwhile::screenHidden, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.meanwhile)) + (c.listUsesTheCopy ? " used" : ""));
    // Removes any earlier copy, so each case's import starts without a media folder.
    fs::remove_all(root / "pl");
    host.list = {cell("a")};
    host.shown = true;
    host.alive = std::make_unique<AliveFlag>();
    host.ops.clear();
    editorAnswer = OneShot<std::optional<SimpleCue>>(loop);
    auto done = start(editing.importAudioFile(AudioPickerResult{picked.string(), "song.wav", false}));
    // The editor opens only after the copy has come back from a worker thread, so one run of the
    // loop is not enough.
    for (int i = 0; i < 200 && editorOpened.empty(); ++i) {
      loop.runUntilIdle();
      if (editorOpened.empty()) loop.waitForExternal(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(editorOpened.size(), 1u);
    EXPECT_TRUE(fs::exists(copy));
    // Another cell takes up the copy while the editor is open, so deleting the file now would
    // leave that cell without its sound.
    if (c.listUsesTheCopy) host.list.push_back(cell("b", CueType::audio, copy.string()));
    bring(c.meanwhile, "a");
    // The editor still answers with a cue, as if confirmed; the answer comes too late to add a
    // cell.
    editorAnswer.settle(editorOpened.back());
    editorOpened.clear();
    runToEnd(done);
    EXPECT_TRUE(*done);
    EXPECT_EQ(fs::exists(copy), c.copyStays);
    EXPECT_TRUE(host.ops.empty());  // no cell added, nothing saved
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace corvane
