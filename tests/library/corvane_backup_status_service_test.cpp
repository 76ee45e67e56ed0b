/*
 * Runs markChanged calls against an in-memory preference store and a hand-pumped loop, then checks
 * what lands in the store and in the published status. Calls are started first and the loop pumped
 * afterwards, so a test can look at the queue while one call holds the turn and others wait. The
 * snapshot tests need no loop: they put raw values in a store and check what readSnapshot makes of
 * them. The last test goes through the shared instance, which depends on the main loop and process
 * store being set beforehand.
 */
#include "app/library/corvane_backup_status_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/async.h"
#include "base/main_loop.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

using namespace corvane;
using namespace std::chrono;
using S = CorvaneBackupStatusService;

namespace {

// How one spawned markChanged ended.
struct Outcome {
  bool done = false;
  // Stays empty when the call succeeded.
  std::string error;
};

// The outcome is taken by value so the coroutine shares ownership of it. The service is only
// referenced and must outlive the task. done is set after a CorvaneBackupStatusError as well as
// after success, so finish can wait for failing calls too.
Task<void> markInto(CorvaneBackupStatusService& service, std::shared_ptr<Outcome> outcome) {
  try {
    co_await service.markChanged();
  } catch (const CorvaneBackupStatusError& e) {
    outcome->error = e.what();
  }
  outcome->done = true;
}

// GoogleTest builds a new fixture for each test, so no counter, status or queue carries over.
class BackupStatus : public ::testing::Test {
 protected:
  std::shared_ptr<Outcome> start() {
    auto outcome = std::make_shared<Outcome>();
    spawn(markInto(service, outcome));
    return outcome;
  }
  // Pumps the loop until every given call has ended; the store work runs on real threads.
  void finish(std::initializer_list<std::shared_ptr<Outcome>> outcomes) {
    auto allDone = [&] {
      for (const auto& o : outcomes) {
        if (!o->done) return false;
      }
      return true;
    };
    loop.runUntilIdle();
    while (!allDone()) ASSERT_TRUE(loop.waitForExternal());
    // Runs whatever the last completions left queued, so the expectations that follow see an idle
    // loop.
    loop.runUntilIdle();
  }

  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  // Declared last because it is built from the loop and the store, and so that it is destroyed
  // before them.
  CorvaneBackupStatusService service{loop, store};
};

}  // namespace

TEST_F(BackupStatus, CallsStartedTogetherRunOneAtATimeAndLoseNoIncrement) {
  ASSERT_TRUE(store->setInt(S::kLocalRevisionKey, 5));
  auto a = start();
  auto b = start();
  auto c = start();
  EXPECT_TRUE(service.isRunning());
  // The first call has the turn, which leaves b and c waiting. Run in sequence, the three take the
  // counter from 5 to 8; overlapping reads of 5 would lose increments.
  EXPECT_EQ(service.waitingCount(), 2u);
  finish({a, b, c});
  EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 8);
  EXPECT_FALSE(service.isRunning());
  EXPECT_EQ(a->error + b->error + c->error, "");

  // A call made after the queue has drained must still get a turn: 8 becomes 9.
  auto d = start();
  finish({d});
  EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 9);
}

TEST_F(BackupStatus, WithoutAnAccountOnlyTheCounterIsWritten) {
  auto a = start();
  finish({a});
  // Comparing the whole key list shows that neither a state nor a message was stored. The missing
  // counter counts as 0, so the first call stores 1.
  EXPECT_EQ(store->keys(), std::vector<std::string>{S::kLocalRevisionKey});
  EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 1);
  EXPECT_EQ(service.status().state(), CorvaneBackupStatusSnapshot{});
  EXPECT_EQ(service.status().state().state, CorvaneBackupState::notConnected);
}

TEST_F(BackupStatus, WithAnAccountTheBackupBecomesPendingAndIsPublished) {
  ASSERT_TRUE(store->setText(S::kAccountEmailKey, "stage@example.org"));
  ASSERT_TRUE(store->setText(S::kStateKey, "protected"));
  std::vector<CorvaneBackupState> published;
  auto sub = service.status().listen([&](const CorvaneBackupStatusSnapshot& s) { published.push_back(s.state); });
  auto a = start();
  finish({a});
  EXPECT_EQ(store->getText(S::kStateKey), "pendingChanges");
  EXPECT_EQ(store->getText(S::kMessageKey), "Alterações pendentes");
  // A single entry means that listening does not replay the current status and that one call
  // publishes once.
  EXPECT_EQ(published, std::vector<CorvaneBackupState>{CorvaneBackupState::pendingChanges});
  EXPECT_EQ(service.status().state().accountEmail, "stage@example.org");
}

TEST_F(BackupStatus, AStoreFailureReachesTheCallerAndReleasesTheTurn) {
  store->failWrites(true);
  auto failing = start();
  finish({failing});
  EXPECT_EQ(failing->error, "simulated write failure");
  EXPECT_FALSE(service.isRunning());
  EXPECT_EQ(service.status().state(), CorvaneBackupStatusSnapshot{});

  store->failWrites(false);
  auto next = start();
  finish({next});
  EXPECT_EQ(next->error, "");
  // The failed call used up 1, so the next one stores 2.
  EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 2);  // the counter never goes back
}

TEST_F(BackupStatus, AWaitingCallThatIsDroppedDoesNotHoldUpTheOthers) {
  auto first = start();
  {
    auto dropped = std::make_shared<Outcome>();
    // Held in a local instead of being spawned, so leaving the scope destroys the coroutine while
    // it is still queued.
    Task<void> task = markInto(service, dropped);
    task.start();
    EXPECT_EQ(service.waitingCount(), 1u);
  }  // destroyed while it waits
  auto third = start();
  finish({first, third});
  // Only first and third count; the dropped call adds nothing.
  EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 2);
  EXPECT_FALSE(service.isRunning());
}

TEST(BackupSnapshot, StateFollowsTheStoredNameElseWhetherAnAccountIsRecorded) {
  struct Case {
    std::optional<std::string> state;
    bool account;
    CorvaneBackupState expected;
  };
  // A known name wins even when it disagrees with the account. A missing or unknown name falls
  // back to the account, and matching is case-sensitive: "PendingChanges" is unknown and gives
  // noBackup.
  const Case cases[] = {
      {std::nullopt, false, CorvaneBackupState::notConnected},
      {std::nullopt, true, CorvaneBackupState::noBackup},
      {"bogus", false, CorvaneBackupState::notConnected},
      {"bogus", true, CorvaneBackupState::noBackup},
      {"PendingChanges", true, CorvaneBackupState::noBackup},
      {"protected", false, CorvaneBackupState::protected_},
      {"integrityError", true, CorvaneBackupState::integrityError},
      {"notConnected", true, CorvaneBackupState::notConnected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state.value_or("(none)") + (c.account ? " with account" : ""));
    MemoryPreferenceStore store;
    if (c.state) {
      ASSERT_TRUE(store.setText(S::kStateKey, *c.state));
    }
    if (c.account) {
      ASSERT_TRUE(store.setText(S::kAccountEmailKey, "a@b.c"));
    }
    EXPECT_EQ(S::readSnapshot(store).state, c.expected);
  }
  MemoryPreferenceStore wrongKind;
  // A number under the state key is treated like a missing name, and without an account that gives
  // notConnected.
  ASSERT_TRUE(wrongKind.setInt(S::kStateKey, 2));
  EXPECT_EQ(S::readSnapshot(wrongKind).state, CorvaneBackupState::notConnected);
}

TEST(BackupSnapshot, StateNamesRoundTripInTheirOrder) {
  // Relies on the enumerators being contiguous from 0 with integrityError last; one added after it
  // would not be checked.
  for (int i = 0; i <= static_cast<int>(CorvaneBackupState::integrityError); ++i) {
    const auto state = static_cast<CorvaneBackupState>(i);
    EXPECT_EQ(corvaneBackupStateFromName(corvaneBackupStateName(state)), state);
  }
  EXPECT_STREQ(corvaneBackupStateName(CorvaneBackupState::protected_), "protected");
  // The underscore exists only in the enumerator, since protected is a C++ keyword; the stored
  // name has none.
  EXPECT_EQ(corvaneBackupStateFromName("protected_"), std::nullopt);
}

TEST(BackupSnapshot, LastValidTimeReadsIsoTextsAndNothingElse) {
  const auto noon = sys_days{year{2024} / 5 / 1} + hours{12};
  struct Case {
    const char* text;
    std::optional<sys_time<milliseconds>> expected;
  };
  // Offsets are converted to UTC: 14:30 at +02:30 and 07:00 at -0500 are both 12:00. Digits past
  // milliseconds are cut, so .123456 gives 123. Impossible dates, hour 24, trailing text and
  // unpadded fields give no value.
  const Case cases[] = {
      {"2024-05-01T12:00:00Z", noon},
      {"2024-05-01T12:00:00.250Z", noon + milliseconds{250}},
      {"2024-05-01T12:00:00.123456Z", noon + milliseconds{123}},
      {"2024-05-01T14:30:00+02:30", noon},
      {"2024-05-01T07:00-0500", noon},
      {"20240501T120000Z", noon},
      {"2024-05-01 12:00:00z", noon},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T12:00:00Zjunk", std::nullopt},
      {"2024-5-1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryPreferenceStore store;
    ASSERT_TRUE(store.setText(S::kLastValidAtKey, c.text));
    EXPECT_EQ(S::readSnapshot(store).lastValidAt, c.expected);
  }
  // Without a zone the text is local time: it still reads as a date.
  MemoryPreferenceStore local;
  ASSERT_TRUE(local.setText(S::kLastValidAtKey, "2024-05-01T12:00:00"));
  // Only presence is checked, because the instant depends on the time zone of the machine running
  // the test.
  EXPECT_TRUE(S::readSnapshot(local).lastValidAt.has_value());
}

TEST(BackupSnapshot, DigestAndAccountAreCarriedAsTexts) {
  MemoryPreferenceStore store;
  ASSERT_TRUE(store.setText(S::kSha256Key, "ab12"));
  ASSERT_TRUE(store.setText(S::kAccountEmailKey, "x@y.z"));
  const auto snapshot = S::readSnapshot(store);
  EXPECT_EQ(snapshot.sha256, "ab12");
  EXPECT_EQ(snapshot.accountEmail, "x@y.z");
  // No state name is stored here, so the account alone yields noBackup.
  EXPECT_EQ(snapshot.state, CorvaneBackupState::noBackup);
}

TEST(BackupStatusInstance, UsesTheMainLoopAndTheProcessStoreOfTheMoment) {
  // The second round has a new loop and an empty store; its counter reaching 1 again shows that
  // nothing is kept from the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ManualLoop loop;
    setMainLoop(&loop);
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstance(store);
    auto outcome = std::make_shared<Outcome>();
    spawn(markInto(S::instance(), outcome));
    while (!outcome->done) ASSERT_TRUE(loop.waitForExternal());
    loop.runUntilIdle();
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(store->getInt(S::kLocalRevisionKey), 1);
    // The loop is local to the round, so the global pointer is cleared before the loop is
    // destroyed.
    setMainLoop(nullptr);
  }
}
