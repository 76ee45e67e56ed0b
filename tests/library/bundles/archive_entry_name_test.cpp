/*
 * Checks the rules for names of archive entries on both sides. Reading is lenient: a name is
 * normalised and joined to the destination folder, and refused only if it would leave that folder
 * or is unreadable. Writing is strict: a file name is first made portable, and the finished entry
 * name is then checked. The tests are mostly tables of a name and its expected result, with a null
 * pointer or a separate list for refusals.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/library/bundles/archive_entry_name.h"

namespace corvane::archive {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* name;
  const char* expected;  // relative to the folder; nullptr: refused
};

class ResolveArchiveEntryTest : public ::testing::TestWithParam<NameCase> {};

// "\" is a separator, "." and "x/.." parts go; only what still leaves the folder, or is no
// readable name, is refused.
TEST_P(ResolveArchiveEntryTest, KeepsEveryNameThatStaysInsideTheFolder) {
  const NameCase c = GetParam();
  const fs::path folder = "/tmp/dest";
  // The result is the normalised path under the folder, so "a/../b.txt" has to come back as folder
  // / "b.txt" and not merely as some path that leads there.
  std::optional<fs::path> got = resolveArchiveEntry(folder, c.name);
  if (c.expected) {
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, folder / c.expected) << c.name;
  } else {
    EXPECT_FALSE(got) << c.name << " gave " << got.value_or("");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveArchiveEntryTest,
    ::testing::Values(NameCase{"playlist.json", "playlist.json"}, NameCase{"media/a b.mp3", "media/a b.mp3"},
                      NameCase{"media\\win.mp3", "media/win.mp3"}, NameCase{"vision/audio/ação.wav", "vision/audio/ação.wav"},
                      NameCase{"a/../b.txt", "b.txt"}, NameCase{"media//a", "media/a"}, NameCase{"media/./a", "media/a"},
                      NameCase{"media\\..\\x", "x"}, NameCase{"Ato 1: abertura.wav", "Ato 1: abertura.wav"},
                      NameCase{"..foo", "..foo"},
                      NameCase{"", nullptr}, NameCase{".", nullptr}, NameCase{"..", nullptr}, NameCase{"a/..", nullptr},
                      NameCase{"../evil", nullptr}, NameCase{"media/../../evil", nullptr}, NameCase{"a\\..\\..\\x", nullptr},
                      NameCase{"/etc/passwd", nullptr}, NameCase{"\\evil", nullptr}, NameCase{"a\x01" "b", nullptr},
                      NameCase{"a\x7f", nullptr}, NameCase{"bad\xff.mp3", nullptr}, NameCase{"C:/evil.txt", nullptr},
                      NameCase{"C:\\evil.txt", nullptr}, NameCase{"c:evil.txt", nullptr},
                      NameCase{"\\\\server\\share\\x.wav", nullptr}, NameCase{"media/C:x.wav", "media/C:x.wav"}));

// An entry of a folder of the archive: judged as a whole name, resolved after its prefix.
TEST(ResolveArchiveEntry, UnderAPrefixADriveIsOneOnlyAtTheStartOfTheWholeName) {
  const fs::path folder = "/tmp/dest";
  const std::string prefix = "playlists/p/";
  // Once the prefix is taken off, "C:/x.txt" is an ordinary relative path, since the whole name
  // began with "playlists". The rest may not begin with a separator: "playlists/p//etc/x" leaves
  // "/etc/x" and is refused, while a doubled separator further in, as in "media//a", just
  // collapses. A name equal to the prefix leaves nothing to write and is refused too.
  const std::vector<NameCase> cases = {
      {"playlists/p/a:notes.txt", "a:notes.txt"}, {"playlists/p/C:/x.txt", "C:/x.txt"}, {"playlists/p/z:", "z:"},
      {"playlists/p/media\\b:c.wav", "media/b:c.wav"}, {"playlists/p/a/../b", "b"},
      {"playlists/p//etc/x", nullptr}, {"playlists/p/\\x", nullptr}, {"playlists/p/../x", nullptr},
      {"playlists/p/", nullptr}, {"playlists/q/x", nullptr}, {"playlists/p/a\x01", nullptr},
  };
  for (const NameCase& c : cases) {
    std::optional<fs::path> got = resolveArchiveEntryUnder(folder, c.name, prefix);
    if (c.expected) {
      EXPECT_EQ(got, folder / c.expected) << c.name;
    } else {
      EXPECT_FALSE(got) << c.name << " gave " << got.value_or("");
    }
  }
  // The prefix matches here, yet the whole name starts with a drive, and that is judged first.
  EXPECT_FALSE(resolveArchiveEntryUnder(folder, "C:/playlists/p/x", "C:/playlists/p/"));
}

TEST(ResolveArchiveEntry, RefusesAnEmbeddedNul) {
  // The length of 12 keeps the zero byte and what follows it; without it the string would be a
  // plain "media/a".
  const std::string name("media/a\0.mp3", 12);
  EXPECT_FALSE(resolveArchiveEntry("/tmp/dest", name));
  EXPECT_FALSE(entryFilePart(name));
  EXPECT_FALSE(isReadableName(name));
}

TEST(EntryFilePart, IsTheLastPartWhenAFileCanBeNamedSo) {
  EXPECT_EQ(entryFileName("media\\x/y.mp3"), "y.mp3");
  // Only the last part is kept, so climbing parts or a drive before it do not matter. A name that
  // ends in a separator, "." or ".." has no last part to name a file by.
  EXPECT_EQ(entryFilePart("media/../../x.mp3"), "x.mp3");
  EXPECT_EQ(entryFilePart("C:\\Users\\a.mp3"), "a.mp3");
  for (const char* refused : {"media/", "media/..", "a/.", "x/a\x02.mp3"}) EXPECT_FALSE(entryFilePart(refused)) << refused;
  EXPECT_TRUE(isPlainName("pl_1700000000000"));
  for (const char* refused : {"", ".", "..", "a/b", "a\\b", "C:x"}) EXPECT_FALSE(isPlainName(refused)) << refused;
}

// What the product writes: names every reader takes as they are, made so from any file name
// this computer allows.
TEST(WrittenNames, ArePortableAndCheckedBeforeWriting) {
  struct Case {
    std::string name;
    std::string portable;
  };
  const std::string nameOf200 = std::string(196, 'n') + ".wav";
  const std::vector<Case> cases = {
      {"Ato 1: abertura.wav", "Ato 1: abertura.wav"}, {"x\\y.wav", "x_y.wav"}, {"a*b?<c>|\"d\".mp3", "a*b?<c>|\"d\".mp3"},
      {"tab\there.wav", "tab_here.wav"},           {"bad\xff\xfe.mp3", "bad__.mp3"}, {"ação.wav", "ação.wav"},
      {nameOf200, nameOf200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portableFileName(c.name), c.portable) << c.name;
    // Whatever portableFileName returns has to pass the writer's own check once it is placed in a
    // folder.
    EXPECT_FALSE(unwritableEntryName("media/" + portableFileName(c.name))) << c.name;
  }
  // Long names are cut at a character with their extension, so a counter still fits.
  std::string longName;
  // 120 characters of two bytes and the extension make 244 bytes, over the limit of 240. A cut
  // through the middle of a character would leave malformed UTF-8, which unwritableEntryName
  // refuses below.
  for (int i = 0; i < 120; ++i) longName += "ç";
  longName += ".mp3";
  const std::string cut = portableFileName(longName);
  EXPECT_LE(cut.size(), 240u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".mp3");
  EXPECT_FALSE(unwritableEntryName(cut));
  EXPECT_EQ(portableEntryPath("media/x\\y.wav"), "media/x_y.wav");
  // Several of these are accepted when read, such as "a//b", "a/./b" and "a\b", but must not be
  // written.
  for (const char* refused : {"", "a\\b", "C:x", "/abs", "dir/", "a//b", "a/./b", "../x", "a\x01", "bad\xff"}) {
    EXPECT_TRUE(unwritableEntryName(refused)) << refused;
  }
}

}  // namespace
}  // namespace corvane::archive
