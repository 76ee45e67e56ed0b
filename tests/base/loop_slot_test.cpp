#include "base/loop_slot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// Plug-ins made by the launcher hold the slot; what they post must land on the application's
// loop while it runs, and on the launcher's before and after.
TEST(LoopSlot, RunsOnTheApplicationsLoopWhileOneIsInstalledAndOnTheHostsOtherwise) {
  ManualLoop host;
  ManualLoop application;
  LoopSlot slot;
  EXPECT_THROW(slot.post([] {}), std::logic_error);

  std::vector<std::string> ran;
  slot.setHost(&host);
  slot.post([&] { ran.push_back("before"); });
  slot.setApplication(&application);
  slot.post([&] { ran.push_back("during"); });
  slot.after(10, [&] { ran.push_back("timer"); });
  slot.setApplication(nullptr);
  slot.postFromAnyThread([&] { ran.push_back("after"); });

  host.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"before", "after"}));
  application.advance(10);
  EXPECT_EQ(ran, (std::vector<std::string>{"before", "after", "during", "timer"}));

  // A timer belongs to the loop it was made on, whichever is current when it is cancelled.
  slot.setApplication(&application);
  Timer again = slot.after(5, [&] { ran.push_back("cancelled"); });
  slot.setApplication(nullptr);
  again.cancel();
  application.advance(10);
  EXPECT_EQ(ran.back(), "timer");
}

}  // namespace
}  // namespace corvane
