/*
 * Checks that preferences keep their value and kind through a JSON file, and what the store does
 * when that file is damaged, unwritable or changed by another store. The file tests share a
 * fixture with a folder of their own, and most write through one store and then build a second on
 * the same path, so that its answers come from disk. Loading happens in the constructor, so stderr
 * is captured around it to see the warnings. The last tests cover the in-memory store, the choice
 * of the default path from the environment, and the replaceable shared instance.
 */
#include "platform/prefs/json_preference_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/prefs/memory_preference_store.h"

using namespace corvane;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Gives each test a new folder. The "config" folder inside it is not created here, so the store's
// first save has to make it.
class PreferenceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvane-prefs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and _dir can be
    // taken from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    _dir = tmpl;
    _path = (_dir / "config" / "preferences.json").string();
  }
  void TearDown() override { fs::remove_all(_dir); }

  void writeRaw(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path _dir;
  std::string _path;
};

// One value of each kind, and the getter that must be the only one answering.
struct KindCase {
  const char* key;
  PreferenceValue value;
};

// The values are chosen where kinds are easily mixed up: 0 beside false, 1.0 beside a whole
// number, empty text and an empty list beside an absent key. The big number is -(2^53 + 1), which
// a double cannot hold, so a detour through one would change its last digit.
std::vector<KindCase> everyKind() {
  return {
      {"flag", PreferenceValue(true)},
      {"flagOff", PreferenceValue(false)},
      {"count", PreferenceValue(std::int64_t{7})},
      {"zero", PreferenceValue(std::int64_t{0})},
      {"big", PreferenceValue(std::int64_t{-9'007'199'254'740'993})},
      {"whole", PreferenceValue(1.0)},
      {"fraction", PreferenceValue(0.25)},
      {"empty", PreferenceValue(std::string())},
      {"text", PreferenceValue(std::string("Alterações \"pendentes\"\n"))},
      {"noItems", PreferenceValue(std::vector<std::string>{})},
      {"items", PreferenceValue(std::vector<std::string>{"a", "", "b"})},
  };
}

// What each typed getter answers, as (kind it answered for, or nothing).
std::vector<std::optional<PreferenceKind>> typedAnswers(const PreferenceStore& store, const std::string& key) {
  // The getters return optionals, so a stored false, 0 or empty text still counts as an answer.
  // The order of the entries must follow the numeric order of PreferenceKind, because the reload
  // test uses the kind as an index into this list.
  return {
      store.getBool(key) ? std::optional(PreferenceKind::Bool) : std::nullopt,
      store.getInt(key) ? std::optional(PreferenceKind::Int) : std::nullopt,
      store.getReal(key) ? std::optional(PreferenceKind::Real) : std::nullopt,
      store.getText(key) ? std::optional(PreferenceKind::Text) : std::nullopt,
      store.getTextList(key) ? std::optional(PreferenceKind::TextList) : std::nullopt,
  };
}

}  // namespace

TEST_F(PreferenceFile, EveryKindSurvivesAReloadAndOnlyItsOwnGetterAnswers) {
  {
    JsonPreferenceStore store(_path);
    for (const auto& c : everyKind()) ASSERT_TRUE(store.setValue(c.key, c.value)) << c.key;
  }
  const std::string raw = readRaw(_path);
  // The decimal point in the file is what tells a real 1.0 from the integer 1 on the next load.
  EXPECT_THAT(raw, HasSubstr("\"whole\": 1.0"));
  EXPECT_THAT(raw, HasSubstr("\"count\": 7"));
  EXPECT_THAT(raw, HasSubstr("\"noItems\": []"));

  JsonPreferenceStore reloaded(_path);
  EXPECT_TRUE(reloaded.lastError().empty());
  std::vector<std::string> expectedKeys;
  for (const auto& c : everyKind()) expectedKeys.push_back(c.key);
  // keys() answers in sorted order, while everyKind() is not sorted.
  std::sort(expectedKeys.begin(), expectedKeys.end());
  EXPECT_EQ(reloaded.keys(), expectedKeys);

  for (const auto& c : everyKind()) {
    SCOPED_TRACE(c.key);
    const auto kind = preferenceKindOf(c.value);
    EXPECT_EQ(reloaded.value(c.key), c.value);
    EXPECT_EQ(reloaded.kindOf(c.key), kind);
    std::vector<std::optional<PreferenceKind>> expected(5, std::nullopt);
    // Only the slot of the value's own kind is filled: for "count" the list is nothing, Int,
    // nothing, nothing, nothing.
    expected[static_cast<int>(kind)] = kind;
    EXPECT_EQ(typedAnswers(reloaded, c.key), expected);
  }
  EXPECT_EQ(reloaded.getReal("whole"), 1.0);
  EXPECT_EQ(reloaded.getInt("count"), 7);
  EXPECT_EQ(reloaded.getTextList("items"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(typedAnswers(reloaded, "missing"), std::vector<std::optional<PreferenceKind>>(5));
  EXPECT_FALSE(reloaded.containsKey("missing"));
}

TEST_F(PreferenceFile, ChangingAKindReplacesTheValueAndTheOldKindReadsAbsent) {
  JsonPreferenceStore store(_path);
  ASSERT_TRUE(store.setInt("masterVolume", 1));
  // 1 and 1.0 are equal as numbers but differ in kind, so this must count as a change and be
  // written.
  ASSERT_TRUE(store.setReal("masterVolume", 1.0));
  JsonPreferenceStore reloaded(_path);
  EXPECT_EQ(reloaded.getReal("masterVolume"), 1.0);
  EXPECT_EQ(reloaded.getInt("masterVolume"), std::nullopt);
}

TEST_F(PreferenceFile, ACorruptFileLoadsEmptyWithAWarningAndTheNextSaveRepairsIt) {
  // The text breaks off inside `true`, as a file cut short would.
  writeRaw(_path, "{\"settingFlashOnGo\": tru");
  ::testing::internal::CaptureStderr();
  JsonPreferenceStore store(_path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("unreadable"));
  EXPECT_THAT(err, HasSubstr("starting with no preferences"));
  EXPECT_TRUE(store.keys().empty());
  EXPECT_FALSE(store.lastError().empty());

  // The failed load does not block saving: this write replaces the broken text, and the next store
  // loads it without a warning.
  ASSERT_TRUE(store.setBool("settingFlashOnGo", true));
  ::testing::internal::CaptureStderr();
  JsonPreferenceStore repaired(_path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(repaired.getBool("settingFlashOnGo"), true);
  EXPECT_TRUE(repaired.reload());
}

TEST_F(PreferenceFile, ADamagedFileFallsBackToItsBackupCopy) {
  {
    JsonPreferenceStore store(_path);
    ASSERT_TRUE(store.setText("app_locale", "pt"));
    ASSERT_TRUE(store.setText("app_locale", "de"));  // leaves "pt" in the .bak
  }
  // The hex escape ends at the g, which is no hex digit. Text starting with a to f would become
  // part of the escape.
  writeRaw(_path, "\x01garbage");
  ::testing::internal::CaptureStderr();
  JsonPreferenceStore store(_path);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("using its backup copy"));
  EXPECT_EQ(store.getText("app_locale"), "pt");
}

TEST_F(PreferenceFile, ValuesOfUnknownKindAreDroppedAndAnUnchangedSaveRewritesTheFile) {
  // "huge" is 2^64 - 1, beyond the largest signed 64-bit integer. "mixed" is dropped as a whole
  // list, not just its number.
  writeRaw(_path, R"({"keep": 1, "nothing": null, "object": {"x": 1}, "mixed": [1, "x"],)"
                  R"( "name": "ok", "huge": 18446744073709551615, "list": ["x"]})");
  ::testing::internal::CaptureStderr();
  JsonPreferenceStore store(_path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char* dropped : {"nothing", "object", "mixed", "huge"}) EXPECT_THAT(err, HasSubstr(dropped));
  EXPECT_EQ(store.keys(), (std::vector<std::string>{"keep", "list", "name"}));

  // Setting a value it already holds still repairs the file.
  ASSERT_TRUE(store.setInt("keep", 1));
  EXPECT_THAT(readRaw(_path), ::testing::Not(HasSubstr("nothing")));
  ::testing::internal::CaptureStderr();
  JsonPreferenceStore reloaded(_path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reloaded.keys(), (std::vector<std::string>{"keep", "list", "name"}));
}

TEST_F(PreferenceFile, AFileThatIsNotAnObjectIsRefused) {
  // Apart from the empty text these are valid JSON, yet they get the same warning as broken syntax
  // because the top level is not an object.
  for (const char* text : {"[1, 2]", "\"text\"", "", "null"}) {
    SCOPED_TRACE(text);
    writeRaw(_path, text);
    ::testing::internal::CaptureStderr();
    JsonPreferenceStore store(_path);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("unreadable"));
    EXPECT_TRUE(store.keys().empty());
  }
}

TEST_F(PreferenceFile, AFailedWriteReportsItAndKeepsTheValueInMemory) {
  // A regular file in the place of the parent folder makes the save fail whatever the user's
  // permissions are, even for root.
  writeRaw((_dir / "blocker").string(), "a file where a folder should be");
  JsonPreferenceStore store((_dir / "blocker" / "preferences.json").string());
  EXPECT_FALSE(store.setInt("goKeyCode", 32));
  EXPECT_FALSE(store.lastError().empty());
  EXPECT_EQ(store.getInt("goKeyCode"), 32);
  // Retrying the same value tries the file again instead of trusting the earlier attempt.
  EXPECT_FALSE(store.setInt("goKeyCode", 32));
}

TEST_F(PreferenceFile, NonFiniteRealsAreRefused) {
  JsonPreferenceStore store(_path);
  EXPECT_FALSE(store.setReal("r", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(store.setReal("r", std::numeric_limits<double>::infinity()));
  // JSON has no form for these numbers. Unlike a value whose write failed, a refused one does not
  // even stay in memory.
  EXPECT_FALSE(store.containsKey("r"));
  EXPECT_THAT(store.lastError(), HasSubstr("finite"));
}

TEST_F(PreferenceFile, RemoveAndClearReachTheFileAndTellTheListeners) {
  JsonPreferenceStore store(_path);
  std::vector<std::string> heard;
  auto sub = store.addChangeListener([&](const std::string& key) { heard.push_back(key); });
  ASSERT_TRUE(store.setBool("a", true));
  ASSERT_TRUE(store.setBool("a", true));  // unchanged: no notice
  ASSERT_TRUE(store.setInt("b", 2));
  ASSERT_TRUE(store.setInt("c", 3));
  ASSERT_TRUE(store.remove("a"));
  ASSERT_TRUE(store.remove("a"));  // already gone: no notice
  // A second store on the same path reads the file itself, which shows that the removal was saved
  // and not only done in memory.
  EXPECT_EQ(JsonPreferenceStore(_path).keys(), (std::vector<std::string>{"b", "c"}));
  ASSERT_TRUE(store.clear());
  EXPECT_TRUE(JsonPreferenceStore(_path).keys().empty());
  // The first three notices are the sets, the fourth is the removal of "a", and the last two come
  // from clear(), one for each key still there.
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));

  sub.cancel();
  ASSERT_TRUE(store.setInt("d", 4));
  EXPECT_EQ(heard.size(), 6u);
}

TEST_F(PreferenceFile, ReloadPicksUpTheFileAndReportsWhatChanged) {
  JsonPreferenceStore store(_path);
  ASSERT_TRUE(store.setInt("same", 1));
  ASSERT_TRUE(store.setInt("changed", 1));
  ASSERT_TRUE(store.setInt("removed", 1));
  {
    // This store loads all three keys first, so its saves keep "same". The outer store goes on
    // holding the old values until it reloads.
    JsonPreferenceStore other(_path);
    ASSERT_TRUE(other.setInt("changed", 2));
    ASSERT_TRUE(other.remove("removed"));
    ASSERT_TRUE(other.setText("added", "x"));
  }
  std::vector<std::string> heard;
  auto sub = store.addChangeListener([&](const std::string& key) { heard.push_back(key); });
  EXPECT_TRUE(store.reload());
  // Sorting leaves the order of the notices open; what counts is one for each difference and none
  // for "same".
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"added", "changed", "removed"}));
  EXPECT_EQ(store.getInt("changed"), 2);
}

// Four threads write 20 keys each, 80 in all, and no key is shared: thread 2 stores 207 under
// "k2_7". Every save must also carry what the other threads have set, or keys would be missing
// after the reload.
TEST_F(PreferenceFile, WritersOnSeveralThreadsLoseNothing) {
  JsonPreferenceStore store(_path);
  constexpr int kThreads = 4, kEach = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (!store.setInt("k" + std::to_string(t) + "_" + std::to_string(i), t * 100 + i)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  JsonPreferenceStore reloaded(_path);
  ASSERT_EQ(reloaded.keys().size(), static_cast<std::size_t>(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(reloaded.getInt("k" + std::to_string(t) + "_" + std::to_string(i)), t * 100 + i);
  }
}

TEST(MemoryPreferenceStore, ReloadBringsBackOnlyWhatASuccessfulWriteCarried) {
  MemoryPreferenceStore store;
  ASSERT_TRUE(store.setInt("kept", 1));
  store.failWrites(true);
  // The value stays readable after the failed write, but reload() goes back to what the last
  // successful write held, which is only "kept".
  EXPECT_FALSE(store.setInt("lost", 2));
  EXPECT_EQ(store.getInt("lost"), 2);
  EXPECT_EQ(store.lastError(), "simulated write failure");
  store.failWrites(false);
  EXPECT_TRUE(store.reload());
  EXPECT_EQ(store.keys(), std::vector<std::string>{"kept"});
}

namespace {
// Sets or unsets environment variables for one scope, restoring them afterwards.
class EnvScope {
 public:
  void set(const char* name, const char* value) {
    // The old value must be noted before it is overwritten. A null value unsets the variable,
    // which differs from setting it to empty text.
    remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    for (auto& [name, old] : _old) {
      // No old value means the variable was not set before, so it is removed again.
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    for (auto& [n, v] : _old) {
      // Only the value from before the first change counts. A second entry would hold the test's
      // own value and, restored last, would win.
      if (n == name) return;
    }
    const char* v = std::getenv(name);
    // The text is copied because a later setenv may invalidate the pointer getenv returned.
    _old.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> _old;
};
}  // namespace

TEST(PreferenceStorePath, FollowsTheConfigOverrideThenTheXdgFolderThenHome) {
  struct Case {
    const char* configDir;
    const char* xdg;
    const char* expected;
  };
  // The third row shows that an empty override counts as unset, the fourth that a relative XDG
  // folder is passed over in favour of HOME.
  const Case cases[] = {
      {"/srv/corvane", "/xdg", "/srv/corvane/preferences.json"},
      {nullptr, "/xdg", "/xdg/corvane/preferences.json"},
      {"", "/xdg", "/xdg/corvane/preferences.json"},
      {nullptr, "relative/xdg", "/home/op/.config/corvane/preferences.json"},
      {nullptr, nullptr, "/home/op/.config/corvane/preferences.json"},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so one row's variables are put back before the next is set up.
    EnvScope env;
    env.set("HOME", "/home/op");
    env.set("CORVANE_CONFIG_DIR", c.configDir);
    env.set("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(PreferenceStore::defaultPath(), c.expected);
  }
}

TEST(PreferenceStoreInstance, AReplacedStoreStaysUsableThroughEarlierReferences) {
  auto first = std::make_shared<MemoryPreferenceStore>();
  PreferenceStore::setInstance(first);
  PreferenceStore& before = PreferenceStore::instance();
  EXPECT_EQ(&before, first.get());
  auto second = std::make_shared<MemoryPreferenceStore>();
  PreferenceStore::setInstance(second);
  // This gives up the test's own share of the first store, so `before` stays valid only if the
  // replaced store is still owned elsewhere.
  first.reset();
  EXPECT_EQ(&PreferenceStore::instance(), second.get());
  EXPECT_TRUE(before.setBool("still", true));  // the replaced store is alive
}
