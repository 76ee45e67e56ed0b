// setValues: a batch of changes persisted with one write of the file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/prefs/json_preference_store.h"
#include "platform/prefs/memory_preference_store.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

TEST(PreferenceBatch, AppliesInOrderWithOneWriteAndOneNoticePerChangedKey) {
  MemoryPreferenceStore store;
  store.setText("old", "x");
  store.setInt("same", 1);
  // The two writes of the setup are left out of the count, and the listener is added after them.
  const int before = store.writeCount();
  std::vector<std::string> heard;
  Subscription sub = store.addChangeListener([&](const std::string& key) { heard.push_back(key); });

  // "a" is set twice and ends as false with a single notice, a nullopt removes "old", and "same"
  // already holds 1 and stays silent. The notices follow the order in which the keys first appear.
  EXPECT_TRUE(store.setValues({{"a", PreferenceValue(true)},
                               {"old", std::nullopt},
                               {"same", PreferenceValue(std::int64_t{1})},
                               {"a", PreferenceValue(false)},
                               {"r", PreferenceValue(0.5)}}));

  EXPECT_EQ(store.writeCount() - before, 1);
  EXPECT_EQ(store.getBool("a"), false);
  EXPECT_FALSE(store.containsKey("old"));
  EXPECT_EQ(store.getReal("r"), 0.5);
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "old", "r"}));
}

TEST(PreferenceBatch, ANonFiniteRealRefusesTheWholeBatch) {
  MemoryPreferenceStore store;
  EXPECT_FALSE(store.setValues(
      {{"a", PreferenceValue(true)}, {"r", PreferenceValue(std::numeric_limits<double>::quiet_NaN())}}));
  // "a" stands before the bad value and is still missing, so the batch is checked before anything
  // is applied.
  EXPECT_FALSE(store.containsKey("a"));
  EXPECT_NE(store.lastError().find("finite"), std::string::npos);
}

TEST(PreferenceBatch, AFailedWriteKeepsTheValuesForTheNextOne) {
  MemoryPreferenceStore store;
  store.failWrites(true);
  EXPECT_FALSE(store.setValues({{"a", PreferenceValue(std::string("x"))}}));
  EXPECT_EQ(store.getText("a"), "x");
  store.failWrites(false);
  // An empty batch still writes, and so carries the value left in memory by the failed attempt.
  // Without that write, the reload below would lose "a".
  EXPECT_TRUE(store.setValues({}));
  EXPECT_TRUE(store.reload());
  EXPECT_EQ(store.getText("a"), "x");
}

TEST(PreferenceBatch, TheFileStoreKeepsTheBatchOnDisk) {
  std::string pattern = (fs::temp_directory_path() / "corvane-prefs-batch-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // Taken after mkdtemp has put the real name into the pattern.
  const fs::path dir = pattern;
  const std::string file = (dir / "preferences.json").string();
  {
    JsonPreferenceStore store(file);
    ASSERT_TRUE(store.setValues({{"b", PreferenceValue(1.0)}, {"a", PreferenceValue(std::int64_t{2})}}));
  }
  // A new store has only the file to read from, so both values and their kinds must have been
  // saved.
  JsonPreferenceStore reopened(file);
  EXPECT_EQ(reopened.getReal("b"), 1.0);
  EXPECT_EQ(reopened.getInt("a"), 2);
  fs::remove_all(dir);
}

}  // namespace
