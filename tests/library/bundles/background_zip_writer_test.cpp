/*
 * Writes zips in two ways and reads them back with libzip in its strict mode. The first tests
 * drive the background writer, a coroutine whose worker reports progress and errors through the
 * loop; the fixture turns the loop until the coroutine is done. The later tests use ZipFileWriter
 * directly: entries are added in order, and the archive exists as a finished file only after
 * finish(). Both groups check that a failed archive leaves nothing behind at its path.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/library/bundles/background_zip_writer.h"
#include "app/library/bundles/sha256.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "app/library/bundles/zip_file_writer.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// What one background write left behind: an empty error means success, and progress holds each
// (done, total) pair in the order it was reported.
struct Outcome {
  bool done = false;
  std::string error;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

// Entries and path are taken by value because the coroutine outlives the call that starts it. The
// loop and out are references and have to live until out.done is set.
Task<void> runWrite(Loop& loop, std::vector<BackgroundZipEntry> entries, std::string path, Outcome& out, bool withProgress) {
  BackgroundZipWriter::Progress progress;
  // Without this the callback stays empty, which the writer has to accept as "no progress wanted".
  if (withProgress) progress = [&out](std::int64_t d, std::int64_t t) { out.progress.emplace_back(d, t); };
  try {
    Task<void> writing = BackgroundZipWriter::write(loop, std::move(entries), std::move(path), std::move(progress));
    co_await std::move(writing);
  } catch (const std::exception& e) {
    // Keeps the error as text, so a failed write also reaches the line below; an exception that
    // escaped would leave the waiting loop turning without end.
    out.error = e.what();
  }
  out.done = true;
}

class BackgroundZipWriterTest : public ::testing::Test {
 protected:
  // Runs one write to its end. The outcome is a local that the coroutine refers to, so returning
  // before done is set would leave it writing to a dead object.
  Outcome write(std::vector<BackgroundZipEntry> entries, const std::string& path, bool withProgress = true) {
    Outcome out;
    Task<void> task = runWrite(loop, std::move(entries), path, out, withProgress);
    task.start();
    while (!out.done) loop.waitForExternal();
    return out;
  }
  std::string makeFile(const std::string& name, const std::string& content) {
    std::ofstream(tmp.file(name), std::ios::binary) << content;
    return tmp.file(name);
  }
  ManualLoop loop;
  testing::TempFolder tmp;
};

struct ZipContent {
  std::string name;
  std::string data;
  zip_uint16_t method;
};

// Opens with ZIP_CHECKCONS, so inconsistent headers already fail the open. A failure is recorded
// and gives an empty list, since the ASSERT macros cannot be used in a function that returns a
// value; callers therefore check the size before they index.
std::vector<ZipContent> readZip(const std::string& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(za, nullptr);
  std::vector<ZipContent> out;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    // The buffer takes its size from the archive's record of the uncompressed length, so a wrong
    // length shows up as different data.
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.push_back({st.name, data, st.comp_method});
  }
  zip_discard(za);
  return out;
}

TEST_F(BackgroundZipWriterTest, WritesEntriesInOrderWithProgressAndTheRightMethods) {
  const std::string song = makeFile("song.mp3", std::string(5000, 'x'));
  const std::string text(3000, 'a');
  std::vector<BackgroundZipEntry> entries = {
      {"media/song.mp3", song, std::nullopt, 10},
      {"playlist.json", std::nullopt, text, 20},
      // A file and bytes: the file wins.
      {"both.txt", song, std::string("ignored"), 0},
  };
  const std::string path = tmp.file("out.zip");
  // The path is already taken, so the write also has to replace what was there.
  std::ofstream(path) << "an older file";
  Outcome out = write(entries, path);
  ASSERT_EQ(out.error, "");
  // Real lengths, not the sizes given; total is the sum of the sizes.
  EXPECT_EQ(out.progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5000, 30}, {8000, 30}, {13000, 30}}));
  std::vector<ZipContent> zip = readZip(path);
  ASSERT_EQ(zip.size(), 3u);
  EXPECT_EQ(zip[0].name, "media/song.mp3");
  EXPECT_EQ(zip[0].method, ZIP_CM_STORE);  // sounds do not compress
  EXPECT_EQ(zip[1].name, "playlist.json");
  EXPECT_EQ(zip[1].data, text);
  EXPECT_EQ(zip[1].method, ZIP_CM_DEFLATE);
  EXPECT_EQ(zip[2].data, std::string(5000, 'x'));
}

// Bytes made by the worker when it reaches their entry: made once, and counted by their real
// length. Stored sounds, more of them than the
// writer sums at once, each come back whole (a strict reader checks every CRC).
TEST_F(BackgroundZipWriterTest, ProducedEntriesComeAfterTheFilesBeforeThem) {
  std::vector<BackgroundZipEntry> entries;
  for (int i = 0; i < 40; ++i) {
    // Each sound has its own length, so entries that changed places or were cut short would not
    // compare equal.
    const std::string content = std::string(static_cast<std::size_t>(1000 + 37 * i), static_cast<char>('a' + i % 26));
    entries.push_back({"media/s" + std::to_string(i) + ".mp3", makeFile("s" + std::to_string(i) + ".mp3", content), std::nullopt, 0});
  }
  const std::string path = tmp.file("made.zip");
  // The entries are copied on their way to the worker and the producer with them; the shared
  // counter makes a call on any copy count. It is read only after the write is done.
  auto calls = std::make_shared<int>(0);
  BackgroundZipEntry made{"manifest.json", std::nullopt, std::nullopt, 0};
  made.produceBytes = [calls] {
    ++*calls;
    return std::string("made late");
  };
  entries.push_back(made);
  Outcome out = write(entries, path);
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(*calls, 1);
  std::vector<ZipContent> zip = readZip(path);
  ASSERT_EQ(zip.size(), 41u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(zip[static_cast<std::size_t>(i)].data, testing::readText(*entries[static_cast<std::size_t>(i)].filePath));
    EXPECT_EQ(zip[static_cast<std::size_t>(i)].method, ZIP_CM_STORE);
  }
  EXPECT_EQ(zip[40].data, "made late");
  // The last step is 9, the length of "made late", although the entry was given a size of 0.
  EXPECT_EQ(out.progress.back().first, out.progress[39].first + 9);
}

TEST_F(BackgroundZipWriterTest, AnEmptyListWritesTheEmptyArchiveWithoutProgress) {
  const std::string path = tmp.file("empty.zip");
  Outcome out = write({}, path);
  EXPECT_EQ(out.error, "");
  EXPECT_TRUE(out.progress.empty());
  // 22 bytes is just the end-of-central-directory record, which a zip needs even without entries.
  EXPECT_EQ(fs::file_size(path), 22u);
  EXPECT_TRUE(readZip(path).empty());
}

TEST_F(BackgroundZipWriterTest, ZeroSizesStillReportProgressWithTotalZero) {
  Outcome out = write({{"a.json", std::nullopt, std::string("{}"), 0}}, tmp.file("z.zip"));
  // Progress still comes with a total of 0, so whoever turns it into a percentage must not divide
  // by it unchecked.
  EXPECT_EQ(out.progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 0}}));
  Outcome silent = write({{"a.json", std::nullopt, std::string("{}"), 0}}, tmp.file("s.zip"), false);
  EXPECT_EQ(silent.error, "");
}

TEST_F(BackgroundZipWriterTest, FailuresLeaveNoFileAndCarryTheWorkersText) {
  struct Case {
    const char* what;
    std::vector<BackgroundZipEntry> entries;
    const char* expected;
  };
  // This valid entry comes first in two of the cases, so the failure happens when the archive
  // already has contents that must be removed.
  const std::string ok = makeFile("ok.mp3", "data");
  std::vector<Case> cases = {
      {"missing file", {{"a.mp3", ok, std::nullopt, 4}, {"b.mp3", tmp.file("gone.mp3"), std::nullopt, 4}}, "file not found"},
      {"no contents", {{"a.bin", std::nullopt, std::nullopt, 0}}, "entry without contents"},
      {"unsafe name", {{"../evil", std::nullopt, std::string("x"), 1}}, "refused entry name"},
      {"backslash name", {{"media/x\\y.wav", std::nullopt, std::string("x"), 1}}, "refused entry name"},
      {"drive name", {{"C:abertura.wav", std::nullopt, std::string("x"), 1}}, "refused entry name"},
      {"duplicate", {{"a", std::nullopt, std::string("x"), 1}, {"a", std::nullopt, std::string("y"), 1}}, "a:"},
      {"failed producer",
       {{"a.mp3", ok, std::nullopt, 4},
        {"m.json", std::nullopt, std::nullopt, 2, [] () -> std::string { throw std::runtime_error("cannot hash a.mp3"); }}},
       "cannot hash a.mp3"},
  };
  for (Case& c : cases) {
    const std::string path = tmp.file("fail.zip");
    // The older file is gone after a failed write as well: it is not restored, and no half archive
    // takes its place.
    std::ofstream(path) << "an older file";
    Outcome out = write(std::move(c.entries), path);
    EXPECT_NE(out.error.find(c.expected), std::string::npos) << c.what << ": " << out.error;
    EXPECT_FALSE(fs::exists(path)) << c.what;
  }
  // Folders above the target are not created, so a missing one is an error.
  Outcome out = write({{"a", std::nullopt, std::string("x"), 1}}, tmp.file("no/such/folder/x.zip"));
  EXPECT_NE(out.error, "");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Zip64 records are needed past 4 GB; with the threshold lowered every size and offset
// takes them, and a strict reader still finds each entry whole, with its CRC (a sound large
// enough for its CRC to be worked out in two halves) and its UTF-8 name.
TEST(ZipFileWriterTest, Zip64RecordsAndSplitCrcsReadBackWhole) {
  testing::TempFolder tmp;
  std::string sound(9u << 20, '\0');
  // A xorshift generator with a fixed seed makes the same noise on each run. The seed must not be
  // zero, as zero only ever yields zero. In noise, a swapped or repeated block would show, which
  // it would not in a run of equal bytes.
  std::uint64_t x = 88172645463325252ull;
  for (char& c : sound) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  std::ofstream(tmp.file("big.mp3"), std::ios::binary) << sound;
  const std::string text(5000, 'q');
  // With 64 the large sound takes the zip64 records. With 0xFFFFFFFF, the highest 32-bit value,
  // none of these sizes reaches the threshold and the plain records are used. Both archives have
  // to read back alike.
  for (std::uint64_t from : {std::uint64_t{64}, std::uint64_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(from);
    const std::string path = tmp.file("z64.zip");
    {
      // The writer's scope ends before the archive is opened again.
      ZipFileWriter writer(path, ZipFileWriter::Options{from});
      EXPECT_EQ(writer.addFile("media/big.mp3", tmp.file("big.mp3"), true), sound.size());
      writer.addBytes("playlist.json", text, false);
      writer.addBytes("vision/\xC3\xA1udio.txt", "", false);
      writer.finish();
    }
    const std::vector<ZipContent> read = readZip(path);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "media/big.mp3");
    // Compared as a bool, because EXPECT_EQ would print megabytes of noise on a mismatch.
    EXPECT_TRUE(read[0].data == sound);
    EXPECT_EQ(read[0].method, ZIP_CM_STORE);
    EXPECT_EQ(read[1].data, text);
    EXPECT_EQ(read[1].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(read[2].name, "vision/\xC3\xA1udio.txt");
    EXPECT_EQ(read[2].data, "");
    // The product's own reader places every entry by the zip64 records too: it reads nothing
    // of an archive it cannot place.
    auto reader = ZipArchiveReader::open(path);
    EXPECT_TRUE(reader->readSmall(*reader->find("media/big.mp3")) == sound);
    EXPECT_EQ(reader->readSmall(*reader->find("playlist.json")), text);
    EXPECT_EQ(reader->readSmall(*reader->find("vision/\xC3\xA1udio.txt")), "");
  }
  {
    // Destroyed without finish(), so it must leave neither an archive nor a temporary file. The
    // count below shows this: both passes wrote to the same z64.zip, and only that and the sound
    // remain.
    ZipFileWriter abandoned(tmp.file("never.zip"));
    abandoned.addBytes("a", "x", false);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);  // big.mp3, z64.zip
}

// A stored file whose CRC-32 comes from the caller's own read (the bundle's hashing) makes
// the very bytes of a zip whose writer summed it itself; a sum of the file as it was at
// another size or modification time fails the entry, as a change under the copy does.
TEST(ZipFileWriterTest, AGivenSumMakesTheSameZipAndASumOfAnotherFileFails) {
  testing::TempFolder tmp;
  std::string sound(3u << 20, '\0');
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<char>((i * 7919) >> 5);
  std::ofstream(tmp.file("a.mp3"), std::ios::binary) << sound;
  std::ofstream(tmp.file("b.mp3"), std::ios::binary) << "short sound";
  const std::vector<fs::path> files = {tmp.file("a.mp3"), tmp.file("b.mp3")};
  // Reads the raw bytes of a whole file, so two archives can be compared header by header and not
  // just by their contents.
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Packs both sounds, asking sumOf for the checksum source of each. An empty source leaves the
  // summing to the writer.
  auto zipWith = [&](const std::string& path, auto sumOf) {
    ZipFileWriter writer(path);
    for (std::size_t i = 0; i < files.size(); ++i) {
      writer.addFile("media/" + files[i].filename().string(), files[i].string(), true, sumOf(i));
    }
    writer.finish();
    return bytesOf(path);
  };
  const std::string summedHere = zipWith(tmp.file("here.zip"), [](std::size_t) { return ZipFileSumSource{}; });
  auto hashes = std::make_shared<FileHashes>(files, 0, FileHashes::Start::later);
  const std::string summedThere = zipWith(tmp.file("there.zip"), [&](std::size_t i) -> ZipFileSumSource {
    // Holds the hashes by shared pointer, so they live as long as the writer may ask for them. The
    // wait flag is passed through, and an empty answer is handed on as no sum.
    return [hashes, i](bool wait) -> std::optional<ZipFileSum> {
      auto sums = hashes->sumsOf(i, wait);
      if (!sums) return std::nullopt;
      return ZipFileSum{sums->crc32, sums->size, sums->modifiedSec, sums->modifiedNsec};
    };
  });
  EXPECT_TRUE(summedHere == summedThere);
  ASSERT_EQ(readZip(tmp.file("there.zip")).size(), 2u);
  EXPECT_TRUE(readZip(tmp.file("there.zip"))[0].data == sound);

  // Waits for the sum, so it is there to be taken out. The cases below start from these true
  // values.
  const FileSums first = *hashes->sumsOf(0, true);
  const ZipFileSum right{first.crc32, first.size, first.modifiedSec, first.modifiedNsec};
  struct Case {
    const char* what;
    ZipFileSum sum;
  };
  // Each case changes one of size, seconds or nanoseconds and leaves the CRC right, so it is the
  // comparison with the file that has to refuse it. A single nanosecond is enough.
  for (const Case& c : {Case{"longer", {right.crc32, right.size + 1, right.modifiedSec, right.modifiedNsec}},
                        Case{"older", {right.crc32, right.size, right.modifiedSec - 1, right.modifiedNsec}},
                        Case{"a moment later", {right.crc32, right.size, right.modifiedSec, right.modifiedNsec + 1}}}) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.file("changed.zip");
    try {
      // The writer lives inside the try block, so the exception has already destroyed it, and its
      // unfinished file with it, when the path is checked below.
      ZipFileWriter writer(path);
      writer.addFile("media/a.mp3", files[0].string(), true, [sum = c.sum](bool) { return std::optional(sum); });
      writer.finish();
      ADD_FAILURE() << "a sum of another file was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("changed while it was added"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(path));
  }
}

// A name a reader would choke on (the UTF-8 flag set on bytes that are no UTF-8, a control
// character) fails its own entry before anything is written: the archive stays whole.
TEST(ZipFileWriterTest, ARefusedNameFailsItsEntryOnly) {
  testing::TempFolder tmp;
  std::ofstream(tmp.file("a.mp3"), std::ios::binary) << "sound";
  const std::string path = tmp.file("names.zip");
  ZipFileWriter writer(path);
  writer.addBytes("first.txt", "1", false);
  // "\xC3\x28" starts a two-byte character but lacks its second byte. The zero byte needs the
  // explicit length of 8, or the name would be a plain "nul".
  for (const std::string& bad : {std::string("bad\xff\xfe.txt"), std::string("tab\there.txt"), std::string("nul\0.txt", 8),
                                std::string("\xC3\x28.txt")}) {
    EXPECT_THROW(writer.addBytes(bad, "x", false), std::runtime_error) << bad;
    EXPECT_THROW(writer.addFile(bad, tmp.file("a.mp3"), true), std::runtime_error) << bad;
  }
  // The same writer goes on after eight refusals. Had one of them left a header or a list entry
  // behind, the strict reader or the count of two would show it.
  writer.addFile("media/a.mp3", tmp.file("a.mp3"), true);
  writer.finish();
  const std::vector<ZipContent> read = readZip(path);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].data, "1");
  EXPECT_EQ(read[1].name, "media/a.mp3");
  EXPECT_EQ(read[1].data, "sound");
}

}  // namespace
}  // namespace corvane
