/*
 * Operates the home page with key presses alone, over the real list and grid views. The fixture
 * opens a short playlist with a divider in the middle, activates the window so that focus works,
 * and records the settings, show manager and add-menu hooks in a vector. Tests give a control the
 * focus, send it a key, settle the page and then read the controller's state or the recorded
 * calls. A parameterised suite at the end saves pictures of the focus ring in two themes.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QSlider>
#include <QTest>

#include "app/home/views/cue_list_view.h"
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_cue_area.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

// The home screen from the keyboard alone: the page with the real cue views, the window active.
class HomeKeyboardTest : public HomeFrameTest {
 protected:
  // The controller is handed to the cue area twice, as its state and as the receiver of its
  // actions, so keys in the list reach the real controller. The cast in the refresh hook holds
  // because the hook above it makes nothing but a HomeCueArea.
  HomePageHooks hooksWithCueViews() {
    HomePageHooks hooks;
    hooks.makeCueArea = [](CorvaneHomePageState& c, QWidget* parent) -> QWidget* { return new HomeCueArea(c, c, parent); };
    hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
    hooks.openSettings = [this] { calls.push_back("settings"); };
    hooks.openShowManager = [this] { calls.push_back("showManager"); };
    hooks.showAddMenu = [this](QWidget*) { calls.push_back("addMenu"); };
    return hooks;
  }
  // Needle positions are a1 = 1, the divider = 2 and a2 = 3; the arrow-key test counts on this
  // order.
  void openWithKeys(int width = 1280, int height = 720) {
    open({frameCue("a1"), frameCue("act", CueType::actDivider, "Act"), frameCue("a2")}, width, height,
         hooksWithCueViews());
    activate();
  }
  void activate() {
    // Under a bare X server no window manager hands out the activation: ask for it.
    page->activateWindow();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  }
  // Where Tab goes from the settings button, until it comes back to it (or 60 steps).
  std::vector<QString> tabChain() {
    QWidget* first = find("appBarSettingsButton");
    first->setFocus(Qt::TabFocusReason);
    std::vector<QString> chain{first->objectName()};
    // The starting widget is not added again on return, so a closed round holds it once. A walk
    // that never returns collects 61 names, which the callers recognise by the size.
    for (int i = 0; i < 60; ++i) {
      // Tab is sent to whatever holds the focus now, because the walk continues from there.
      QWidget* at = QApplication::focusWidget();
      if (!at) break;
      QTest::keyClick(at, Qt::Key_Tab);
      QWidget* next = QApplication::focusWidget();
      if (!next || next == first) break;
      chain.push_back(next->objectName());
    }
    return chain;
  }
  // Gives the chain's size for a name that is not in it, so "less than size" means present and
  // "equal to size" means absent.
  static std::size_t indexOf(const std::vector<QString>& chain, const char* name) {
    return static_cast<std::size_t>(std::find(chain.begin(), chain.end(), QString(name)) - chain.begin());
  }
  std::vector<std::string> calls;
};

TEST_F(HomeKeyboardTest, TabWalksTheAppBarThenTheListAndComesBackWithoutGoOrStop) {
  openWithKeys();
  const std::vector<QString> chain = tabChain();
  ASSERT_LT(chain.size(), 60u) << "Tab never came back to the start";
  const char* ordered[] = {"appBarSettingsButton", "appBarGridToggle", "appBarShowManagerButton", "cueListView",
                           "homeAddCueButton"};
  // Only the relative order is checked; other controls may stand between these.
  std::size_t last = 0;
  for (const char* name : ordered) {
    const std::size_t at = indexOf(chain, name);
    ASSERT_LT(at, chain.size()) << name << " is not in the Tab order";
    EXPECT_GE(at, last) << name;
    last = at;
  }
  // These must be reachable by Tab, but their place in the round is left open.
  for (const char* name : {"dockedPlayerPlayPause", "dockedPlayerStop", "homeLockButtonWide", "volumeMuteButton",
                           "volumeSlider", "homePresentationToggle"}) {
    EXPECT_LT(indexOf(chain, name), chain.size()) << name << " is not in the Tab order";
  }
  // GO and STOP never take the focus, so Space never clicks a focused button.
  EXPECT_EQ(indexOf(chain, "homeGoButton"), chain.size());
  EXPECT_EQ(indexOf(chain, "homeStopButton"), chain.size());

  // In grid mode the grid takes the list's place; Tab still goes all the way round.
  state->setGridMode(true);
  settle();
  const std::vector<QString> gridChain = tabChain();
  EXPECT_LT(gridChain.size(), 60u);
  // This also proves that the grid is in the chain: an absent name would give the chain's size,
  // which is never less than another index.
  EXPECT_LT(indexOf(gridChain, "cueGridView"), indexOf(gridChain, "homeAddCueButton"));
  EXPECT_EQ(indexOf(gridChain, "cueListView"), gridChain.size());
}

TEST_F(HomeKeyboardTest, ReturnOnAFocusedControlDoesWhatItsClickDoes) {
  openWithKeys();
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  // Taken before the cases run, since the toggle is judged by the change and not by a fixed mode.
  const bool gridBefore = state->fields().gridMode;
  // The cases run in order on one page. Lock and mute stand twice, so the second Return must undo
  // the first and leaves the page unlocked and audible for the cases after it.
  const std::vector<Case> cases{
      {"appBarSettingsButton", [&] { EXPECT_EQ(calls.back(), "settings"); }},
      {"appBarShowManagerButton", [&] { EXPECT_EQ(calls.back(), "showManager"); }},
      {"homeAddCueButton", [&] { EXPECT_EQ(calls.back(), "addMenu"); }},
      {"homeLockButtonWide", [&] { EXPECT_TRUE(state->fields().settings.screenLockEnabled); }},
      {"homeLockButtonWide", [&] { EXPECT_FALSE(state->fields().settings.screenLockEnabled); }},
      {"volumeMuteButton", [&] { EXPECT_TRUE(state->fields().isMuted); }},
      {"volumeMuteButton", [&] { EXPECT_FALSE(state->fields().isMuted); }},
      {"appBarGridToggle", [&] { EXPECT_NE(state->fields().gridMode, gridBefore); }},
  };
  for (const Case& c : cases) {
    QWidget* w = find(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    w->setFocus(Qt::TabFocusReason);
    // The key below is sent straight to the widget, focused or not, so a control that refuses the
    // focus has to be caught here.
    ASSERT_TRUE(w->hasFocus()) << c.name;
    QTest::keyClick(w, Qt::Key_Return);
    settle();
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(HomeKeyboardTest, UnboundArrowsOnTheFocusedVolumeSliderSetTheMasterVolume) {
  // Starting at the middle leaves room above, so a step upwards can be seen.
  settings.masterVolume = 0.5;
  openWithKeys();
  auto* slider = find<QSlider>("volumeSlider");
  ASSERT_NE(slider, nullptr);
  // A click does not take the focus from where the operator left it.
  EXPECT_EQ(slider->focusPolicy(), Qt::TabFocus);
  slider->setFocus(Qt::TabFocusReason);
  QTest::keyClick(slider, Qt::Key_PageUp);
  settle();
  EXPECT_GT(state->fields().settings.masterVolume, 0.5);
}

TEST_F(HomeKeyboardTest, ArrowsOnTheFocusedListMoveTheControllersNeedleAsATapDoes) {
  openWithKeys();
  auto* list = find<CueListView>("cueListView");
  ASSERT_NE(list, nullptr);
  list->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(state->transport().needle(), 1);
  QTest::keyClick(list, Qt::Key_Down);  // the divider row: not a cue to select
  settle();
  EXPECT_EQ(state->transport().needle(), 1);
  QTest::keyClick(list, Qt::Key_Down);
  settle();
  EXPECT_EQ(state->transport().needle(), 3);
  // Rows count from 0 and the needle from 1, so row 2 and needle 3 are the same cue, a2. The first
  // Down moved only the key row, onto the divider.
  EXPECT_EQ(list->keyRow(), 2);
  // The first Up lands on the divider and leaves the needle, the second reaches a1.
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Up);
  settle();
  EXPECT_EQ(state->transport().needle(), 1);
}

TEST_F(HomeKeyboardTest, ReturnOnTheFocusedRetryButtonRetriesTheStartUp) {
  failSettings = true;
  repository.playlists["pl1"] = {frameCue("a1")};
  makePage(1280, 720);
  startUp();
  ASSERT_EQ(page->screen(), HomePage::Screen::failure);
  activate();
  QWidget* retry = find("homeRetryButton");
  ASSERT_NE(retry, nullptr);
  retry->setFocus(Qt::TabFocusReason);
  // Cleared before the key press, because Return starts the next attempt, which must find the
  // settings readable.
  failSettings = false;
  QTest::keyClick(retry, Qt::Key_Return);
  settle();
  EXPECT_EQ(page->screen(), HomePage::Screen::home);
}

// The focus ring over a row of the list and over an app-bar button, on a dark and a light
// theme: it must stand out against both.
class HomeKeyboardScreenshots : public HomeKeyboardTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The theme is set for the whole process. It is put back after the page is torn down, so the
  // next test does not inherit it.
  void TearDown() override {
    HomeKeyboardTest::TearDown();
    AppTheme::resetForTesting();
  }
};

TEST_P(HomeKeyboardScreenshots, FocusedRowAndAppBarButton) {
  const std::string theme = GetParam();
  // Chosen before the page is built, so the page is drawn in this theme from the start.
  AppTheme::setTheme(theme);
  open({frameCue("pre", CueType::audio, "Preshow music"), frameCue("act1", CueType::actDivider, "Act 1"),
        frameCue("ov", CueType::audio, "Overture"), frameCue("w", CueType::wait, "Hold for applause"),
        frameCue("song", CueType::audio, "Finale")},
       1280, 720, hooksWithCueViews());
  activate();
  auto* list = find<CueListView>("cueListView");
  ASSERT_NE(list, nullptr);
  list->setFocus(Qt::TabFocusReason);
  // Two steps down pass the "Act 1" divider and put the ring on the "Overture" row.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  settle(DockedCuePlayer::kRefreshMs);
  test::saveScreenshot(*page, ("home-focus-row-" + theme).c_str(), 1280, 720);

  QWidget* toggle = find("appBarGridToggle");
  toggle->setFocus(Qt::TabFocusReason);
  settle();
  test::saveScreenshot(*page, ("home-focus-appbar-" + theme).c_str(), 1280, 720);

  state->setGridMode(true);
  settle();
  // Looked up only after grid mode has settled, when the grid has taken the list's place.
  QWidget* grid = find("cueGridView");
  ASSERT_NE(grid, nullptr);
  grid->setFocus(Qt::TabFocusReason);
  settle();
  test::saveScreenshot(*page, ("home-focus-grid-" + theme).c_str(), 1280, 720);
}

// The theme's name is part of the picture names, so the two runs do not overwrite each other.
INSTANTIATE_TEST_SUITE_P(Themes, HomeKeyboardScreenshots, ::testing::Values("darkBlue", "light"));

}  // namespace
}  // namespace corvane
