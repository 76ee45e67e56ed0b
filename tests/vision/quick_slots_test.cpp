/*
 * Checks the quick slots against an in-memory preference store: what an assignment rewrites in the
 * pose, which stored values a load accepts, how filled slots are listed and what remains after a
 * failed write. The fixture's listener counts notifications. Tests of persistence either read the
 * store through a second slots object or change its keys behind the first one's back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/vision/vision_quick_slots.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

class QuickSlots : public ::testing::Test {
 protected:
  MemoryPreferenceStore store;
  VisionQuickSlots slots{&store};
  int notifications = 0;
  // Members are destroyed in reverse order, so the subscription goes before the counter and the
  // slots it refers to.
  Subscription sub = slots.addListener([this] { ++notifications; });
};

TEST_F(QuickSlots, AssigningForcesTheSlotTypeAndNameAndKeepsTheRest) {
  auto pose = testing::handPose("p7", 0.3, PoseActionType::playAudio);
  pose.action.audioPath = "/s.mp3";
  pose.holdTimeMs = 900;
  slots.assignSlot(VisionSlot::stop, pose);
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(slots.isLoaded());

  // A second object over the same store sees only what was written, not what the first one holds
  // in memory.
  VisionQuickSlots reread(&store);
  reread.load();
  ASSERT_TRUE(reread.stopPose());
  EXPECT_EQ(reread.stopPose()->name, "STOP");
  EXPECT_EQ(reread.stopPose()->id, "p7");
  EXPECT_EQ(reread.stopPose()->holdTimeMs, 900);
  EXPECT_EQ(reread.stopPose()->action.type, PoseActionType::stop);
  EXPECT_EQ(reread.stopPose()->action.audioPath, "/s.mp3");
}

TEST_F(QuickSlots, DamagedValuesReadAsEmptyAndStayStored) {
  // Three kinds of damage: valid JSON that is not an object, text that does not parse, and an
  // integer where text is expected.
  store.setText("corvane_vision_slot_go", "[1,2]");
  store.setText("corvane_vision_slot_stop", "{broken");
  store.setInt("corvane_vision_slot_back", 3);
  slots.load();
  EXPECT_TRUE(slots.slotPoses().empty());
  EXPECT_EQ(store.getText("corvane_vision_slot_go"), "[1,2]");
}

TEST_F(QuickSlots, SlotPosesInSlotOrderWithoutEmptySlots) {
  // Back is assigned before go, yet go must be listed first.
  slots.assignSlot(VisionSlot::back, testing::handPose("b"));
  ASSERT_EQ(slots.slotPoses().size(), 1u);
  slots.assignSlot(VisionSlot::go, testing::handPose("g"));
  auto poses = slots.slotPoses();
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0].name, "GO");
  EXPECT_EQ(poses[1].name, "VOLTAR");
}

TEST_F(QuickSlots, LoadRereadsTheStoreAndClearingAlwaysNotifies) {
  slots.assignSlot(VisionSlot::go, testing::handPose("g"));
  store.remove("corvane_vision_slot_go");
  slots.load();
  EXPECT_FALSE(slots.goPose());

  const int before = notifications;
  // The stop slot was never filled, so this clear changes nothing and must still notify.
  slots.clearSlot(VisionSlot::stop);
  EXPECT_EQ(notifications, before + 1);
}

TEST_F(QuickSlots, FailedWriteReachesTheCallerWithTheSlotChangedInMemory) {
  store.failWrites(true);
  EXPECT_THROW(slots.assignSlot(VisionSlot::go, testing::handPose("g")), std::runtime_error);
  EXPECT_TRUE(slots.goPose());
}

}  // namespace
}  // namespace corvane
