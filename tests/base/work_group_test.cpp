#include "base/work_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace corvane {
namespace {

// A job on a one-worker pool that waits for a group on that same pool: the group's jobs
// cannot get a worker, so the waiter runs them, and a group nested in a group's job too.
// Every job runs once and the wait ends.
TEST(WorkGroup, AJobOnTheOnlyWorkerWaitsForItsGroupOnTheSamePoolWithoutStarving) {
  ThreadPool pool(1);
  std::atomic<int> ran{0};
  std::promise<int> done;
  pool.submit([&] {
    WorkGroup outer(pool, 2);
    for (int i = 0; i < 8; ++i) {
      outer.submit([&] {
        WorkGroup inner(pool);
        for (int j = 0; j < 4; ++j) inner.submit([&] { ++ran; });
        inner.wait();
        ++ran;
      });
    }
    outer.wait();
    done.set_value(ran.load());
  });
  std::future<int> result = done.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the group starved";
  EXPECT_EQ(result.get(), 8 * 5);
}

// waitUntil ends as soon as its condition holds, and the destructor still waits for the rest.
TEST(WorkGroup, WaitUntilEndsWhenItsConditionHoldsAndTheDestructorWaitsForTheRest) {
  ThreadPool pool(2);
  std::atomic<int> ran{0};
  {
    WorkGroup group(pool, 1);
    for (int i = 0; i < 20; ++i) group.submit([&] { ++ran; });
    group.waitUntil([&] { return ran.load() >= 5; });
    EXPECT_GE(ran.load(), 5);
  }
  EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace corvane
