// What stands by after an edit of the list: the row the list frames, the cell the docked player
// shows, the playlist state holder's needle (the remote's snapshot) and the cell the next GO
// runs must all be one cell, whatever the edit.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/home/views/cue_list_view.h"
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_cue_area.h"
#include "app/library/act_manager_service.h"
#include "tests/home/fake_home_dialogs.h"
#include "tests/home/views/home_frame_fixture.h"
#include "tests/home/views/home_views_fixture.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class StandbyTest;

struct StandbyEdit {
  const char* name;
  const char* tapped;  // the cell the operator put on standby first
  void (*edit)(StandbyTest&);
  const char* standing;  // the cell on standby after the edit; "new" is the cell it made
};

void PrintTo(const StandbyEdit& edit, std::ostream* os) {
  *os << edit.name;
}

// The editors answer at once with the cell they were given, named "new".
Task<std::optional<SimpleCue>> asNew(SimpleCue cue) {
  SimpleCue::Fields fields = cue.fields();
  fields.id = "new";
  co_return SimpleCue(std::move(fields));
}

// The show manager hides the first act, as its act menu does, and reopens the playlist.
Task<std::optional<ShowManagerAnswer>> hideFirstAct(Loop* loop, FakePlaylistRepository* repository) {
  ActManagerService acts(*loop);
  repository->playlists["pl1"] = acts.setActHidden(repository->playlists["pl1"], 0, true);
  co_return ShowManagerAnswer{{{"pl1", "Opening Night"}}, "pl1"};
}

class StandbyTest : public HomeFrameTest, public ::testing::WithParamInterface<StandbyEdit> {
 public:
  void SetUp() override {
    HomeFrameTest::SetUp();
    root = fs::temp_directory_path() / ("corvane-standby-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(root);
    fs::create_directories(root / "src");
    repository.directoryRoot = (root / "playlists").string();
    state->setDialogs(&dialogs);
    HomeScreenHooks screens;
    screens.waitCueEditor = [](SimpleCue cue, std::function<std::string(std::int64_t)>) {
      return asNew(std::move(cue));
    };
    screens.audioCueEditor = [](AudioEditorRequest request) { return asNew(std::move(request.cue)); };
    screens.showManager = [this](ShowManagerRequest) { return hideFirstAct(&loop, &repository); };
    state->setScreenHooks(std::move(screens));
    HomePageHooks hooks;
    hooks.makeCueArea = [](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
      auto* area = new HomeCueArea(controller, controller, parent);
      area->setTexts([] { return AppLocalizations::forLanguage(Language::en); });
      return area;
    };
    hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
    open({frameCue("act1", CueType::actDivider, "Act One"), frameCue("a1"), frameCue("a2"), frameCue("a3"),
          frameCue("act2", CueType::actDivider, "Act Two"), frameCue("b1")},
         1280, 720, std::move(hooks));
  }
  void TearDown() override {
    HomeFrameTest::TearDown();
    fs::remove_all(root);
  }

  CueListView& list() const { return static_cast<HomeCueArea*>(page->cueArea())->listView(); }
  int indexOf(const std::string& id) const { return state->document().indexOf(id).value_or(-1); }
  QPointF inRow(int row, double dy = 0) const {
    const QRect r = list().rowRect(row);
    return QPointF(r.left() + 150, r.center().y() + dy);
  }

  // A tap on the cell's row, as the operator's finger gives it.
  void tap(const std::string& id) {
    const int row = list().cueModel().rowOfCueId(id);
    ASSERT_GE(row, 0) << id;
    ASSERT_TRUE(list().viewport()->rect().contains(inRow(row).toPoint())) << id << " is out of sight";
    corvane::click(list().viewport(), inRow(row));
    settle(DockedCuePlayer::kRefreshMs);
  }
  // A drag of the row's handle to the gap before row `gap` (the row count: below the last).
  void dragRow(int row, int gap) {
    const QPointF handle = list().delegate().cueParts(list().rowRect(row), row).handle.center();
    const int rows = list().cueModel().rows();
    const QRect target = list().rowRect(std::min(gap, rows - 1));
    const QPointF to(handle.x(), gap < rows ? target.top() + 3 : target.bottom() - 3);
    drag(list().viewport(), handle, to);
    settle();
  }
  void run(Task<void> task) {
    auto done = std::make_shared<bool>(false);
    spawn([](Task<void> t, std::shared_ptr<bool> d) -> Task<void> {
      co_await std::move(t);
      *d = true;
    }(std::move(task), done));
    // An import copies its file on a worker thread.
    for (int i = 0; i < 200 && !*done; ++i) {
      settle();
      if (!*done) loop.waitForExternal(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(*done);
  }
  void import() {
    const fs::path song = root / "src" / "song.wav";
    std::ofstream(song, std::ios::binary) << "RIFF-song";
    run(state->importAudioFile(AudioPickerResult{song.string(), "song.wav", false}));
  }

  // The row the list frames as standing by; a divider row (which has no frame) is named as one.
  std::string framed() const {
    const CueListModel& model = list().cueModel();
    const int row = model.needle() - 1;
    if (row < 0 || row >= model.rows() || !model.marksAt(row).highlighted()) return "";
    const SimpleCue& cue = model.cueAt(row);
    return cue.type() == CueType::actDivider ? "divider " + cue.id() : cue.id();
  }
  std::string docked() const { return page->dockedPlayer()->cue() ? page->dockedPlayer()->cue()->id() : ""; }
  std::string atStateHolderNeedle() const {
    const auto& cues = playlistBloc->state().cues();
    const int at = playlistBloc->state().currentIndex() - 1;
    return at >= 0 && at < static_cast<int>(cues.size()) ? cues[static_cast<std::size_t>(at)].id() : "";
  }
  // The docked player shows sounds only: a cell of another kind leaves it empty.
  std::string dockedFor(const std::string& id) const {
    const int at = indexOf(id);
    return at >= 0 && state->cues()[static_cast<std::size_t>(at)].type() == CueType::audio ? id : "";
  }
  void expectStandingBy(const std::string& id) {
    EXPECT_EQ(framed(), id);
    EXPECT_EQ(docked(), dockedFor(id));
    EXPECT_EQ(atStateHolderNeedle(), id);
  }

  FakeHomeDialogs dialogs;
  fs::path root;
};

const StandbyEdit kEdits[] = {
    {"InsertACue", "a3", [](StandbyTest& t) { t.run(t.state->onAddWaitCue()); }, "new"},
    {"ImportASound", "a2", [](StandbyTest& t) { t.import(); }, "new"},
    {"InsertAnActDividerHere", "a2",
     [](StandbyTest& t) {
       spawn(t.state->onAddActDividerCue());
       t.settle();
       ASSERT_TRUE(t.dialogs.actAnswer);
       t.dialogs.actAnswer(ActDividerAnswer{"Interval", false});
       t.settle();
     },
     "a2"},
    {"DuplicateTheStandingCue", "a2", [](StandbyTest& t) { t.state->onCueMenuSelected(t.indexOf("a2"), "duplicate"); },
     "a2"},
    {"DuplicateACueAbove", "a3", [](StandbyTest& t) { t.state->duplicateCueAt(t.indexOf("a1")); }, "a3"},
    {"DeleteACueAbove", "a3", [](StandbyTest& t) { t.state->removeCueById("a1"); }, "a3"},
    {"DeleteTheActDividerAbove", "a3", [](StandbyTest& t) { t.state->onRemoveActDivider(t.indexOf("act1")); }, "a3"},
    // The next cell GO would run stands by: past the divider.
    {"DeleteTheStandingCue", "a3",
     [](StandbyTest& t) {
       t.state->onCueMenuSelected(t.indexOf("a3"), "remove");
       ASSERT_TRUE(t.dialogs.confirmAnswer);
       t.dialogs.confirmAnswer(true);
     },
     "b1"},
    // The rows are the list's cells here (nothing hidden): a row is its cell's index.
    {"DragACueAcrossActsPastTheNeedle", "a3", [](StandbyTest& t) { t.dragRow(t.indexOf("b1"), t.indexOf("a1")); },
     "a3"},
    {"DragTheStandingCueIntoTheNextAct", "a3",
     [](StandbyTest& t) { t.dragRow(t.indexOf("a3"), static_cast<int>(t.state->cues().size())); }, "a3"},
    // The last act is left empty: its divider ends the list.
    {"DragTheLastCueIntoTheFirstAct", "b1", [](StandbyTest& t) { t.dragRow(t.indexOf("b1"), t.indexOf("a1")); }, "b1"},
    {"HideTheStandingCuesAct", "a3", [](StandbyTest& t) { t.run(t.state->onOpenShowManager()); }, "b1"},
};

TEST_P(StandbyTest, TheFramedRowTheDockedPlayerAndGoNameOneCell) {
  const StandbyEdit& edit = GetParam();
  tap(edit.tapped);
  expectStandingBy(edit.tapped);

  edit.edit(*this);
  settle(DockedCuePlayer::kRefreshMs);
  std::string order;
  for (const SimpleCue& cue : state->cues()) order += cue.id() + " ";
  SCOPED_TRACE("list: " + order);
  expectStandingBy(edit.standing);
  click("homeGoButton");
  EXPECT_EQ(dispatcher->ids(), std::vector<std::string>{edit.standing});
}

INSTANTIATE_TEST_SUITE_P(Edits, StandbyTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<StandbyEdit>& edit) {
                           return std::string(edit.param.name);
                         });

}  // namespace
}  // namespace corvane
