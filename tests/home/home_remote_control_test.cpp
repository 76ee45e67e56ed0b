/*
 * Checks the commands a remote may give the home screen: select a cell, GO, stop and read a
 * snapshot. HomeRemoteShowControl works on the screen's own state and gets its stop as a callback,
 * so each command is checked by its answer and by its effect on the needle, the dispatcher or the
 * engine.
 */
#include "app/home/home_remote_control.h"

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

class HomeRemoteControlTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    build();
    // A cut with a fade of 0, which is what keeps the global fade out of a remote stop.
    control = std::make_unique<HomeRemoteShowControl>(*state, [this] { start(state->stopAll(true, 0)); });
  }
  template <typename T>
  T run(Task<T> task) {
    // The result is filled in only when the task ends. If it is still waiting once the loop is
    // idle, value() throws and the test fails.
    auto out = start(std::move(task));
    loop.runUntilIdle();
    return out->value();
  }
  std::unique_ptr<HomeRemoteShowControl> control;
};

TEST_F(HomeRemoteControlTest, ARemoteSelectsOnlyCellsItMayRunAndTheNeedleStaysOtherwise) {
  // Only a and b can be selected here: the hidden cell, the divider and the pluma cell are refused
  // just as an unknown id is.
  load({cueOf("a"), hidden("h"), divider("act"), cueOf("m", CueType::pluma), cueOf("b")});
  for (const std::string id : {"h", "act", "m", "missing"}) {
    EXPECT_FALSE(run(control->selectCue(id))) << id;
    EXPECT_EQ(state->transport().needle(), 1) << id;
  }
  EXPECT_TRUE(run(control->selectCue("b")));
  EXPECT_EQ(state->transport().needle(), 5);
  EXPECT_TRUE(dispatchedIds().empty());  // a selection runs nothing
}

TEST_F(HomeRemoteControlTest, TheSnapshotListsRunnableCellsAndNullsANeedleOnAVisionCell) {
  load({cueOf("a"), cueOf("v", CueType::vision), hidden("h"), cueOf("s", CueType::stop)});
  state->moveNeedleTo(2, false);
  const auto snapshot = control->snapshot();
  ASSERT_TRUE(snapshot);
  std::vector<std::string> ids;
  for (const auto& e : snapshot->cues) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "s"}));
  // The needle does stand on position 2, but that cell is not in the list sent, so no id is given
  // for it.
  EXPECT_FALSE(snapshot->currentCueId);
  EXPECT_FALSE(snapshot->isPlaying);
}

TEST_F(HomeRemoteControlTest, ARemoteStopCutsAtOnceWhateverTheGlobalFadeAndGoRunsTheNeedle) {
  load({cueOf("a"), cueOf("b")}, "pl1", [](HomeSettings& s) { s.globalStopFadeSeconds = 3.0; });
  EXPECT_TRUE(run(control->go()));
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(run(control->stop()));
  EXPECT_TRUE(engine.called("panicStopAll"));
  EXPECT_FALSE(engine.called("fadeOutAll"));
}

TEST_F(HomeRemoteControlTest, CommandsAfterTheHomeScreenWentAnswerFalse) {
  load({cueOf("a")});
  state->markUnmounted();
  EXPECT_FALSE(run(control->go()));
  EXPECT_FALSE(run(control->stop()));
  EXPECT_FALSE(run(control->selectCue("a")));
  EXPECT_TRUE(dispatchedIds().empty());
}

}  // namespace
}  // namespace corvane
