/*
 * Exercises the file-backed and the keychain-backed secret stores through their coroutine
 * interface. Store calls return a Task; finish spawns it, and waitFor pumps the Qt event loop
 * until the result is there, so the tests read like synchronous code. That needs the
 * QCoreApplication the suite creates once, while the temporary folder is new for each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>

#include "base/async.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// The condition is read once more on return, so work that completes in the last round of events
// still counts even if the time is up.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

template <typename T>
T finish(Task<T> task) {
  std::optional<T> out;
  // The task and the result slot are parameters, not captures: a coroutine keeps its parameters in
  // its own frame, whereas captures would die with this temporary lambda.
  spawn([](Task<T> t, std::optional<T>& o) -> Task<void> { o.emplace(co_await std::move(t)); }(std::move(task), out));
  EXPECT_TRUE(waitFor([&] { return out.has_value(); }));
  return out ? std::move(*out) : T{};
}

struct SecretStores : ::testing::Test {
  static void SetUpTestSuite() {
    // QCoreApplication refers to argc and argv for as long as it lives, hence the statics.
    static int argc = 1;
    static char name[] = "secret_store";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  testing::TempFolder folder;
};

TEST_F(SecretStores, TheFileIsPrivateAndAnUnreadableOneIsNeverReplaced) {
  FileSecretStore store(folder.path().string() + "/cfg/secrets.json");
  EXPECT_EQ(finish(store.read("k")).outcome, SecretReadResult::Outcome::missing);
  EXPECT_TRUE(finish(store.write("k", "v1")).ok);
  EXPECT_TRUE(finish(store.write("other", "v2")).ok);
  struct stat st {};
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto read = finish(store.read("k"));
  EXPECT_EQ(read.outcome, SecretReadResult::Outcome::found);
  EXPECT_EQ(read.value, "v1");
  EXPECT_TRUE(finish(store.remove("k")).ok);
  EXPECT_EQ(finish(store.read("k")).outcome, SecretReadResult::Outcome::missing);

  FILE* f = std::fopen(store.path().c_str(), "w");
  std::fputs("{broken", f);
  std::fclose(f);
  // Damaged text reads as `failed`, not `missing`, so it cannot pass for an empty store that a
  // write may start afresh.
  EXPECT_EQ(finish(store.read("other")).outcome, SecretReadResult::Outcome::failed);
  EXPECT_FALSE(finish(store.write("k", "v3")).ok);
}

// The test session runs a throwaway keyring; without one the store falls back and says so.
TEST_F(SecretStores, TheKeychainKeepsSecretsOrFallsBackOnce) {
  auto fallback = std::make_shared<FileSecretStore>(folder.path().string() + "/secrets.json");
  std::vector<std::string> log;
  KeychainSecretStore store("corvane-test-" + std::to_string(::getpid()), fallback,
                            [&](const std::string& line) { log.push_back(line); });
  auto written = finish(store.write("corvane_remote_team", "[]"));
  ASSERT_TRUE(written.ok) << written.error;
  auto read = finish(store.read("corvane_remote_team"));
  EXPECT_EQ(read.outcome, SecretReadResult::Outcome::found);
  EXPECT_EQ(read.value, "[]");
  EXPECT_TRUE(finish(store.remove("corvane_remote_team")).ok);
  EXPECT_EQ(finish(store.read("corvane_remote_team")).outcome, SecretReadResult::Outcome::missing);
  // Four operations ran, yet one line at most is logged: the fallback is reported once, not per
  // call.
  EXPECT_LE(log.size(), 1u);
  if (store.usingFallback()) {
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find("[]"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane
