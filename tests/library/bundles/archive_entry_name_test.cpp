#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/library/bundles/archive_entry_name.h"

namespace corvane::archive {
namespace {

struct NameCase {
  const char* name;
  const char* expected;  // nullptr: refused
};

class SafeEntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeEntryNameTest, AcceptsOnlyRelativeNamesInsideTheArchive) {
  const NameCase c = GetParam();
  std::optional<std::string> got = safeEntryName(c.name);
  if (c.expected) {
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.expected);
  } else {
    EXPECT_FALSE(got) << c.name << " gave " << got.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeEntryNameTest,
    ::testing::Values(NameCase{"playlist.json", "playlist.json"}, NameCase{"media/a b.mp3", "media/a b.mp3"},
                      NameCase{"media\\win.mp3", "media/win.mp3"}, NameCase{"vision/audio/ação.wav", "vision/audio/ação.wav"},
                      NameCase{"", nullptr}, NameCase{".", nullptr}, NameCase{"..", nullptr},
                      NameCase{"../evil", nullptr}, NameCase{"media/../../evil", nullptr}, NameCase{"media\\..\\x", nullptr},
                      NameCase{"/etc/passwd", nullptr}, NameCase{"\\evil", nullptr}, NameCase{"C:evil", nullptr},
                      NameCase{"C:\\evil", nullptr}, NameCase{"media//a", nullptr}, NameCase{"media/./a", nullptr},
                      NameCase{"media/", nullptr}, NameCase{"a\x01" "b", nullptr}, NameCase{"a\x7f", nullptr},
                      NameCase{"bad\xff.mp3", nullptr}));

TEST(SafeEntryName, RefusesAnEmbeddedNul) {
  const std::string name("media/a\0.mp3", 12);
  EXPECT_FALSE(safeEntryName(name));
}

TEST(EntryPathInside, JoinsOnlyNamesThatStayInside) {
  const std::filesystem::path dest = "/tmp/dest";
  EXPECT_EQ(entryPathInside(dest, "media/a.mp3"), std::filesystem::path("/tmp/dest/media/a.mp3"));
  EXPECT_EQ(entryPathInside("/tmp/dest/", "a"), std::filesystem::path("/tmp/dest/a"));
  // operator/ would give "/etc/passwd" here.
  EXPECT_FALSE(entryPathInside(dest, "/etc/passwd"));
  EXPECT_FALSE(entryPathInside(dest, "../dest2/a"));
  EXPECT_EQ(entryFileName("media\\x/y.mp3"), "y.mp3");
}

}  // namespace
}  // namespace corvane::archive
