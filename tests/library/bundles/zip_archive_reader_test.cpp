/*
 * Checks ZipArchiveReader on archives written entry by entry, many of them with headers that lie
 * about size, checksum or position, and then the two functions that judge a bundle by its entry
 * names. An archive is opened under a set of ZipLimits, and its entries are read into memory with
 * readSmall or written out with extractTo. Given an ExtractChecks, extractTo may leave the
 * checksum for later, so finish has to be called before a file counts as good. Refusals are
 * ZipReadErrors, and the tests also look for files left behind by them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/sha256.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "tests/support/raw_zip.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::RawZipEntry;
using testing::writeRawZip;

class ZipArchiveReaderTest : public ::testing::Test {
 protected:
  // Writes the entries to an archive in the test's own folder and returns its path. A second call
  // with the same name replaces the first archive, so a test that needs several at once passes
  // names.
  std::string zip(const std::vector<RawZipEntry>& entries, const std::string& name = "t.zip") {
    const std::string path = tmp.file(name);
    writeRawZip(path, entries);
    return path;
  }
  testing::TempFolder tmp;
};

TEST_F(ZipArchiveReaderTest, ReadsAndExtractsEntriesAndCountsTheirBytes) {
  const std::string path = zip({RawZipEntry::stored("playlist.json", "[]"),
                                RawZipEntry::deflated("media/a.mp3", std::string(100000, 'm'))});
  auto reader = ZipArchiveReader::open(path);
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->readSmall(*reader->find("playlist.json")), "[]");
  EXPECT_EQ(reader->extractTo(*reader->find("media/a.mp3"), tmp.file("a.mp3")), 100000u);
  EXPECT_EQ(testing::readText(tmp.file("a.mp3")), std::string(100000, 'm'));
  // The count is for the reader as a whole and takes in both ways of reading: 2 bytes of "[]" and
  // 100000 of sound.
  EXPECT_EQ(reader->bytesProduced(), 100002u);
}

TEST_F(ZipArchiveReaderTest, RefusesSizesThatLieAndLeavesNoPartialFile) {
  RawZipEntry shortSaid = RawZipEntry::deflated("media/a.mp3", std::string(500000, 'z'));
  shortSaid.size = 1000;  // inflates to far more than it says
  RawZipEntry longSaid = RawZipEntry::stored("b.json", "[1,2]");
  // The opposite lie: 50 bytes announced and 5 present, which must not pass as a short read.
  longSaid.size = 50;
  auto reader = ZipArchiveReader::open(zip({shortSaid, longSaid}));
  EXPECT_THROW(reader->extractTo(reader->entries()[0], tmp.file("a.mp3")), ZipReadError);
  // Inflating may have begun before the lie showed, so the target has to be gone again.
  EXPECT_FALSE(fs::exists(tmp.file("a.mp3")));
  EXPECT_THROW(reader->readSmall(reader->entries()[1]), ZipReadError);
}

TEST_F(ZipArchiveReaderTest, RefusesBombsByTheirLimits) {
  // 64 MiB of zeros in about 64 KiB.
  const std::string path = zip({RawZipEntry::zeroBomb("media/zero.mp3", 64), RawZipEntry::zeroBomb("big.json", 1)});
  auto reader = ZipArchiveReader::open(path);
  // 64 MiB out of about 64 KiB is roughly 1000 to 1, beyond the default ratio.
  EXPECT_THROW(reader->extractTo(reader->entries()[0], tmp.file("z")), ZipReadError);  // ratio
  EXPECT_EQ(reader->bytesProduced(), 0u);  // refused before inflating
  ZipLimits small;
  // This cap belongs to readSmall, which holds the whole entry in memory; the 1 MiB entry is well
  // over it.
  small.maxSmallEntryBytes = 1000;
  auto capped = ZipArchiveReader::open(path, small);
  EXPECT_THROW(capped->readSmall(capped->entries()[1]), ZipReadError);
  ZipLimits total;
  total.maxTotalBytes = 1 << 19;
  // The ratio is raised out of the way so that the total decides: 1 << 19 is 524288 bytes, half of
  // what the entry inflates to.
  total.maxRatio = 1u << 30;
  auto bounded = ZipArchiveReader::open(path, total);
  EXPECT_THROW(bounded->extractTo(bounded->entries()[1], tmp.file("b")), ZipReadError);
  ZipLimits few;
  few.maxEntries = 1;
  // The number of entries is checked on opening, before a reader exists.
  EXPECT_THROW(ZipArchiveReader::open(path, few), ZipReadError);
}

// With checks, a stored entry is copied by the kernel out of the archive and then read back
// from the written file: the CRC still decides (a lying CRC, sizes that reach past the data
// into the directory), the bytes count against the limits, and a refused file is removed.
TEST_F(ZipArchiveReaderTest, KernelCopiedEntriesAreCheckedFromTheWrittenFile) {
  const std::string sound(300000, 's');
  RawZipEntry wrongCrc = RawZipEntry::stored("media/c.mp3", "abc");
  // One flipped bit makes the sum wrong while the data and sizes stay true.
  wrongCrc.crc ^= 1;
  RawZipEntry longer = RawZipEntry::stored("media/l.mp3", "abc");
  longer.size = longer.compressedSize = 40;  // runs on into the directory
  RawZipEntry past = RawZipEntry::stored("media/p.mp3", "abc");
  past.size = past.compressedSize = 1u << 20;  // past the end of the archive
  struct Case {
    const char* what;
    RawZipEntry entry;
    std::string expect;  // the file's contents, or empty for a refusal at finish
  };
  std::vector<Case> cases = {
      {"stored", RawZipEntry::stored("media/a.mp3", sound), sound},
      {"deflated", RawZipEntry::deflated("media/d.mp3", sound), sound},
      {"wrong crc", wrongCrc, ""},
      {"longer", longer, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry under test comes second, so its data does not start at the front of the archive.
    auto reader = ZipArchiveReader::open(zip({RawZipEntry::stored("playlist.json", "[]"), c.entry}));
    const ZipEntryInfo& entry = reader->entries()[1];
    // Only stored data can be copied as it lies; a deflated entry has to be inflated even when
    // checks are passed.
    EXPECT_EQ(entry.copyable, c.entry.method == 0);
    ExtractChecks checks;
    ExtractOptions options;
    options.checks = &checks;
    options.syncNow = false;
    const std::string target = tmp.file("out.mp3");
    std::uint64_t heard = 0;
    // The faulty entries get through here as well, with the size they claim: 40 bytes for
    // "longer", though its sound has 3. The callback, the return value and the reader's total
    // agree, and the checksum is still to be judged.
    EXPECT_EQ(reader->extractTo(entry, target, [&](std::uint64_t n) { heard += n; }, options), c.entry.size);
    EXPECT_EQ(heard, c.entry.size);
    EXPECT_EQ(reader->bytesProduced(), c.entry.size);
    if (c.expect.empty()) {
      // The deferred refusal: finish finds the wrong sum in the written file and deletes that
      // file.
      EXPECT_THROW(checks.finish(), ZipReadError);
      EXPECT_FALSE(fs::exists(target));
    } else {
      checks.finish();
      EXPECT_EQ(testing::readText(target), c.expect);
      // The checks also yield the SHA-256 of what was written, by the order in which files were
      // handed over.
      EXPECT_EQ(checks.digest(0), sha256Hex(c.expect));
    }
  }
  ZipLimits total;
  total.maxTotalBytes = 1000;
  // These two fail at once instead of at finish: 300000 bytes exceed a total of 1000, and 1 << 20
  // bytes reach past the end of a tiny archive.
  for (const auto& [e, limits] : {std::pair{RawZipEntry::stored("media/a.mp3", sound), total}, std::pair{past, ZipLimits{}}}) {
    auto reader = ZipArchiveReader::open(zip({e}), limits);
    ExtractChecks checks;
    ExtractOptions options;
    options.checks = &checks;
    EXPECT_THROW(reader->extractTo(reader->entries()[0], tmp.file("big.mp3"), {}, options), ZipReadError) << e.name;
    EXPECT_FALSE(fs::exists(tmp.file("big.mp3")));
    // Does not throw, as an extraction that was refused leaves nothing to be checked.
    checks.finish();
  }
}

// An empty entry whose CRC is not that of no bytes: streamed or copied out and checked, the
// same refusal.
TEST_F(ZipArchiveReaderTest, AnEmptyEntryWithASumIsRefusedEitherWay) {
  RawZipEntry empty = RawZipEntry::stored("media/e.mp3", "");
  // The CRC-32 of no bytes is 0, so another value is wrong even though there is no data to
  // compare.
  empty.crc = 0x12345678;
  auto reader = ZipArchiveReader::open(zip({empty, RawZipEntry::stored("media/ok.mp3", "")}));
  EXPECT_THROW(reader->readSmall(reader->entries()[0]), ZipReadError);
  EXPECT_THROW(reader->extractTo(reader->entries()[0], tmp.file("streamed")), ZipReadError);
  EXPECT_FALSE(fs::exists(tmp.file("streamed")));
  ExtractChecks checks(1);
  ExtractOptions options;
  options.checks = &checks;
  // Goes through without an exception, unlike the streamed call above; the wrong sum comes out at
  // finish.
  reader->extractTo(reader->entries()[0], tmp.file("copied"), {}, options);
  EXPECT_THROW(checks.finish(), ZipReadError);
  EXPECT_EQ(reader->readSmall(reader->entries()[1]), "");
}

// An empty stored entry whose local header says its name and extra field run on past the end
// of the archive: read, streamed or copied out, one refusal, and no file left behind, whatever
// follows the archive's end record.
TEST_F(ZipArchiveReaderTest, AnEmptyEntryWhoseHeaderRunsPastTheEndIsRefusedEveryWay) {
  // Bytes after the end record make the file longer, so the four endings move the point at which
  // the false length leaves the archive.
  for (const std::string& after : {std::string(), std::string(1, '\0'), std::string("junk!"), std::string(300, 'x')}) {
    SCOPED_TRACE(after.size());
    const std::string path = zip({RawZipEntry::stored("media/ok.mp3", ""), RawZipEntry::stored("media/e.mp3", "")});
    {
      // Opening for both reading and writing keeps the contents, and the block closes the file so
      // that the patch is on disk before the reader opens it.
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      // A local header has 30 fixed bytes and then the name. The first entry is empty, so the
      // second header starts at 30 + 12 = 42, and its extra length, 28 bytes in, is at 70.
      const std::size_t secondHeader = 30 + std::string("media/ok.mp3").size();
      file.seekp(static_cast<std::streamoff>(secondHeader + 28));
      // This claims 65535 bytes, more than the whole archive. The central directory is left as it
      // was, so opening still succeeds and lists both entries.
      file.write("\xFF\xFF", 2);  // the extra field's length
      file.seekp(0, std::ios::end);
      file.write(after.data(), static_cast<std::streamsize>(after.size()));
    }
    auto reader = ZipArchiveReader::open(path);
    ASSERT_EQ(reader->entries().size(), 2u);
    const ZipEntryInfo& past = reader->entries()[1];
    EXPECT_THROW(reader->readSmall(past), ZipReadError);
    EXPECT_THROW(reader->extractTo(past, tmp.file("streamed")), ZipReadError);
    EXPECT_FALSE(fs::exists(tmp.file("streamed")));
    ExtractChecks checks(1);
    ExtractOptions options;
    options.checks = &checks;
    // Here the copied way fails at once, not at finish: the header shows the fault before there is
    // a file to check.
    EXPECT_THROW(reader->extractTo(past, tmp.file("copied"), {}, options), ZipReadError);
    EXPECT_FALSE(fs::exists(tmp.file("copied")));
    checks.finish();
    // One bad entry does not spoil the reader for the others.
    EXPECT_EQ(reader->readSmall(reader->entries()[0]), "");
  }
}

TEST_F(ZipArchiveReaderTest, NotAZipIsAReadError) {
  std::ofstream(tmp.file("x.zip")) << "not a zip at all";
  EXPECT_THROW(ZipArchiveReader::open(tmp.file("x.zip")), ZipReadError);
}

TEST_F(ZipArchiveReaderTest, VerifyBundleLooksAtTheDirectoryOnly) {
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    bool success;
    const char* msg;
  };
  // A manifest.json makes a bundle v2, even with no playlist in it; another top-level .json name
  // makes it v1, with the extension matched by case. Sounds are counted by their names under
  // "media/", so the climbing one counts as well.
  std::vector<Case> cases = {
      {"v2", {RawZipEntry::stored("media/a.mp3", "a"), RawZipEntry::stored("playlist.json", "[]"),
              RawZipEntry::stored("vision/poses.json", "[]"), RawZipEntry::stored("manifest.json", "{}")},
       true, "Bundle v2 verificado — 1 áudios, 1 itens Vision"},
      {"manifest only", {RawZipEntry::stored("manifest.json", "{}")}, true, "Bundle v2 verificado — 0 áudios, sem Vision"},
      {"legacy", {RawZipEntry::stored("show.json", "[]")}, true, "Bundle legado (v1) detectado — 0 áudios, sem Vision"},
      {"capital extension", {RawZipEntry::stored("SHOW.JSON", "[]")}, false, "ZIP does not contain a valid playlist file."},
      // Nothing is written here: a climbing media name is the import's to land in the media
      // folder, a repeated name the import's to take the later of.
      {"climbing name", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("media/../../x.mp3", "x")}, true,
       "Bundle legado (v1) detectado — 1 áudios, sem Vision"},
      {"absolute", {RawZipEntry::stored("/etc/playlist.json", "[]")}, false,
       "Invalid or corrupted ZIP file: refused entry name (rooted name)"},
      {"drive", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("C:\\media\\x.mp3", "x")}, false,
       "Invalid or corrupted ZIP file: refused entry name (drive name)"},
      {"duplicate", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("playlist.json", "[1]")}, true,
       "Bundle legado (v1) detectado — 0 áudios, sem Vision"},
      // The zip library itself refuses a name flagged UTF-8 that holds a control character.
      {"control character", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("media/a\x01.mp3", "x")}, false,
       "Invalid or corrupted ZIP file: Zip archive inconsistent"},
  };
  for (const Case& c : cases) {
    const std::string path = zip(c.entries, std::string(c.what) + ".zip");
    BundleResult r = verifyBundle(path);
    EXPECT_EQ(r.success, c.success) << c.what;
    EXPECT_EQ(r.msg, c.msg) << c.what;
    // The path stays unset on success too, as verifying unpacks nothing.
    EXPECT_FALSE(r.path);
  }
  // A file that is not there gets a message of its own, apart from that of a broken archive.
  EXPECT_EQ(verifyBundle(tmp.file("none.zip")).msg, "File not found.");
}

TEST_F(ZipArchiveReaderTest, DetectBundleKindByTopLevelNames) {
  struct Case {
    std::vector<const char*> names;
    std::optional<std::string> kind;
  };
  // A show manifest outweighs a playlist beside it, the .txt extension matches in capitals too,
  // and names inside a folder do not count.
  std::vector<Case> cases = {
      {{"playlist.json", "show_manifest.json"}, "show"},
      {{"manifest.json"}, "playlist"},
      {{"backup.TXT"}, "audiocues_zip"},
      {{"sub/show_manifest.json", "sub/x.txt"}, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<RawZipEntry> entries;
    // The contents are the same throughout, so the names alone decide the kind.
    for (const char* name : c.names) entries.push_back(RawZipEntry::stored(name, "{}"));
    EXPECT_EQ(detectBundleKind(zip(entries, "k" + std::to_string(n++) + ".zip")), c.kind);
  }
  std::ofstream(tmp.file("bad.zip")) << "nope";
  // A file that is no zip has no kind; the reader's error does not reach the caller.
  EXPECT_EQ(detectBundleKind(tmp.file("bad.zip")), std::nullopt);
}

}  // namespace
}  // namespace corvane
