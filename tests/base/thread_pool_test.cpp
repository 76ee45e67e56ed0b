#include "base/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace corvane {
namespace {

// The decoders build on this: the upkeep runs after every job and on wake(), sleeps while
// it has no interval, and the pool finishes the jobs it holds before it goes.
TEST(ThreadPool, RunsItsUpkeepAfterJobsAndOnWakeAndFinishesHeldJobsOnDestruction) {
  std::atomic<int> upkeeps{0};
  std::atomic<int> jobs{0};
  {
    ThreadPool pool(1, ThreadPool::Upkeep{[&] { ++upkeeps; }, [] { return std::nullopt; }});
    pool.submit([&] { ++jobs; });
    for (int i = 0; i < 2000 && upkeeps.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(upkeeps.load(), 1);
    const int before = upkeeps.load();
    pool.wake();
    for (int i = 0; i < 2000 && upkeeps.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(upkeeps.load(), before);
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++jobs; });
  }
  EXPECT_EQ(jobs.load(), 51);
}

}  // namespace
}  // namespace corvane
