/*
 * Checks coroutine tasks, their combinators and background work. Most tests put the awaiting code
 * in a named lambda, start it with spawn or start, and drive it by advancing a ManualLoop, so
 * delays pass in virtual time. Background tests use a real worker thread and wait for its result
 * to come back to the loop. The lambdas are named because a coroutine reads captures through the
 * closure object, which must outlive every suspension.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/alive_token.h"
#include "base/async.h"
#include "base/background.h"
#include "tests/support/manual_loop.h"

using namespace corvane;

namespace {

Task<int> delayedValue(Loop& loop, Millis ms, int value) {
  co_await sleepFor(loop, ms);
  co_return value;
}

Task<int> failingAfter(Loop& loop, Millis ms) {
  co_await sleepFor(loop, ms);
  throw std::runtime_error("boom");
}

struct ErrorCapture {
  std::vector<std::string> errors;
  ErrorCapture() {
    // The handler holds a pointer to this object, so the destructor has to replace it before the
    // object goes away.
    setTaskErrorHandler([this](std::exception_ptr e) { errors.push_back(describeException(e)); });
  }
  ~ErrorCapture() { setTaskErrorHandler({}); }
};

}  // namespace

TEST(Task, AwaitChainsValuesAndExceptionsInVirtualTime) {
  ManualLoop loop;
  std::vector<std::string> log;
  auto body1 = [&]() -> Task<void> {
    const int a = co_await delayedValue(loop, 100, 1);
    log.push_back("a=" + std::to_string(a) + "@" + std::to_string(loop.now()));
    try {
      co_await failingAfter(loop, 50);
    } catch (const std::runtime_error& e) {
      log.push_back(std::string("caught ") + e.what() + "@" + std::to_string(loop.now()));
    }
  };
  spawn(body1());
  loop.advance(99);
  EXPECT_TRUE(log.empty());
  // The clock goes on to 199, but the log shows each resumption at its timer's own time: 100 for
  // the value, then 100 + 50 for the failure.
  loop.advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"a=1@100", "caught boom@150"}));
}

TEST(Task, SpawnedExceptionGoesToTheHandlerNotTheLoop) {
  ManualLoop loop;
  ErrorCapture capture;
  auto body2 = [&]() -> Task<void> {
    co_await sleepFor(loop, 10);
    throw std::logic_error("escaped");
  };
  spawn(body2());
  // An unnamed lambda is fine here, as it captures nothing and throws before suspending. The
  // unreachable co_return is what makes it a coroutine.
  spawn([]() -> Task<void> { throw std::runtime_error("at once"); co_return; }());
  loop.advance(10);
  EXPECT_EQ(capture.errors, (std::vector<std::string>{"at once", "escaped"}));
}

TEST(Task, TimeoutFiresAndTheLateResultIsDropped) {
  ManualLoop loop;
  ErrorCapture capture;
  // The outer optional tells whether the wait has ended, the inner one whether a value came in
  // time; a time-out is therefore an engaged outer with an empty inner.
  std::optional<std::optional<int>> got;
  auto body3 = [&]() -> Task<void> { got = co_await withTimeout(loop, 8000, delayedValue(loop, 20000, 7)); };
  spawn(body3());
  loop.advance(8000);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  // The task goes on and finishes later; nothing resumes the waiter twice, nothing is reported.
  loop.advance(20000);
  EXPECT_FALSE(got->has_value());
  EXPECT_TRUE(capture.errors.empty());
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(Task, TimeoutPassesResultsAndErrorsThatArriveInTime) {
  ManualLoop loop;
  std::optional<int> value;
  bool voidDone = false;
  std::string error;
  auto body4 = [&]() -> Task<void> {
    value = co_await withTimeout(loop, 500, delayedValue(loop, 100, 3));
    // A void task has no value to wrap, so the result is a bool that is true when the task
    // finished in time. This one completes without suspending at all.
    voidDone = co_await withTimeout(loop, 500, []() -> Task<void> { co_return; }());
    try {
      co_await withTimeout(loop, 500, failingAfter(loop, 10));
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  spawn(body4());
  loop.advance(1000);
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(voidDone);
  EXPECT_EQ(error, "boom");
  EXPECT_EQ(loop.pendingTimers(), 0u) << "the time-out timer is cancelled when the task wins";
}

TEST(Task, WhenAllWaitsForEveryTaskAndKeepsOrder) {
  ManualLoop loop;
  std::vector<int> got;
  Millis doneAt = -1;
  auto body5 = [&]() -> Task<void> {
    std::vector<Task<int>> tasks;
    tasks.push_back(delayedValue(loop, 300, 1));
    tasks.push_back(delayedValue(loop, 100, 2));
    tasks.push_back(delayedValue(loop, 200, 3));
    // The tasks finish in the order 2, 3, 1, yet the results follow their positions in the vector.
    // The total is 300 ms, not 600, because the waits overlap.
    got = co_await whenAll(std::move(tasks));
    std::vector<Task<void>> none;
    // An empty list has no task whose end could resume the waiter, so it must complete by itself;
    // otherwise doneAt would stay -1.
    co_await whenAll(std::move(none));
    doneAt = loop.now();
  };
  spawn(body5());
  loop.advance(1000);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(doneAt, 300);
}

TEST(Task, WhenAllRethrowsOnlyAfterEveryTaskEnded) {
  ManualLoop loop;
  Millis caughtAt = -1;
  auto body6 = [&]() -> Task<void> {
    std::vector<Task<int>> tasks;
    tasks.push_back(failingAfter(loop, 10));
    tasks.push_back(delayedValue(loop, 400, 2));
    try {
      co_await whenAll(std::move(tasks));
    } catch (const std::exception&) {
      caughtAt = loop.now();
    }
  };
  spawn(body6());
  loop.advance(1000);
  // The failure happens at 10 but is held back until the other task ends at 400, so no task is
  // still running when the caller sees the exception.
  EXPECT_EQ(caughtAt, 400);
}

TEST(Task, DestroyingAWaitingTaskCancelsItsTimer) {
  ManualLoop loop;
  bool resumed = false;
  {
    auto body7 = [&]() -> Task<void> {
      co_await sleepFor(loop, 100);
      resumed = true;
    };
    auto task = body7();
    // Calling body7 only creates the task. Starting it runs the body up to the sleep, which
    // registers the one pending timer; the task still owns the frame, so leaving the block
    // destroys both.
    task.start();
    EXPECT_EQ(loop.pendingTimers(), 1u);
  }
  EXPECT_EQ(loop.pendingTimers(), 0u);
  loop.advance(200);
  EXPECT_FALSE(resumed);
}

TEST(Background, ResultResumesOnTheLoopThread) {
  ManualLoop loop;
  const auto loopThread = std::this_thread::get_id();
  std::thread::id workerThread, resumedThread;
  int result = 0;
  auto body8 = [&]() -> Task<void> {
    result = co_await runInBackground(loop, [&] {
      workerThread = std::this_thread::get_id();
      return 6 * 7;
    });
    resumedThread = std::this_thread::get_id();
  };
  spawn(body8());
  // Blocks for the worker's result and runs the resumption on this thread, so the values below can
  // be read afterwards without a lock.
  ASSERT_TRUE(loop.waitForExternal());
  EXPECT_EQ(result, 42);
  EXPECT_NE(workerThread, loopThread);
  EXPECT_EQ(resumedThread, loopThread);
}

TEST(Background, ExceptionOfTheWorkReachesTheAwaiter) {
  ManualLoop loop;
  std::string error;
  auto body9 = [&]() -> Task<void> {
    try {
      co_await runInBackground(loop, []() -> int { throw std::runtime_error("disk gone"); });
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  spawn(body9());
  ASSERT_TRUE(loop.waitForExternal());
  EXPECT_EQ(error, "disk gone");
}

TEST(Background, ResultArrivingAfterTheOwnerDiedIsDropped) {
  ManualLoop loop;
  // Holds the work back until the owner is gone, which makes the order of events certain instead
  // of a race.
  std::atomic<bool> release{false};
  bool applied = false;
  bool checkedToken = false;
  auto owner = std::make_unique<AliveFlag>();
  // The token is a copy kept in the closure, so it can still be asked after the flag it came from
  // has been destroyed.
  auto body10 = [&, token = owner->token()]() -> Task<void> {
    const int v = co_await runInBackground(loop, [&] {
      while (!release.load()) std::this_thread::yield();
      return 1;
    });
    checkedToken = true;
    // The coroutine is resumed even though its owner died, so the check has to come after the
    // await and before anything of the owner's is touched.
    if (!token.alive()) co_return;
    applied = v == 1;
  };
  spawn(body10());
  owner.reset();  // the screen closes while the work runs
  release = true;
  ASSERT_TRUE(loop.waitForExternal());
  EXPECT_TRUE(checkedToken);
  EXPECT_FALSE(applied);
}

TEST(Background, WaitingFrameDestroyedBeforeTheResultIsNeverResumed) {
  ManualLoop loop;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  bool resumed = false;
  {
    auto body11 = [&]() -> Task<void> {
      co_await runInBackground(loop, [&] {
        while (!release.load()) std::this_thread::yield();
        finished = true;
        return 0;
      });
      resumed = true;
    };
    auto waiting = body11();
    waiting.start();
  }  // the owner drops the task while the work still runs
  release = true;
  // The result still arrives at the loop although no frame waits for it. Waiting here also keeps
  // the locals alive while the worker uses them.
  ASSERT_TRUE(loop.waitForExternal());
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(resumed);
}

TEST(AliveToken, DiesWithItsFlagOrOnKill) {
  // A token that was never tied to a flag counts as dead.
  AliveToken token;
  EXPECT_FALSE(token.alive());
  AliveFlag flag;
  token = flag.token();
  EXPECT_TRUE(token.alive());
  flag.kill();
  EXPECT_FALSE(token.alive());
}

namespace {

// Counts its lives, so a value destroyed twice (or never) shows.
struct Tracked {
  static inline int alive = 0;
  static inline int destroyedTwice = 0;
  bool live = true;
  int value = 0;
  explicit Tracked(int v) : value(v) { ++alive; }
  Tracked(const Tracked& other) : value(other.value) { ++alive; }
  // Copies and moves each begin a new life, since a moved-from object is still destroyed later.
  // The count returns to 0 only if constructions and destructions match.
  Tracked(Tracked&& other) noexcept : value(other.value) { ++alive; }
  ~Tracked() {
    if (!live) ++destroyedTwice;
    live = false;
    --alive;
  }
};

// The values and the function are taken by value, so the coroutine frame owns them across the
// sleep; the loop is a reference and has to outlive the task.
Task<int> sumLater(Loop& loop, std::vector<Tracked> values, std::function<int(int)> scale) {
  co_await sleepFor(loop, 5);
  int sum = 0;
  for (const Tracked& t : values) sum += t.value;
  co_return scale(sum);
}

// The house rule for g++ 12: an awaited task and every argument of the awaited call are named
// locals before the co_await (a braced list or a capturing lambda inside the co_await
// expression is destroyed twice there). Written the safe way, every value lives exactly once.
Task<int> awaitTheSafeWay(Loop& loop, int factor) {
  std::vector<Tracked> values{Tracked(1), Tracked(2), Tracked(3)};
  std::function<int(int)> scale = [factor](int sum) { return sum * factor; };
  Task<int> summing = sumLater(loop, std::move(values), std::move(scale));
  const int result = co_await std::move(summing);
  co_return result;
}

}  // namespace

TEST(Task, ArgumentsOfAnAwaitedCallNamedFirstLiveExactlyOnce) {
  ManualLoop loop;
  {
    Task<int> task = awaitTheSafeWay(loop, 10);
    int result = 0;
    bool done = false;
    auto collect = [&](Task<int> t) -> Task<void> {
      result = co_await std::move(t);
      done = true;
    };
    Task<void> collecting = collect(std::move(task));
    collecting.start();
    loop.advance(5);
    EXPECT_TRUE(done);
    // 1 + 2 + 3 is 6, scaled by 10.
    EXPECT_EQ(result, 60);
  }
  // Checked after the block, once the tasks and the arguments held in their frames have been
  // destroyed.
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(Tracked::destroyedTwice, 0);
}
