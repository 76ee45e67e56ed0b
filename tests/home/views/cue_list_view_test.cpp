#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/home/views/cue_context_menu.h"
#include "app/home/views/cue_list_view.h"
#include "tests/home/views/home_views_fixture.h"

namespace corvane {
namespace {

// Counts what a model tells its views.
struct ModelSpy {
  explicit ModelSpy(QAbstractItemModel& model) {
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& a, const QModelIndex& b) { changed.emplace_back(a.row(), b.row()); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }
  std::vector<std::pair<int, int>> changed;
  int resets = 0;
};

CueContextMenu* openMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* menu = dynamic_cast<CueContextMenu*>(w); menu && menu->isVisible()) return menu;
  }
  return nullptr;
}

class CueListViewTest : public HomeViewsTest {
 protected:
  CueListView& list() { return area->listView(); }
  QWidget* vp() { return list().viewport(); }
  QPointF centreOf(int row) { return list().rowRect(row).center(); }
  CueRowParts parts(int row) { return list().delegate().cueParts(list().rowRect(row), row); }
};

TEST_F(CueListViewTest, ShowsTheVisibleCuesAndMapsTapsToListIndexes) {
  load({cueOf("a"), cueOf("h", CueType::audio, [](auto& f) { f.tags = {"corvane:hidden"}; }), cueOf("b"),
        cueOf("act", CueType::actDivider), cueOf("c")});
  EXPECT_EQ(area->shown(), HomeCueArea::Shown::list);
  EXPECT_EQ(area->findChild<CueListView*>("cueListView"), &list());
  ASSERT_EQ(list().cueModel().rows(), 4);
  EXPECT_EQ(list().cueModel().displayNumberAt(3), 3);
  // Row 1 shows cue "b", which stands at index 2 of the list (a hidden cell before it).
  click(vp(), centreOf(1));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:2"});
}

TEST_F(CueListViewTest, NeedleMovesAndProgressTicksRepaintOnlyTheirRows) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 40; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  load(cues);
  ModelSpy spy(list().cueModel());
  state->moveNeedleTo(10, false);
  loop.runUntilIdle();  // the screen redraws after the turn that moved the needle
  EXPECT_EQ(spy.resets, 0);
  std::set<int> rows;
  for (auto [a, b] : spy.changed) {
    for (int r = a; r <= b; ++r) rows.insert(r);
  }
  // The rows the needle left (0, and 1 after it) and reached (9, and 10 after it).
  EXPECT_EQ(rows, (std::set<int>{0, 1, 9, 10}));
  EXPECT_TRUE(list().cueModel().data(list().cueModel().index(9), CueListModel::NeedleRole).toBool());

  // A running cue: its notifier appears at a rebuild, then each tick repaints its row alone.
  state->startCueProgress(state->cues()[5]);
  area->refresh();
  auto progress = state->progressOf("c5");
  ASSERT_TRUE(progress);
  spy.changed.clear();
  progress->set(0.5);
  ASSERT_EQ(spy.changed.size(), 1u);
  EXPECT_EQ(spy.changed[0], std::make_pair(5, 5));
  EXPECT_DOUBLE_EQ(list().cueModel().data(list().cueModel().index(5), CueListModel::ProgressRole).toDouble(), 0.5);
  EXPECT_EQ(spy.resets, 0);

  // A countdown the same way; 0 shows no badge.
  auto countdown = state->countdownNotifierFor("c7");
  area->refresh();
  spy.changed.clear();
  countdown->set(5);
  ASSERT_EQ(spy.changed.size(), 1u);
  EXPECT_EQ(spy.changed[0], std::make_pair(7, 7));
  EXPECT_TRUE(parts(7).countdown.isValid() && !parts(7).countdown.isEmpty());
  countdown->set(0);
  EXPECT_TRUE(parts(7).countdown.isEmpty());

  // One cue changes: its row alone, in place or (a new id) with the id index made again.
  struct Change {
    const char* what;
    SimpleCue cue;
  };
  for (const Change& c : {Change{"a new title", state->cues()[12].copyWith({.title = "Renamed"})},
                          Change{"a new id", state->cues()[12].copyWith({.id = "fresh"})}}) {
    spy.changed.clear();
    state->replaceCueAt(12, c.cue);
    loop.runUntilIdle();
    rows.clear();
    for (auto [a, b] : spy.changed) {
      for (int r = a; r <= b; ++r) rows.insert(r);
    }
    EXPECT_EQ(rows, std::set<int>{12}) << c.what;
    EXPECT_EQ(spy.resets, 0) << c.what;
    EXPECT_EQ(list().cueModel().cueAt(12), c.cue) << c.what;
    EXPECT_EQ(list().cueModel().rowOfCueId(c.cue.id()), 12) << c.what;
    EXPECT_EQ(list().cueModel().displayNumberAt(12), 13) << c.what;
  }
  EXPECT_EQ(list().cueModel().rowOfCueId("c12"), -1);
}

TEST_F(CueListViewTest, TheMenuButtonOpensTheCueMenuAndReportsTheChoice) {
  load({cueOf("a"), cueOf("b"), cueOf("s", CueType::stop)});
  click(vp(), parts(1).menu.center());
  CueContextMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<QString> names;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) names.push_back(a->objectName());
  }
  EXPECT_EQ(names, (std::vector<QString>{"cueMenu_edit", "cueMenu_duplicate", "cueMenu_toggle_lock",
                                         "cueMenu_toggle_go_protection", "cueMenu_remove", "cueMenu_color"}));
  menu->findChild<QAction*>("cueMenu_toggle_lock")->trigger();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"menu:1:toggle_lock"});
  menu->close();
  test::processEventsFor(10);

  // A stop cue's menu has neither GO protection nor colour.
  click(vp(), parts(2).menu.center());
  menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->findChild<QAction*>("cueMenu_color"), nullptr);
  EXPECT_EQ(menu->findChild<QAction*>("cueMenu_toggle_go_protection"), nullptr);
  menu->close();
}

TEST_F(CueListViewTest, AChoiceMadeAfterTheListChangedGoesToTheCueItWasOpenedFor) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  click(vp(), parts(2).menu.center());
  CueContextMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  // Meanwhile a remote removes the first cue: "c" now shows in row 1.
  state->replaceCueAt(0, state->cues()[0].copyWith({.tags = std::vector<std::string>{"corvane:hidden"}}));
  area->refresh();
  menu->findChild<QAction*>("cueMenu_edit")->trigger();
  EXPECT_EQ(actions.calls, std::vector<std::string>{"menu:2:edit"});  // still list index 2
  menu->close();
}

TEST_F(CueListViewTest, TheScreenLockKeepsTapsButOpensNoMenuAndStartsNoDrag) {
  load({cueOf("a"), cueOf("b"), cueOf("act", CueType::actDivider)}, [](HomeSettings& s) { s.screenLockEnabled = true; });
  ASSERT_TRUE(list().cueModel().screenLocked());
  click(vp(), parts(0).menu.center());
  EXPECT_EQ(openMenu(), nullptr);
  drag(vp(), parts(0).handle.center(), centreOf(1) + QPointF(0, 30));
  click(vp(), centreOf(1));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:1"});
  const DividerRowParts divider = list().delegate().dividerParts(list().rowRect(2), 2);
  EXPECT_TRUE(divider.edit.isEmpty());
  EXPECT_TRUE(divider.remove.isEmpty());
  EXPECT_TRUE(divider.handle.isEmpty());
}

TEST_F(CueListViewTest, DraggingAHandleReportsTheDropGap) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 5; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  load(cues);
  // Row 1 to below the last row: new index 5 (the row count).
  const QRect last = list().rowRect(4);
  drag(vp(), parts(1).handle.center(), QPointF(last.center().x(), last.bottom() - 2));
  // Dropped where it was: nothing.
  drag(vp(), parts(3).handle.center(), parts(3).handle.center() + QPointF(0, 8));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"reorder:1:5"});
}

TEST_F(CueListViewTest, DividerRowsEditAndRemoveOnlyAfterAYes) {
  load({cueOf("a"), cueOf("act", CueType::actDivider, [](auto& f) { f.title = ""; })});
  const DividerRowParts divider = list().delegate().dividerParts(list().rowRect(1), 1);
  click(vp(), divider.edit.center());
  EXPECT_EQ(actions.calls, std::vector<std::string>{"edit:1"});

  click(vp(), divider.remove.center());
  QMessageBox* box = list().removeDividerDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->objectName(), "removeDividerDialog");
  EXPECT_NE(box->text().indexOf("\"Ato\""), -1);
  box->reject();  // dismissed: nothing removed
  test::processEventsFor(10);
  EXPECT_EQ(actions.calls.size(), 1u);

  click(vp(), divider.remove.center());
  box = list().removeDividerDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QPushButton*>("removeDividerConfirm")->click();
  test::processEventsFor(10);
  EXPECT_EQ(actions.calls.back(), "remove:1");
}

TEST_F(CueListViewTest, AFocusedListAnswersTheKeysAsItsRowsAnswerTaps) {
  load({cueOf("a"), cueOf("b"), cueOf("act", CueType::actDivider), cueOf("c")});
  list().setFocus();
  ASSERT_EQ(list().keyRow(), 0);  // with the needle
  // One press after another, from the needle row; each with what it must ask of the actions.
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> calls;
    int keyRow;
  };
  const std::vector<Step> steps{
      {Qt::Key_Space, Qt::NoModifier, {}, 0},  // GO's: passes to the window
      {Qt::Key_Right, Qt::NoModifier, {}, 0},
      {Qt::Key_PageDown, Qt::NoModifier, {}, 0},
      {Qt::Key_Down, Qt::ControlModifier, {}, 0},
      {Qt::Key_Delete, Qt::NoModifier, {}, 0},  // a cue row's remove is in its menu
      {Qt::Key_Up, Qt::NoModifier, {}, 0},      // already at the top
      {Qt::Key_Down, Qt::NoModifier, {"tap:1"}, 1},
      {Qt::Key_Return, Qt::NoModifier, {"menu:1:edit"}, 1},
      {Qt::Key_Down, Qt::NoModifier, {}, 2},  // a divider takes the keys but is not tapped
      {Qt::Key_Enter, Qt::KeypadModifier, {"edit:2"}, 2},
      {Qt::Key_Down, Qt::NoModifier, {"tap:3"}, 3},
      {Qt::Key_Down, Qt::NoModifier, {}, 3},  // at the end
      {Qt::Key_Up, Qt::AltModifier, {"reorder:3:2"}, 2},
      {Qt::Key_Down, Qt::AltModifier, {"reorder:2:4"}, 3},
      {Qt::Key_Down, Qt::AltModifier, {}, 3},  // the last row goes no further
      {Qt::Key_Up, Qt::NoModifier, {}, 2},
      {Qt::Key_Up, Qt::NoModifier, {"tap:1"}, 1},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    actions.calls.clear();
    QTest::keyClick(&list(), static_cast<Qt::Key>(steps[i].key), steps[i].mods);
    EXPECT_EQ(actions.calls, steps[i].calls) << "step " << i;
    EXPECT_EQ(list().keyRow(), steps[i].keyRow) << "step " << i;
  }
}

TEST_F(CueListViewTest, TheMenuKeyOpensTheRowsMenuAndTheFocusComesBack) {
  load({cueOf("a"), cueOf("b"), cueOf("act", CueType::actDivider)});
  QWidget* window = list().window();
  window->activateWindow();  // a bare X server has no window manager to do it
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  list().setFocus();
  test::processEventsFor(10);
  QTest::keyClick(&list(), Qt::Key_Down);
  actions.calls.clear();
  for (const auto& [key, mods] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
    QTest::keyClick(&list(), key, mods);
    CueContextMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr) << key;
    // The same menu as a click on the row's menu button.
    EXPECT_NE(menu->findChild<QAction*>("cueMenu_edit"), nullptr);
    menu->findChild<QAction*>("cueMenu_duplicate")->trigger();
    menu->close();
    test::processEventsFor(10);
    // The window keeps the list as its focus, which it gets back as the window is active again.
    EXPECT_EQ(window->focusWidget(), &list()) << key;
    QApplication::setActiveWindow(window);
    EXPECT_EQ(QApplication::focusWidget(), &list()) << key;
  }
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"menu:1:duplicate", "menu:1:duplicate"}));

  // On a divider: no cue menu; Delete asks before it removes.
  QTest::keyClick(&list(), Qt::Key_Down);
  QTest::keyClick(&list(), Qt::Key_Menu);
  EXPECT_EQ(openMenu(), nullptr);
  QTest::keyClick(&list(), Qt::Key_Delete);
  QMessageBox* box = list().removeDividerDialog();
  ASSERT_NE(box, nullptr);
  box->findChild<QPushButton*>("removeDividerConfirm")->click();
  test::processEventsFor(10);
  EXPECT_EQ(actions.calls.back(), "remove:2");
  EXPECT_EQ(window->focusWidget(), &list());  // the question gone, the keys are the list's again
}

TEST_F(CueListViewTest, UnderTheScreenLockKeysStillMoveTheNeedleButEditAndMoveNothing) {
  load({cueOf("a"), cueOf("b"), cueOf("act", CueType::actDivider)}, [](HomeSettings& s) { s.screenLockEnabled = true; });
  list().setFocus();
  for (const auto& [key, mods] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_Down, Qt::NoModifier},
           {Qt::Key_Return, Qt::NoModifier},
           {Qt::Key_Menu, Qt::NoModifier},
           {Qt::Key_Down, Qt::AltModifier},
           {Qt::Key_Down, Qt::NoModifier},
           {Qt::Key_Return, Qt::NoModifier},
           {Qt::Key_Delete, Qt::NoModifier}}) {
    QTest::keyClick(&list(), key, mods);
  }
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:1"});
  EXPECT_EQ(openMenu(), nullptr);
  EXPECT_EQ(list().removeDividerDialog(), nullptr);
}

TEST_F(CueListViewTest, TheKeyRowFollowsTheNeedleAndTabPassesThrough) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  state->moveNeedleTo(3, false);
  area->refresh();
  EXPECT_EQ(list().keyRow(), 2);
  // Tab leaves the list (the item view's own Tab walking stays off).
  EXPECT_FALSE(list().tabKeyNavigation());
}

TEST_F(CueListViewTest, TheControllerKeepsTheNeedleInSightThroughTheList) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 200; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  load(cues);
  ASSERT_TRUE(list().hasScrollPosition());
  ASSERT_TRUE(list().rowGeometry(150));
  state->moveNeedleTo(151, true);
  state->scrollToNeedle(true);
  const auto row = list().rowGeometry(150);
  ASSERT_TRUE(row);
  EXPECT_GT(list().scrollOffset(), 0);
  EXPECT_GE(row->top, 0);
  EXPECT_LE(row->top + row->height, list().viewportHeight());
}

TEST_F(CueListViewTest, TheCoachTourShowsItsDemoCuesOnAnEmptyList) {
  area->setCoachDemoCues({cueOf("d1"), cueOf("d2"), cueOf("d3")});
  load({});
  EXPECT_EQ(list().cueModel().rows(), 0);
  // The tour is the start-up's to switch on; a test sets the field the same way.
  const_cast<HomePageFields&>(state->fields()).coachMarksActive = true;
  area->refresh();
  test::processEventsFor(10);
  ASSERT_EQ(list().cueModel().rows(), 3);
  EXPECT_TRUE(list().cueModel().marksAt(0).isNeedle);
  click(vp(), centreOf(2));
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:2"});
}

TEST(CueListViewAlone, RowsFollowADividerThatMovedWithoutAReset) {
  test::ensureWidgetApplication();
  CueListView view;
  view.resize(800, 600);
  const auto texts = std::shared_ptr<const AppLocalizations>(AppLocalizations::forLanguage(Language::en));
  const SimpleCue a = cueOf("a");
  const SimpleCue act = cueOf("act", CueType::actDivider);
  const SimpleCue b = cueOf("b");
  CueViewInput in;
  in.texts = texts;
  in.cues = {a, act, b};
  in.cueIndexes = {0, 1, 2};
  in.needle = 1;
  view.render(in);
  view.show();
  test::processEventsFor(20);
  const int divider = CueListDelegate::rowHeight(true, true);
  const int cue = CueListDelegate::rowHeight(false, true);
  EXPECT_EQ(view.rowRect(1).height(), divider);
  ModelSpy spy(view.cueModel());
  in.cues = {act, a, b};
  view.render(in);
  test::processEventsFor(20);
  EXPECT_EQ(spy.resets, 0);
  EXPECT_EQ(view.rowRect(0).height(), divider);
  EXPECT_EQ(view.rowRect(1).height(), cue);
  EXPECT_EQ(view.rowRect(2).top(), divider + cue);
}

}  // namespace
}  // namespace corvane
