/*
 * Runs tables of names and relative paths through the checks and expects each refusal to come with
 * a reason text.
 */
#include "app/storage/safe_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

TEST(SafePaths, NamesFromOutsideStayOneComponent) {
  using namespace std::string_literals;
  for (std::string ok : {"default", "pl_1700000000000", "Música ao vivo", "a.b", "..a", "song.mp3"}) {
    EXPECT_TRUE(safe_paths::isSafeName(ok)) << ok;
  }
  // The s suffix keeps the whole of "a\0b", three characters; a plain literal would end at the NUL
  // and arrive as "a".
  for (std::string bad : {""s, "."s, ".."s, "a/b"s, "/etc"s, "a\\b"s, "C:"s, "x:y"s, "a\0b"s, "../x"s}) {
    // Fresh for each name, so a reason left by an earlier refusal cannot satisfy the check.
    std::string reason;
    EXPECT_FALSE(safe_paths::isSafeName(bad, &reason)) << bad;
    EXPECT_FALSE(reason.empty());
  }
}

TEST(SafePaths, RelativePathsAreNormalisedAndKeptInsideTheirFolder) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  using namespace std::string_literals;
  // In "./media//x/../a.wav" the dot and the empty part drop out and ".." cancels x, leaving
  // "media/a.wav"; "a/.." stays inside but is refused, as no component remains.
  const std::vector<Case> cases = {
      {"media/a.wav", "media/a.wav"},
      {"media\\sub\\a.wav", "media/sub/a.wav"},
      {"./media//x/../a.wav", "media/a.wav"},
      {"a/b/../../c", "c"},
      {"..", std::nullopt},
      {"media/../../a.wav", std::nullopt},
      {"a/..", std::nullopt},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\a", std::nullopt},
      {"C:\\Users\\a.wav", std::nullopt},
      {"c:a.wav", std::nullopt},
      {"media/a\0.wav"s, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(safe_paths::normaliseRelativePath(c.input, &reason), c.expected) << c.input;
    if (!c.expected) {
      EXPECT_FALSE(reason.empty()) << c.input;
    }
  }
  EXPECT_EQ(safe_paths::resolveInside("/data/CorvaneData/Playlists/p1", "media/../a.wav"),
            "/data/CorvaneData/Playlists/p1/a.wav");
  // The folder's trailing slash must not be doubled in the joined path.
  EXPECT_EQ(safe_paths::resolveInside("/data/p1/", "media/a.wav"), "/data/p1/media/a.wav");
  EXPECT_EQ(safe_paths::resolveInside("/data/p1", "../p2/a.wav"), std::nullopt);
}
