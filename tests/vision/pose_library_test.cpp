/*
 * Checks how the pose library keeps poses and groups as JSON text in a preference store. A load
 * reads both lists, skips entries it can't read, puts ungrouped poses into a first group and
 * removes group references to poses that are gone. Changes are written back and announced to
 * listeners, so the tests count writes and notifications to show when nothing happened. Some tests
 * put text in the store before the first load, since a plain second load does not read it again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/vision/pose_gesture_manager.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

using testing::handPose;
using testing::poseArray;

// The clock reads `now` at each call, so a test can move time by changing it. The listener counts
// from the start, before the first load.
class PoseLibrary : public ::testing::Test {
 protected:
  MemoryPreferenceStore store;
  std::int64_t now = 1718000000000;
  PoseGestureManager manager{&store, [this] { return now; }};
  int notifications = 0;
  Subscription sub = manager.addListener([this] { ++notifications; });

  std::string stored(const char* key) { return store.getText(key).value_or(""); }
  std::vector<PoseGroup> storedGroups() {
    std::vector<PoseGroup> groups;
    // The parse result is used without a check, so call this only once valid group text is stored;
    // a missing key reads as an empty string, which is not JSON.
    const auto parsed = json::parse(stored(PoseGestureManager::kGroupsKey));
    for (const auto& g : *parsed) groups.push_back(PoseGroup::fromJson(g));
    return groups;
  }
};

TEST_F(PoseLibrary, UngroupedLibraryMigratesToGeralOnce) {
  store.setText(PoseGestureManager::kPosesKey, poseArray({handPose("a"), handPose("b")}));
  manager.load();
  ASSERT_EQ(manager.groups().size(), 1u);
  const auto group = manager.groups()[0];
  EXPECT_EQ(group.id, "group_default_1718000000000");
  EXPECT_EQ(group.name, "Geral");
  EXPECT_EQ(group.poseIds, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(storedGroups().size(), 1u);

  // Group ids contain the time, so a second migration would show up as an id ending in 005. The
  // argument forces the stored text to be read again.
  now += 5;
  manager.load(true);
  EXPECT_EQ(manager.groups().size(), 1u);
  EXPECT_EQ(manager.groups()[0].id, "group_default_1718000000000");
}

TEST_F(PoseLibrary, EmptyLibraryCreatesNoGroupAndSecondLoadIsSilent) {
  manager.load();
  EXPECT_TRUE(manager.groups().empty());
  EXPECT_TRUE(manager.isLoaded());
  // A load notifies even when it finds nothing, so listeners learn that loading is over.
  EXPECT_EQ(notifications, 1);
  manager.load();
  EXPECT_EQ(notifications, 1);
}

TEST_F(PoseLibrary, OrphanIdsArePrunedAndStoredOnlyWhenSomethingWasRemoved) {
  store.setText(PoseGestureManager::kPosesKey, poseArray({handPose("a")}));
  store.setText(PoseGestureManager::kGroupsKey,
                R"([{"id":"g1","name":"G","poseIds":["a","gone","a"],"createdAt":1},)"
                R"({"id":"g2","name":"H","poseIds":["a"],"createdAt":2}])");
  // The count is taken after the setup writes, so the one extra write is the pruned group list.
  const int writesBefore = store.writeCount();
  manager.load();
  // Pruning removes ids without a pose and nothing more: "gone" goes, while the repeated "a"
  // stays.
  EXPECT_EQ(manager.groupById("g1")->poseIds, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(storedGroups()[0].poseIds, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(store.writeCount(), writesBefore + 1);
  EXPECT_EQ(manager.pruneOrphanReferences(), 0);
  EXPECT_EQ(store.writeCount(), writesBefore + 1);
}

TEST_F(PoseLibrary, InvalidEntryIsSkippedAndTheStoredListIsSetAsideBeforeAnyWrite) {
  Json poses = *json::parse(poseArray({handPose("a"), handPose("c")}));
  Json broken = poses[0];
  broken.erase("landmarkSnapshot");
  // The broken entry sits between two good ones, which shows that reading goes on after a failure
  // and doesn't just keep what came before it.
  poses.insert(poses.begin() + 1, broken);
  const std::string original = json::dump(poses);
  store.setText(PoseGestureManager::kPosesKey, original);

  manager.load();
  ASSERT_EQ(manager.poses().size(), 2u);
  // The copy is made during the load, because the next write holds just the readable poses and
  // would lose the broken entry for good.
  EXPECT_EQ(store.getText(PoseGestureManager::kPosesBackupKey), original);

  manager.togglePoseActive("a");  // rewrites the list without the broken entry
  EXPECT_EQ(store.getText(PoseGestureManager::kPosesBackupKey), original);
}

TEST_F(PoseLibrary, UnreadableTextEndsTheLoadMarkedLoadedAndIsKept) {
  store.setText(PoseGestureManager::kPosesKey, "{not json");
  manager.load();
  EXPECT_TRUE(manager.isLoaded());
  EXPECT_TRUE(manager.poses().empty());
  EXPECT_EQ(store.getText(PoseGestureManager::kPosesBackupKey), "{not json");
  EXPECT_EQ(notifications, 1);
}

TEST_F(PoseLibrary, AddPoseBeforeLoadKeepsTheStoredPoses) {
  store.setText(PoseGestureManager::kPosesKey, poseArray({handPose("a")}));
  // Adding loads the library first. Otherwise the write that follows would replace the stored list
  // with "b" alone.
  ASSERT_TRUE(manager.addPose(handPose("b")));
  ASSERT_EQ(manager.poses().size(), 2u);
  EXPECT_EQ(manager.poses()[0].id, "a");
  // The load ran the migration before the new pose was added.
  EXPECT_EQ(manager.groups()[0].poseIds, (std::vector<std::string>{"a"}));
}

TEST_F(PoseLibrary, ReRecordingReplacesThePoseInPlace) {
  manager.load();
  manager.addPose(handPose("a"));
  // The first pose of an empty library lands in the new group "Geral".
  EXPECT_EQ(manager.groups()[0].poseIds, (std::vector<std::string>{"a"}));
  manager.addPose(handPose("b"));
  // The same id replaces the pose at its old position instead of adding a third one at the end.
  auto again = handPose("a", 0.7);
  again.name = "Nova";
  manager.addPose(again);
  ASSERT_EQ(manager.poses().size(), 2u);
  EXPECT_EQ(manager.poses()[0].name, "Nova");
  EXPECT_EQ(manager.poses()[1].id, "b");
}

TEST_F(PoseLibrary, GroupOperations) {
  manager.load();
  manager.addPose(handPose("a"));
  manager.addPose(handPose("b"));
  auto g1 = manager.createGroup("  Ato 1 ");
  auto g2 = manager.createGroup("Ato 2");
  // The name is kept exactly as given, spaces included.
  EXPECT_EQ(g1.name, "  Ato 1 ");
  EXPECT_NE(g1.id, g2.id);  // same millisecond, different count

  manager.addPoseToGroup("a", g1.id);
  manager.addPoseToGroup("a", g2.id);
  manager.addPoseToGroup("b", g2.id);
  // Adding a pose to a group it is already in, or toggling an unknown id, must neither write nor
  // notify.
  const int writes = store.writeCount();
  const int heard = notifications;
  manager.addPoseToGroup("a", g1.id);
  manager.togglePoseActive("unknown");
  EXPECT_EQ(store.writeCount(), writes);
  EXPECT_EQ(notifications, heard);

  // An inactive pose stays in its groups and is left out of the active lists and counts only.
  manager.togglePoseActive("b");
  EXPECT_EQ(manager.activePoseCount(), 1);
  EXPECT_EQ(manager.posesOfGroup(g2.id).size(), 2u);
  EXPECT_EQ(manager.activePosesOfGroup(g2.id).size(), 1u);

  // Removing a pose also takes its id out of each group that held it, here both of them.
  manager.removePose("a");
  EXPECT_TRUE(manager.groupById(g1.id)->poseIds.empty());
  EXPECT_EQ(manager.groupById(g2.id)->poseIds, (std::vector<std::string>{"b"}));
  // A second manager on the same store sees only what was written, so this checks the stored state
  // and not the first manager's memory.
  PoseGestureManager reread(&store);
  reread.load();
  EXPECT_EQ(reread.poses().size(), 1u);
  EXPECT_EQ(reread.groupById(g2.id)->poseIds, (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace corvane
