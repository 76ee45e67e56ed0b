/*
 * Checks, in the virtual time of a ManualLoop, how AsyncMutex hands its turn from one coroutine to
 * the next. Each coroutine logs its start and end, so the shared log shows the order of turns. The
 * cases destroy a waiter, then the mutex itself, while coroutines still wait.
 */
#include "base/async_mutex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

Task<void> holdFor(Loop& loop, AsyncMutex& mutex, std::string name, Millis ms, std::vector<std::string>& log) {
  Task<AsyncMutex::Guard> waiting = mutex.lock();
  AsyncMutex::Guard turn = co_await std::move(waiting);
  log.push_back(name + "+");
  co_await sleepFor(loop, ms);
  log.push_back(name + "-");
}

TEST(AsyncMutex, TurnsGoInArrivalOrderAndAWaiterThatWentAwayHoldsNobodyUp) {
  ManualLoop loop;
  AsyncMutex mutex(loop);
  std::vector<std::string> log;
  spawn(holdFor(loop, mutex, "a", 10, log));
  std::optional<Task<void>> dropped = holdFor(loop, mutex, "gone", 10, log);
  dropped->start();
  spawn(holdFor(loop, mutex, "b", 10, log));
  loop.runUntilIdle();
  EXPECT_TRUE(mutex.isLocked());
  EXPECT_EQ(mutex.waitingCount(), 2u);

  // Only "gone" leaves the queue; "a" ends at 10 and "b" at 20, so advancing by 30 covers both.
  dropped.reset();  // its frame is destroyed while it waits
  loop.advance(30);
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-"}));
  EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, AWaiterOfAMutexThatIsGoneIsNeverResumed) {
  ManualLoop loop;
  std::vector<std::string> log;
  // Declared outside the block so that the waiting frame outlives the mutex.
  std::optional<Task<void>> waiter;
  {
    AsyncMutex mutex(loop);
    spawn(holdFor(loop, mutex, "a", 10, log));
    waiter = holdFor(loop, mutex, "late", 0, log);
    waiter->start();
    loop.runUntilIdle();
  }
  loop.advance(10);  // "a" ends and hands the turn on after the mutex is gone
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-"}));
}

}  // namespace
}  // namespace corvane
