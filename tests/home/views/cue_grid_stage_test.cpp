/*
 * Drives the cue grid and the stage with clicks, keys, wheel notches, pinches and drags, and
 * compares the strings that the recorded actions collect. All but the last test load cues into the
 * shared fixture, switch the state to grid or presentation mode and refresh the area before they
 * ask for any rectangle. The last one renders a stage alone from an input it fills itself.
 */
#include <QPaintEvent>
#include <QTest>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/home/views/cue_grid_view.h"
#include "app/home/views/stage_presentation_view.h"
#include "tests/home/views/home_views_fixture.h"

namespace corvane {
namespace {

// Two sources decide what a tile shows: engine.play() makes a cue active, and the playing set says
// whether it sounds. A cue that is active but not in the set counts as paused.
class CueGridViewTest : public HomeViewsTest {
 protected:
  void SetUp() override {
    HomeViewsTest::SetUp();
    // The set is read at each call, so inserting an id is enough for the next refresh to see the
    // cue as sounding.
    area->setIsCuePlaying([this](const std::string& id) { return playing.count(id) > 0; });
  }
  CueGridView& grid() { return area->gridView(); }
  QWidget* canvas() { return grid().widget(); }
  std::set<std::string> playing;
};

TEST_F(CueGridViewTest, TilesTapAndActiveAudioTilesOfferPauseAndStop) {
  load({cueOf("a"), cueOf("act", CueType::actDivider), cueOf("b"), cueOf("w", CueType::wait)},
       [](HomeSettings&) {});
  state->setGridMode(true);
  area->refresh();
  test::processEventsFor(10);
  ASSERT_EQ(area->shown(), HomeCueArea::Shown::grid);
  EXPECT_EQ(area->findChild<CueGridView*>("cueGridView"), &grid());
  EXPECT_TRUE(grid().tileRect(1).isEmpty());  // the divider is a header
  EXPECT_FALSE(grid().headerRect(1).isEmpty());
  // Tiles are numbered with the divider counted in: a is 0, act 1, b 2 and w 3, so a tap on "b"
  // reports panel:2.
  click(canvas(), grid().tileRect(2).center());
  EXPECT_EQ(actions.calls, std::vector<std::string>{"panel:2"});
  EXPECT_TRUE(grid().pauseButtonRect(2).isEmpty());

  // "b" is active but paused: resume and stop buttons.
  Task<EngineStatus> play = engine.play("b", PlayOptions{});
  // The task's status is not needed, so it is discarded; the loop must run idle before the cue
  // counts as active.
  spawn(discarding(std::move(play)));
  loop.runUntilIdle();
  area->refresh();
  const auto active = state->activeAudioCueIds();
  ASSERT_NE(std::find(active.begin(), active.end(), "b"), active.end());
  ASSERT_FALSE(grid().pauseButtonRect(2).isEmpty());
  click(canvas(), grid().pauseButtonRect(2).center());
  click(canvas(), grid().stopButtonRect(2).center());
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"panel:2", "pause:2", "stop:2"}));
}

// Paint events of a widget, by their rectangles.
struct PaintRects final : QObject {
  // Qt drops a filter when the filter object is destroyed, so a probe watches the widget only
  // within its own scope.
  explicit PaintRects(QWidget* w) { w->installEventFilter(this); }
  // Returning false lets the paint event go on to the widget, which still draws itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
  std::vector<QRect> rects;
};

TEST_F(CueGridViewTest, ACueThatStartsOrPausesRedrawsItsOwnTile) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 12; ++i) cues.push_back(cueOf("c" + std::to_string(i)));
  load(cues);
  state->setGridMode(true);
  area->refresh();
  // Until a scroll to the needle (real time, Qt's own) has ended.
  for (int i = 0; i < 60; ++i) {
    // A new probe each round sees that round's 50 ms alone. The first quiet round ends the wait,
    // and 60 rounds hold it to about 3 seconds.
    PaintRects probe(canvas());
    test::processEventsFor(50);
    if (probe.rects.empty()) break;
  }
  PaintRects painted(canvas());
  // Refreshes once and checks what was painted: with a row, at least one event and each inside
  // that row's tile; with nullopt, none at all. An ASSERT here leaves the lambda only, so the
  // later calls still run.
  const auto paintedOnly = [&](const std::string& what, std::optional<int> row) {
    painted.rects.clear();
    area->refresh();
    test::processEventsFor(10);
    if (!row) {
      EXPECT_TRUE(painted.rects.empty()) << what;
      return;
    }
    ASSERT_FALSE(painted.rects.empty()) << what;
    // The tile's edges are fractional. Rounding outwards and adding 2 pixels covers the edge: a
    // left side at 10.4 becomes 10, then 8.
    const QRect tile = grid().tileRect(*row).toAlignedRect().adjusted(-2, -2, 2, 2);
    for (const QRect& r : painted.rects) EXPECT_TRUE(tile.contains(r)) << what;
  };
  Task<EngineStatus> play = engine.play("c5", PlayOptions{});
  spawn(discarding(std::move(play)));
  loop.runUntilIdle();
  paintedOnly("c5 becomes active", 5);
  paintedOnly("nothing changed", std::nullopt);
  // The engine is not touched here: only the answer to "is it playing" changes, and that alone
  // must redraw the tile.
  playing.insert("c5");
  paintedOnly("c5 sounds", 5);
  paintedOnly("still sounding", std::nullopt);
}

TEST_F(CueGridViewTest, AFocusedGridAnswersTheKeysAsItsTilesAnswerClicks) {
  load({cueOf("a"), cueOf("act", CueType::actDivider), cueOf("b"), cueOf("w", CueType::wait)});
  state->setGridMode(true);
  area->refresh();
  test::processEventsFor(10);
  grid().setFocus();
  ASSERT_EQ(grid().keyRow(), 0);  // the needle's tile
  // One key press, the actions it must call and the row that holds the keys afterwards.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> calls;
    int keyRow;
  };
  // The calls are cleared before each press but the key row carries over, so each step depends on
  // the ones before it, and a second table starts from the row where the first ended.
  const auto run = [this](const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      actions.calls.clear();
      QTest::keyClick(&grid(), steps[i].key, steps[i].mods);
      EXPECT_EQ(actions.calls, steps[i].calls) << "step " << i;
      EXPECT_EQ(grid().keyRow(), steps[i].keyRow) << "step " << i;
    }
  };
  run({
      {Qt::Key_Space, Qt::NoModifier, {}, 0},  // GO's
      {Qt::Key_Right, Qt::NoModifier, {}, 2},  // over the act's header
      {Qt::Key_Right, Qt::NoModifier, {}, 3},
      {Qt::Key_Right, Qt::NoModifier, {}, 3},
      {Qt::Key_Up, Qt::NoModifier, {}, 0},  // the act above
      {Qt::Key_Down, Qt::NoModifier, {}, 2},
      {Qt::Key_Return, Qt::NoModifier, {"panel:2"}, 2},
      {Qt::Key_Return, Qt::ControlModifier, {}, 2},  // no pause button on a silent tile
      {Qt::Key_Delete, Qt::NoModifier, {}, 2},
  });
  Task<EngineStatus> play = engine.play("b", PlayOptions{});
  spawn(discarding(std::move(play)));
  loop.runUntilIdle();
  area->refresh();
  ASSERT_FALSE(grid().pauseButtonRect(2).isEmpty());
  run({
      {Qt::Key_Return, Qt::ControlModifier, {"pause:2"}, 2},
      {Qt::Key_Delete, Qt::NoModifier, {"stop:2"}, 2},
  });
  // "b" is still active and had both buttons a moment ago, so it is the lock alone that silences
  // Return and Delete.
  state->toggleScreenLock();
  area->refresh();
  ASSERT_TRUE(grid().cueModel().screenLocked());
  run({
      {Qt::Key_Return, Qt::NoModifier, {}, 2},
      {Qt::Key_Delete, Qt::NoModifier, {}, 2},
  });
}

TEST_F(CueGridViewTest, TheScreenLockIgnoresTaps) {
  load({cueOf("a"), cueOf("b")}, [](HomeSettings& s) { s.screenLockEnabled = true; });
  state->setGridMode(true);
  area->refresh();
  click(canvas(), grid().tileRect(0).center());
  EXPECT_TRUE(actions.calls.empty());
}

TEST_F(CueGridViewTest, PinchZoomsWithinItsBounds) {
  load({cueOf("a"), cueOf("b")});
  area->resize(700, 720);
  state->setGridMode(true);
  area->refresh();
  test::processEventsFor(10);
  // The count before any pinch, which the zoomed-out layout must exceed.
  const int columns = grid().panelLayout().columns;
  // Both fingers at one point: nothing changes.
  grid().pointerDown(1, {100, 100});
  grid().pointerDown(2, {100, 100});
  // The fingers end 200 apart from a start of 0, which gives no ratio to scale by, so the scale
  // has to stay at 1.
  grid().pointerMove(2, {300, 100});
  EXPECT_EQ(grid().scale(), 1.0);
  grid().pointerUp(1);
  grid().pointerUp(2);
  // Pinch in far: the floor, and more columns but never above 7.
  grid().pointerDown(1, {100, 100});
  grid().pointerDown(2, {500, 100});
  // From 400 apart to 10 is a ratio of 0.025, which is held at the lowest scale.
  grid().pointerMove(2, {110, 100});
  EXPECT_EQ(grid().scale(), view_rules::kMinPanelScale);
  EXPECT_GT(grid().panelLayout().columns, columns);
  EXPECT_LE(grid().panelLayout().columns, 7);
  grid().pointerUp(2);
  // Pressing again starts a new pinch from a distance of 10. Moving to 4900 apart asks for 490
  // times the scale, and it stops at 1.
  grid().pointerDown(2, {110, 100});
  grid().pointerMove(2, {5000, 100});
  EXPECT_EQ(grid().scale(), 1.0);
}

class StageViewTest : public HomeViewsTest {
 protected:
  StagePresentationView& stage() { return area->stageView(); }
  // The needle counts from 1, so present(3) puts it on the cue at index 2. The refresh comes last,
  // as it is what brings the needle and the mode to the view.
  void present(int needle) {
    state->moveNeedleTo(needle, false);
    state->onOrientationChanged(true);
    // Presentation mode is the page's toggle; the controller field is flipped by it.
    const_cast<HomePageFields&>(state->fields()).presentationMode = true;
    area->refresh();
    test::processEventsFor(20);
  }
};

TEST_F(StageViewTest, CardsLeaveOutDividersAndTheWheelStepsOneCardPerNotch) {
  load({cueOf("act", CueType::actDivider), cueOf("a"), cueOf("b"), cueOf("c"), cueOf("d"), cueOf("e"), cueOf("f")});
  present(3);  // list position 3 is cue "b", card 1
  ASSERT_EQ(area->shown(), HomeCueArea::Shown::stage);
  EXPECT_EQ(area->findChild<StagePresentationView*>("stagePresentationView"), &stage());
  // Seven cues less the divider.
  ASSERT_EQ(stage().cards(), 6);
  EXPECT_EQ(stage().itemExtent(), 180);  // 720 / 3, held to 180
  // Three quick notches down before the frame ends: cards 2, 3 and 4 (list 3, 4, 5).
  const QPointF middle(stage().width() / 2.0, stage().height() / 2.0);
  // Each notch goes on from the card the last one asked for. The recorded taps do not move the
  // needle, so counting from it would give tap:3 three times.
  for (int i = 0; i < 3; ++i) wheel(&stage(), middle, true);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"tap:3", "tap:4", "tap:5"}));
  // A trackpad scroll does not step the needle.
  wheel(&stage(), middle, true, true);
  EXPECT_EQ(actions.calls.size(), 3u);
}

TEST_F(StageViewTest, UpAndDownOnTheFocusedStageTapTheNextCardThatWay) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  present(2);
  stage().setFocus();
  // The needle stays on card 1 throughout, since taps are only recorded. The keys go from card 1
  // to 2, stop at the end, return to 1 without a call and then reach 0.
  const std::vector<std::pair<Qt::Key, std::vector<std::string>>> steps{
      {Qt::Key_Space, {}}, {Qt::Key_Right, {}}, {Qt::Key_Down, {"tap:2"}}, {Qt::Key_Down, {}},
      {Qt::Key_Up, {}},  // back on the needle's card, which a tap leaves alone
      {Qt::Key_Up, {"tap:0"}}};
  for (const auto& [key, calls] : steps) {
    actions.calls.clear();
    QTest::keyClick(&stage(), key);
    EXPECT_EQ(actions.calls, calls) << key;
  }
}

TEST_F(StageViewTest, TapsCentreACardAndTheNeedleCardCallsNothing) {
  load({cueOf("a"), cueOf("b"), cueOf("c")});
  present(1);
  click(&stage(), stage().cardSlot(0).center());
  EXPECT_TRUE(actions.calls.empty());
  click(&stage(), stage().cardSlot(1).center());
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:1"});
  // At the last card a notch down changes nothing.
  state->moveNeedleTo(3, false);
  area->refresh();
  actions.calls.clear();
  wheel(&stage(), stage().rect().center(), true);
  EXPECT_TRUE(actions.calls.empty());
}

TEST(StageView, ANeedleOffTheCardsLightsNoCardAndAnEmptyListShowsNothing) {
  test::ensureWidgetApplication();
  StagePresentationView stage;
  RecordingActions actions;
  stage.setActions(&actions);
  stage.resize(800, 450);
  CueViewInput in;
  in.cues = {cueOf("a"), cueOf("b")};
  in.startsAct = {true, false};
  in.needle = 0;  // on a divider or a hidden cell
  stage.render(in);
  stage.show();
  test::processEventsFor(20);
  // 450 / 3 is 150, below the limit of 180 that the taller stage runs into.
  EXPECT_EQ(stage.itemExtent(), 150);
  EXPECT_EQ(stage.centredIndex(), -1);
  EXPECT_EQ(stage.scrollOffset(), 0);
  // A drag that ends exactly on a card boundary settles without animation and moves the needle.
  const QPointF from = stage.cardSlot(0).center();
  drag(&stage, from, from - QPointF(0, 150));
  // One card's extent, so card 1 now stands exactly in the centre.
  EXPECT_EQ(stage.scrollOffset(), 150);
  EXPECT_FALSE(stage.animating());
  EXPECT_EQ(actions.calls, std::vector<std::string>{"tap:1"});
  in.cues.clear();
  // startsAct holds one flag for each cue, so the two are emptied together.
  in.startsAct.clear();
  stage.render(in);
  EXPECT_EQ(stage.cards(), 0);
}

}  // namespace
}  // namespace corvane
