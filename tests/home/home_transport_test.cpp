/*
 * Checks what the transport remembers between commands: a deferred first-cell GO, the record of
 * accepted STOPs and the cues paused here. A deferred GO carries the STOP record as it stood at
 * that moment, so its taker can compare it with the current one. Taking the GO empties the slot.
 */
#include <gtest/gtest.h>

#include "app/home/home_transport.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// The transport alone: no controller, no engine.
struct HomeTransportTest : ::testing::Test {
  ManualLoop loop;
  HomeTransport transport{loop};
};

TEST_F(HomeTransportTest, ADeferredFirstCellGoIsTakenOnceAndTellsAStopThatCameMeanwhile) {
  EXPECT_FALSE(transport.takeDeferredFirstCellGo());
  // A STOP accepted before the deferral is already part of the recorded value, so it does not
  // count as having come meanwhile.
  transport.recordAcceptedStop();
  transport.deferFirstCellGo("pl2");
  auto pending = transport.takeDeferredFirstCellGo();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->playlistId, "pl2");
  EXPECT_EQ(pending->stops, transport.acceptedStops());
  EXPECT_FALSE(transport.takeDeferredFirstCellGo());

  transport.deferFirstCellGo("pl3");
  transport.recordAcceptedStop();
  pending = transport.takeDeferredFirstCellGo();
  ASSERT_TRUE(pending);
  EXPECT_NE(pending->stops, transport.acceptedStops());  // a STOP came after it was deferred
  // A playlist load moves the delay epoch, never the STOP record.
  const auto stops = transport.acceptedStops();
  transport.guards().bumpDelayEpoch();
  EXPECT_EQ(transport.acceptedStops(), stops);
}

TEST_F(HomeTransportTest, OnlySoundsPausedHereAreResumedByAPauseCell) {
  // The needle counts from 1, so a new transport points at the first cell.
  EXPECT_EQ(transport.needle(), 1);
  EXPECT_FALSE(transport.selectedCueId());
  transport.notePaused("a");
  transport.notePaused("b");
  transport.noteNotPaused("a");
  EXPECT_FALSE(transport.isLocallyPaused("a"));
  EXPECT_TRUE(transport.isLocallyPaused("b"));
  EXPECT_FALSE(transport.isLocallyPaused("c"));
}

}  // namespace
}  // namespace corvane
