/*
 * Tests editing a quick slot on two levels. The edit model is checked as plain values: it takes a
 * copy of the pose, applies the changes and returns the pose to save. The flows around it are
 * coroutines that wait on the sheet's dialogs, the live preview and the recorder; here each of
 * those waits is a one-shot that the test settles, and the steps list records the order of events.
 * A flow also holds a token of the sheet's alive flag and must stop once that flag is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/quick_slot_editing.h"
#include "app/vision/vision_quick_slots.h"
#include "base/async.h"
#include "base/one_shot.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

TEST(QuickSlotEditModel, HoldTimeBands) {
  // The middle band includes both of its ends: 250 and 800 belong to it, while 249 is already fast
  // and 850 precise.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {400, "Equilibrado (400 ms)"}, {200, "Rápido (200 ms)"}, {850, "Preciso (850 ms)"},
      {250, "Equilibrado (250 ms)"}, {800, "Equilibrado (800 ms)"}, {249, "Rápido (249 ms)"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(holdTimeBand(ms).text, text);
  EXPECT_EQ(holdTimeBand(200).colour, 0xFFFF9800u);
}

// The starting pose accepts any hand and plays audio, so both values must change on saving.
// Accepting any hand follows from the detection mode and is true only for both hands, and the
// action type comes from the slot. The body row makes no choice and keeps its old mode.
TEST(QuickSlotEditModel, SavingSetsTheHandsAndForcesTheSlotType) {
  struct Case {
    VisionSlot slot;
    PoseSource source;
    std::optional<HandDetectionMode> choose;
    HandDetectionMode mode;
    bool anyHand;
    PoseActionType type;
  };
  const std::vector<Case> cases = {
      {VisionSlot::go, PoseSource::hand, HandDetectionMode::leftOnly, HandDetectionMode::leftOnly, false,
       PoseActionType::go},
      {VisionSlot::back, PoseSource::hand, HandDetectionMode::both, HandDetectionMode::both, true,
       PoseActionType::back},
      {VisionSlot::go, PoseSource::body, std::nullopt, HandDetectionMode::rightOnly, false, PoseActionType::go},
  };
  for (const auto& c : cases) {
    PoseGesture pose = testing::handPose("p1", 0.2, PoseActionType::playAudio);
    pose.poseSource = c.source;
    pose.detectionMode = HandDetectionMode::rightOnly;
    pose.acceptAnyHand = true;
    pose.name = "Minha pose";
    QuickSlotEditModel model(c.slot, pose);
    EXPECT_EQ(model.showsDetectionRow(), c.source != PoseSource::body);
    EXPECT_FALSE(model.showsStopPanel());
    if (c.choose) model.setDetectionMode(*c.choose);
    // The slider delivers fractions, and the saved time is rounded to the nearest millisecond:
    // 849.6 becomes 850.
    model.setHoldTimeMs(849.6);
    const PoseGesture saved = model.saved();
    EXPECT_EQ(saved.detectionMode, c.mode);
    EXPECT_EQ(saved.acceptAnyHand, c.anyHand);
    EXPECT_EQ(saved.action.type, c.type);
    EXPECT_EQ(saved.holdTimeMs, 850);
    EXPECT_EQ(saved.name, "Minha pose");
    EXPECT_EQ(saved.id, "p1");
  }
}

TEST(QuickSlotEditModel, StopSlotEditsTheStopSettingsOnItsCopy) {
  PoseGesture pose = testing::handPose("s", 0.1, PoseActionType::go);
  pose.holdTimeMs = 3000;
  QuickSlotEditModel model(VisionSlot::stop, pose);
  EXPECT_TRUE(model.showsStopPanel());
  EXPECT_EQ(model.action().type, PoseActionType::stop);
  // The slider shows at most 1500 here, but the model keeps the stored 3000. Opening and saving
  // without touching the slider therefore does not shorten a longer hold time.
  EXPECT_EQ(model.sliderHoldMs(), 1500);
  EXPECT_EQ(model.holdTimeMs(), 3000);
  PoseAction edited = model.action();
  edited.stopAll = false;
  edited.stopFadeOut = 2;
  model.setAction(edited);
  const PoseGesture saved = model.saved();
  EXPECT_EQ(saved.holdTimeMs, 3000);
  EXPECT_FALSE(saved.action.stopAll);
  EXPECT_EQ(saved.action.type, PoseActionType::stop);
  // The caller's pose still has its old type, so nothing reaches the original until the saved pose
  // is assigned to a slot.
  EXPECT_EQ(pose.action.type, PoseActionType::go);
  EXPECT_EQ(clearSlotTexts(VisionSlot::back).title, "Limpar VOLTAR?");
}

// The flows with every step of the sheet pending until the test settles it.
class QuickSlotFlowsTest : public ::testing::Test {
 public:
  // Declared first because the one-shots below are constructed with it; the store likewise has to
  // come before the slots that point to it.
  ManualLoop loop;
  MemoryPreferenceStore store;
  VisionQuickSlots slots{&store};
  // Stands for the open sheet. Resetting the pointer is how a test closes the sheet while a flow
  // is waiting.
  std::unique_ptr<AliveFlag> sheet = std::make_unique<AliveFlag>();
  std::vector<std::string> steps;
  OneShot<bool> confirm{loop};
  OneShot<QuickSlotEditAnswer> answer{loop};
  OneShot<int> previewStopped{loop};
  OneShot<int> recorderClosed{loop};
  bool recorderMark = false;

  // Turns a wait for a number into one without a result, as the host's steps expect. The one-shot
  // is taken by value, so the coroutine keeps its own handle, and settling the fixture's member
  // still wakes it.
  static Task<void> waitInt(OneShot<int> shot) {
    Task<int> waiting = shot.wait();
    co_await std::move(waiting);
  }

  // Builds flows whose host steps log themselves and then wait on the fixture's one-shots. In the
  // tests the returned object is a temporary that dies at the end of the spawn statement, so a
  // flow has to carry whatever it needs after its first wait.
  QuickSlotFlows flows() {
    QuickSlotFlowHost host;
    host.confirmClear = [this](VisionSlot) {
      steps.push_back("confirm");
      return confirm.wait();
    };
    host.editPose = [this](VisionSlot, PoseGesture pose) {
      steps.push_back("edit " + pose.id);
      return answer.wait();
    };
    host.stopLivePreview = [this] {
      steps.push_back("stop preview");
      return waitInt(previewStopped);
    };
    host.startLivePreview = [this]() -> Task<void> {
      steps.push_back("start preview");
      co_return;
    };
    host.runRecorder = [this](VisionSlot slot) {
      steps.push_back(std::string("recorder ") + VisionQuickSlots::slotLabel(slot));
      return waitInt(recorderClosed);
    };
    // Kept outside the steps list, so the mark can be checked between two steps without changing
    // the expected order.
    host.setRecorderOpen = [this](bool open) { recorderMark = open; };
    host.redraw = [this] { steps.push_back("redraw"); };
    host.refreshRecognizerPoses = [this] { steps.push_back("refresh"); };
    host.reportError = [this](const std::string& text) { steps.push_back("error " + text); };
    return QuickSlotFlows(slots, host, sheet->token());
  }
};

TEST_F(QuickSlotFlowsTest, CancellingTheClearLeavesTheSlotAndItsStoredPose) {
  slots.assignSlot(VisionSlot::go, testing::handPose("g"));
  const auto stored = store.getText("corvane_vision_slot_go");
  spawn(flows().clear(VisionSlot::go));
  confirm.settle(false);
  loop.runUntilIdle();
  EXPECT_EQ(steps, (std::vector<std::string>{"confirm"}));
  EXPECT_TRUE(slots.goPose());
  // The stored text is compared as well as the slot in memory, so a cancelled clear may not even
  // rewrite the pose differently.
  EXPECT_EQ(store.getText("corvane_vision_slot_go"), stored);
}

TEST_F(QuickSlotFlowsTest, ConfirmedClearEmptiesTheSlotThenRedrawsAndRefreshes) {
  slots.assignSlot(VisionSlot::go, testing::handPose("g"));
  spawn(flows().clear(VisionSlot::go));
  confirm.settle(true);
  loop.runUntilIdle();
  EXPECT_EQ(steps, (std::vector<std::string>{"confirm", "redraw", "refresh"}));
  EXPECT_FALSE(slots.goPose());
  EXPECT_FALSE(store.getText("corvane_vision_slot_go"));
}

TEST_F(QuickSlotFlowsTest, ASavedEditIsStoredThroughTheSlot) {
  slots.assignSlot(VisionSlot::stop, testing::handPose("s"));
  spawn(flows().edit(VisionSlot::stop));
  PoseGesture edited = *slots.stopPose();
  edited.holdTimeMs = 1200;
  answer.settle(QuickSlotEditAnswer(edited));
  loop.runUntilIdle();
  EXPECT_EQ(steps, (std::vector<std::string>{"edit s", "redraw", "refresh"}));
  // A second object loaded from the same store shows that the edit was saved and not just held in
  // memory.
  VisionQuickSlots reread(&store);
  reread.load();
  ASSERT_TRUE(reread.stopPose());
  EXPECT_EQ(reread.stopPose()->holdTimeMs, 1200);
}

TEST_F(QuickSlotFlowsTest, AnEditOfAPoseReplacedMeanwhileIsDropped) {
  slots.assignSlot(VisionSlot::go, testing::handPose("old"));
  spawn(flows().edit(VisionSlot::go));
  const PoseGesture stale = *slots.goPose();
  // The slot changes while the dialog is open. The answer still carries the id "old", which no
  // longer matches the slot, and saving it would overwrite the newer pose.
  slots.assignSlot(VisionSlot::go, testing::handPose("new"));
  answer.settle(QuickSlotEditAnswer(stale));
  loop.runUntilIdle();
  EXPECT_EQ(slots.goPose()->id, "new");
}

TEST_F(QuickSlotFlowsTest, RerecordGoesStraightToTheRecorderForTheSameSlot) {
  slots.assignSlot(VisionSlot::back, testing::handPose("b"));
  spawn(flows().edit(VisionSlot::back));
  answer.settle(QuickSlotEditAnswer(QuickSlotEditResult::rerecord));
  loop.runUntilIdle();
  // The mark is set before the preview has finished stopping, and it stays until the recorder has
  // closed. The preview starts again only after the card and the recognizer have been brought up
  // to date.
  EXPECT_TRUE(recorderMark);
  previewStopped.settle(1);
  loop.runUntilIdle();
  EXPECT_TRUE(recorderMark);
  recorderClosed.settle(1);
  loop.runUntilIdle();
  EXPECT_FALSE(recorderMark);
  EXPECT_EQ(steps, (std::vector<std::string>{"edit b", "stop preview", "recorder VOLTAR", "redraw", "refresh",
                                             "start preview"}));
}

// A slot that cannot be written is reported to the sheet, and the card still redraws from
// the slot as it now stands in memory; nothing escapes the flow.
TEST_F(QuickSlotFlowsTest, AFailedSlotWriteIsReportedNotThrown) {
  slots.assignSlot(VisionSlot::go, testing::handPose("g"));
  // Switched on after the slot was filled, so the clear is the write that fails.
  store.failWrites(true);
  spawn(flows().clear(VisionSlot::go));
  confirm.settle(true);
  loop.runUntilIdle();
  ASSERT_EQ(steps.size(), 4u);
  // Step 0 is the confirmation. Only the start of the message is compared, because the reason for
  // the failure may follow it.
  EXPECT_EQ(steps[1].rfind("error could not clear the GO slot", 0), 0u) << steps[1];
  EXPECT_EQ(steps[2], "redraw");
  EXPECT_EQ(steps[3], "refresh");
}

// The sheet closes while a step is pending: the flow ends without touching it.
TEST_F(QuickSlotFlowsTest, ClosingTheSheetWhileAStepIsPendingEndsTheFlow) {
  // Each case brings a flow to one particular wait and later settles that wait. The expected steps
  // end at the wait, so a redraw, refresh or restarted preview after the sheet has closed would
  // show up as an extra entry.
  struct Case {
    std::string name;
    std::function<void(QuickSlotFlowsTest&)> start;
    std::function<void(QuickSlotFlowsTest&)> settle;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"preview stopping", [](QuickSlotFlowsTest& t) { spawn(t.flows().record(VisionSlot::go)); },
       [](QuickSlotFlowsTest& t) { t.previewStopped.settle(1); }, {"stop preview"}},
      {"recorder open", [](QuickSlotFlowsTest& t) {
         spawn(t.flows().record(VisionSlot::go));
         t.previewStopped.settle(1);
         t.loop.runUntilIdle();
       },
       [](QuickSlotFlowsTest& t) { t.recorderClosed.settle(1); }, {"stop preview", "recorder GO"}},
      {"clear confirmation", [](QuickSlotFlowsTest& t) { spawn(t.flows().clear(VisionSlot::go)); },
       [](QuickSlotFlowsTest& t) { t.confirm.settle(true); }, {"confirm"}},
      {"edit dialog", [](QuickSlotFlowsTest& t) { spawn(t.flows().edit(VisionSlot::go)); },
       [](QuickSlotFlowsTest& t) { t.answer.settle(QuickSlotEditAnswer(QuickSlotEditResult::rerecord)); },
       {"edit g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    // The previous case destroyed the flag and settled a one-shot, so each case needs new ones; an
    // old answer would let the next flow run past the wait under test.
    sheet = std::make_unique<AliveFlag>();
    confirm = OneShot<bool>(loop);
    answer = OneShot<QuickSlotEditAnswer>(loop);
    previewStopped = OneShot<int>(loop);
    recorderClosed = OneShot<int>(loop);
    slots.assignSlot(VisionSlot::go, testing::handPose("g"));
    c.start(*this);
    // Must come before the answer: the flow wakes up with a valid result but finds the sheet gone.
    sheet.reset();
    c.settle(*this);
    loop.runUntilIdle();
    EXPECT_EQ(steps, c.steps);
    // In the clear case the user had confirmed, yet the slot keeps its pose because the sheet
    // closed before the flow could act on the answer.
    EXPECT_TRUE(slots.goPose());
  }
}

}  // namespace
}  // namespace corvane
