/*
 * Runs whole export and import round trips through ShowBundleService on real temporary folders,
 * and feeds it hand-built archives that it must refuse or normalise. The service and the storage
 * return coroutine tasks, which the fixture's run drives to their end on a manual loop, so each
 * test reads as plain sequential code. A round trip writes playlists, exports a Show to a zip,
 * imports that zip into the same playlists folder and follows playlistIdMap from old ids to the
 * new folders. Sounds are compared by the bytes a cue leads to, since a file may change its name
 * on the way.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/show_bundle_service.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "awkward_sounds.h"
#include "app/storage/corvane_storage_service.h"
#include "tests/support/manual_loop.h"
#include "tests/support/raw_zip.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::RawZipEntry;

// Awaits the task and writes its outcome through the references, which belong to the caller's
// frame: the caller has to stay there until done is true. The value goes through an optional, so T
// needs no default constructor.
template <class T>
Task<void> capture(Task<T> task, std::optional<T>& out, std::string& error, bool& done) {
  try {
    T value = co_await std::move(task);
    out.emplace(std::move(value));
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Reached after a value and after a caught exception alike; without it on the failing path, run
  // would wait for ever.
  done = true;
}

// Holds the loop, the folders and the two services that a test works with. Each test gets a fresh
// fixture, so no playlist of one test is seen by another.
class ShowBundleServiceTest : public ::testing::Test {
 protected:
  ShowBundleServiceTest() : storage(loop, [this] { return docs.path().string(); }), service(loop, storage, tmp.path()) {}

  // Drives a task to its end and returns its value, or nullopt when it threw, with the exception's
  // text in error if the caller passed one. The text is set to empty on success, so a string used
  // again holds no old message.
  template <class T>
  std::optional<T> run(Task<T> task, std::string* error = nullptr) {
    std::optional<T> out;
    std::string failure;
    bool done = false;
    Task<void> wrapper = capture(std::move(task), out, failure, done);
    wrapper.start();
    loop.runUntilIdle();
    // An idle loop does not mean a finished task: the rest may be under way outside the loop. So
    // wait for that work to report back, then run what it queued, until capture sets done.
    while (!done) {
      EXPECT_TRUE(loop.waitForExternal());
      loop.runUntilIdle();
    }
    if (error) *error = failure;
    return out;
  }
  fs::path playlists() { return *run(storage.playlistsDirectory()); }
  // Makes the parent folders first, so a test can name a deep path at once, and writes in binary
  // so that the bytes can be compared exactly.
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::vector<fs::path> playlistFolders() {
    std::vector<fs::path> out;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(playlists(), ec)) out.push_back(e.path().filename());
    return out;
  }

  // The order of these members matters. The services are built from the loop and the folders and
  // so come after them; destruction runs the other way, and the services go while the loop and the
  // folders still exist.
  ManualLoop loop;
  testing::TempFolder docs, tmp, elsewhere;
  CorvaneStorageService storage;
  ShowBundleService service;
};

TEST_F(ShowBundleServiceTest, ExportsAWholeShowAndImportsItUnderNewIds) {
  write(playlists() / "p1" / "media" / "song.mp3", "one");
  write(playlists() / "p1" / "notes" / "cue sheet.txt", "notes");
  // It has the same name as the playlist's own sound but other bytes, so the two collide once both
  // belong in one media folder.
  write(elsewhere.path() / "song.mp3", "two");
  const std::string other = (elsewhere.path() / "song.mp3").string();
  write(playlists() / "p1" / "playlist.json", R"({"cues":[
    {"id":"1","type":"audio","title":"A","path":"media/song.mp3"},
    {"id":"2","type":"audio","title":"B","path":")" + other + R"("},
    {"id":"3","type":"audio","title":"C","path":"/gone/x.mp3"},
    {"id":"4","type":"stop","title":"S","has_error":true}]})");
  write(playlists() / "p2" / "playlist.json", "[]");
  // p3 has no folder on disk and p2 gets no name from the caller; the export has to carry both all
  // the same.
  Show show("s1", "Big: show", {"p1", "p2", "p3"}, DateTime::now(), "", {}, {});
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  auto onProgress = [&](std::int64_t d, std::int64_t t) { progress.emplace_back(d, t); };
  std::optional<ShowBundleExport> exported = run(service.exportShowBundle(onProgress, {{"p1", "First"}}, playlists().string(), show));
  ASSERT_TRUE(exported);
  EXPECT_EQ(fs::path(exported->path).filename(), "Big_ show.corvane_show.zip");
  // A sound that is not there does not stop the export; it is listed with the id of its playlist
  // before the path.
  EXPECT_EQ(exported->missingMedia, std::vector<std::string>{"p1: /gone/x.mp3"});
  EXPECT_EQ(detectBundleKind(exported->path), "show");
  // Counting starts at one of four, not at zero.
  EXPECT_EQ(progress.front(), (std::pair<std::int64_t, std::int64_t>{1, 4}));

  std::optional<ShowImportOutcome> imported = run(service.importShowBundle(onProgress, playlists().string(), exported->path));
  ASSERT_TRUE(imported);
  // A playlist without a given name goes by its id.
  EXPECT_EQ(imported->showJson["playlist_names"]["p2"], "p2");
  ASSERT_EQ(imported->playlistIdMap.size(), 3u);
  // The import hands out new ids, so the old id is only a key for finding the new folder.
  const std::string p1 = imported->playlistIdMap["p1"];
  EXPECT_EQ(imported->playlistNames[p1], "First");
  // The outside file took a numbered name, as "song.mp3" was already the playlist's own.
  EXPECT_EQ(testing::readText(playlists() / p1 / "media" / "song-1.mp3"), "two");
  EXPECT_EQ(testing::readText(playlists() / p1 / "notes" / "cue sheet.txt"), "notes");
  // The star removes the optional that run adds; the one left is loadPlaylist's own and is empty
  // when there is no playlist to load.
  std::optional<std::vector<SimpleCue>> cues = *run(storage.loadPlaylist(p1));
  ASSERT_TRUE(cues);
  ASSERT_EQ(cues->size(), 4u);
  // The errors are worked out afresh: the outside sound is now in the folder, the lost one is
  // still missing, and the has_error saved on the stop cue is gone.
  EXPECT_FALSE((*cues)[1].hasError());
  EXPECT_TRUE((*cues)[2].hasError());
  EXPECT_FALSE((*cues)[3].hasError());
}

TEST_F(ShowBundleServiceTest, RefusesUnsafeOrAmbiguousBundlesAndLeavesNoFolder) {
  // A marker that has to outlast each refusal, showing that a failed import does not switch the
  // active playlist.
  storage.setActivePlaylistId("before");
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    const char* error;
  };
  // Where playlist a comes with a good entry and the bad one follows it, the case also shows that
  // nothing of a stays behind.
  const char* twoIds = R"({"id":"s","name":"S","playlist_ids":["a","b"]})";
  std::vector<Case> cases = {
      {"no manifest", {RawZipEntry::stored("playlists/a/playlist.json", "[]")}, "Invalid show file: manifest not found."},
      {"repeated id", {RawZipEntry::stored("show_manifest.json", R"({"playlist_ids":["a","a"]})")}, "repeated playlist id a"},
      {"climbing entry", {RawZipEntry::stored("show_manifest.json", twoIds), RawZipEntry::stored("playlists/a/playlist.json", "[]"),
                          RawZipEntry::stored("playlists/b/../../../evil.txt", "x")}, "Arquivo inseguro no ZIP: ../../../evil.txt"},
      {"rooted entry", {RawZipEntry::stored("show_manifest.json", twoIds), RawZipEntry::stored("playlists/b//etc/x", "x")},
       "Arquivo inseguro no ZIP: /etc/x"},
      // A drive or a share at the start of the name is a path outside the folder on Windows.
      {"drive name", {RawZipEntry::stored("show_manifest.json", twoIds), RawZipEntry::stored("playlists/a/playlist.json", "[]"),
                      RawZipEntry::stored("C:\\evil.txt", "x")}, "Arquivo inseguro no ZIP: C:\\evil.txt"},
      {"share name", {RawZipEntry::stored("show_manifest.json", twoIds), RawZipEntry::stored("\\\\server\\share\\x", "x")},
       "Arquivo inseguro no ZIP: \\\\server\\share\\x"},
  };
  // The cases share one fixture, so a folder left by one would make the later ones fail too.
  for (const Case& c : cases) {
    const std::string zip = tmp.file("bad.zip");
    testing::writeRawZip(zip, c.entries);
    std::string error;
    std::optional<ShowImportOutcome> r = run(service.importShowBundle([](std::int64_t, std::int64_t) {}, playlists().string(), zip), &error);
    EXPECT_FALSE(r) << c.what;
    // The message quotes the name as it was judged: for an entry under a listed playlist that is
    // the part after "playlists/b/", for another entry the whole name.
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(playlistFolders().empty()) << c.what;
    EXPECT_EQ(storage.activePlaylistId(), "before") << c.what;
  }
  // The climbing entry must not have landed above the temporary folder either.
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "evil.txt"));
}

// A sound of any name this computer allows goes out and comes back with its cue on it, from
// the playlist's media folder or from anywhere else.
TEST_F(ShowBundleServiceTest, SoundsOfAnyLegalNameTravelAndComeBackWithTheirCues) {
  auto ignore = [](std::int64_t, std::int64_t) {};
  for (const testing::AwkwardSound& sound : testing::awkwardSounds()) {
    SCOPED_TRACE(sound.name + (sound.inMedia ? " in media" : " elsewhere"));
    testing::writePlaylistPlaying(playlists(), elsewhere.path(), sound);
    Show show("s", "S", {sound.playlistId()}, DateTime::now(), "", {}, {});
    std::optional<ShowBundleExport> exported = run(service.exportShowBundle(ignore, {}, playlists().string(), show));
    ASSERT_TRUE(exported);
    EXPECT_TRUE(exported->missingMedia.empty());
    std::optional<ShowImportOutcome> imported = run(service.importShowBundle(ignore, playlists().string(), exported->path));
    ASSERT_TRUE(imported);
    const std::string newId = imported->playlistIdMap[sound.playlistId()];
    std::optional<std::vector<SimpleCue>> cues = *run(storage.loadPlaylist(newId));
    ASSERT_TRUE(cues && cues->size() == 1u);
    EXPECT_FALSE((*cues)[0].hasError());
    // Compares what the cue plays, not what its file is called, so a renamed sound passes as long
    // as the cue follows it.
    EXPECT_EQ(testing::playedBytes(playlists() / newId, (*cues)[0]), sound.bytes());
    fs::remove_all(playlists() / newId);
  }
}

// Two files of one name, the playlist's own and one from elsewhere: each cue comes back
// playing its own, and a name made alike by the portable form does not mix them up either.
TEST_F(ShowBundleServiceTest, CuesOfFilesOfOneNameKeepTheirOwnSounds) {
  write(playlists() / "p1" / "media" / "song.mp3", "own");
  write(playlists() / "p1" / "media" / "a_b.wav", "plain");
  // A colon becomes an underscore in the portable form, so this name turns into that of the file
  // above, which holds other bytes.
  write(playlists() / "p1" / "media" / "a:b.wav", "colon");
  write(elsewhere.path() / "song.mp3", "other");
  const std::string other = (elsewhere.path() / "song.mp3").string();
  // The cue of the outside file stands first, so names handed out in cue order would give it
  // "song.mp3" before the playlist's own file had its turn.
  write(playlists() / "p1" / "playlist.json", R"([{"id":"1","type":"audio","path":")" + other + R"("},
    {"id":"2","type":"audio","path":"media/song.mp3"}, {"id":"3","type":"audio","path":"media/a:b.wav"},
    {"id":"4","type":"audio","path":"media/a_b.wav"}])");
  auto ignore = [](std::int64_t, std::int64_t) {};
  Show show("s", "S", {"p1"}, DateTime::now(), "", {}, {});
  std::optional<ShowBundleExport> exported = run(service.exportShowBundle(ignore, {}, playlists().string(), show));
  ASSERT_TRUE(exported);
  std::optional<ShowImportOutcome> imported = run(service.importShowBundle(ignore, playlists().string(), exported->path));
  ASSERT_TRUE(imported);
  const std::string newId = imported->playlistIdMap["p1"];
  std::optional<std::vector<SimpleCue>> cues = *run(storage.loadPlaylist(newId));
  ASSERT_TRUE(cues && cues->size() == 4u);
  // In the order of the cues, not of the files written above.
  const std::vector<std::string> sounds = {"other", "own", "colon", "plain"};
  for (std::size_t i = 0; i < sounds.size(); ++i) EXPECT_EQ(testing::playedBytes(playlists() / newId, (*cues)[i]), sounds[i]) << i;
}

// A sound that is a link to a file elsewhere travels under the link's name with the bytes it
// leads to, as a file of its own.
TEST_F(ShowBundleServiceTest, ASoundLinkedFromElsewhereTravelsUnderItsOwnName) {
  write(elsewhere.path() / "outside" / "real.wav", "linked bytes");
  fs::create_directories(playlists() / "pl_src" / "media");
  fs::create_symlink(elsewhere.path() / "outside" / "real.wav", playlists() / "pl_src" / "media" / "link.wav");
  write(playlists() / "pl_src" / "playlist.json", R"([{"id":"1","type":"audio","path":"media/link.wav"}])");
  auto ignore = [](std::int64_t, std::int64_t) {};
  Show show("s", "S", {"pl_src"}, DateTime::now(), "", {}, {});
  std::string error;
  std::optional<ShowBundleExport> exported = run(service.exportShowBundle(ignore, {}, playlists().string(), show), &error);
  ASSERT_TRUE(exported) << error;
  EXPECT_TRUE(exported->missingMedia.empty());
  std::optional<ShowImportOutcome> imported = run(service.importShowBundle(ignore, playlists().string(), exported->path));
  ASSERT_TRUE(imported);
  const fs::path folder = playlists() / imported->playlistIdMap["pl_src"];
  // The text alone would not prove a copy: the linked file still exists, so a link brought back as
  // a link would read the same.
  EXPECT_FALSE(fs::is_symlink(folder / "media" / "link.wav"));
  EXPECT_EQ(testing::readText(folder / "media" / "link.wav"), "linked bytes");
  std::optional<std::vector<SimpleCue>> cues = *run(storage.loadPlaylist(imported->playlistIdMap["pl_src"]));
  ASSERT_TRUE(cues && cues->size() == 1u);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_EQ(testing::playedBytes(folder, (*cues)[0]), "linked bytes");
}

// Files at the top of a playlist's folder whose names this computer allows and a drive
// would begin, were they the whole name: what the export writes, the import takes.
TEST_F(ShowBundleServiceTest, FilesNamedLikeADriveComeBackAsTheyWent) {
  // On this platform these are plain names; "C:/inside.txt" is a file in a folder called "C:".
  const std::vector<std::string> names = {"a:notes.txt", "C:/inside.txt", "z:", "media/b:cue.wav"};
  for (const std::string& name : names) write(playlists() / "p1" / name, "bytes of " + name);
  write(playlists() / "p1" / "playlist.json", R"([{"id":"1","type":"audio","path":"media/b:cue.wav"}])");
  auto ignore = [](std::int64_t, std::int64_t) {};
  Show show("s", "S", {"p1"}, DateTime::now(), "", {}, {});
  std::optional<ShowBundleExport> exported = run(service.exportShowBundle(ignore, {}, playlists().string(), show));
  ASSERT_TRUE(exported);
  {
    // The names stand in the archive unchanged. The "playlists/p1/" before them keeps the
    // drive-like part from starting the entry's name, which is what gets "C:\evil.txt" refused.
    // The block closes the archive before the import opens it.
    auto reader = ZipArchiveReader::open(exported->path);
    for (const std::string& name : names) EXPECT_TRUE(reader->find("playlists/p1/" + name)) << name;
  }
  std::string error;
  std::optional<ShowImportOutcome> imported = run(service.importShowBundle(ignore, playlists().string(), exported->path), &error);
  ASSERT_TRUE(imported) << error;
  const fs::path folder = playlists() / imported->playlistIdMap["p1"];
  for (const std::string& name : names) EXPECT_EQ(testing::readText(folder / name), "bytes of " + name) << name;
  std::optional<std::vector<SimpleCue>> cues = *run(storage.loadPlaylist(imported->playlistIdMap["p1"]));
  ASSERT_TRUE(cues && cues->size() == 1u);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_EQ(testing::playedBytes(folder, (*cues)[0]), "bytes of media/b:cue.wav");
}

// Names read from a bundle as another copy of the application may write them: normalised
// inside the playlist's folder, and of two entries that land on one file the later wins.
TEST_F(ShowBundleServiceTest, EntriesAreNormalisedInsideTheirFolderAndTheLaterWins) {
  const std::string zip = tmp.file("names.zip");
  // "a/../b.txt" comes down to "b.txt" and meets the later entry of that name, and the backslash
  // in "notes\c.txt" counts as a folder separator. The manifest is doubled too, with a name only
  // in the second. There is no playlist.json, and the import still succeeds.
  testing::writeRawZip(zip, {RawZipEntry::stored("show_manifest.json", R"({"playlist_ids":["p1"]})"),
                             RawZipEntry::stored("playlists/p1/a/../b.txt", "first b"),
                             RawZipEntry::stored("playlists/p1/notes\\c.txt", "c"),
                             RawZipEntry::stored("playlists/p1/b.txt", "second b"),
                             RawZipEntry::stored("show_manifest.json", R"({"name":"Later","playlist_ids":["p1"]})")});
  EXPECT_EQ(detectBundleKind(zip), "show");
  std::optional<ShowImportOutcome> imported = run(service.importShowBundle([](std::int64_t, std::int64_t) {}, playlists().string(), zip));
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->showJson["name"], "Later");
  const fs::path folder = playlists() / imported->playlistIdMap["p1"];
  EXPECT_EQ(testing::readText(folder / "b.txt"), "second b");
  EXPECT_EQ(testing::readText(folder / "notes" / "c.txt"), "c");
  // The name is normalised before folders are made, so the cancelled "a" leaves no empty folder.
  EXPECT_FALSE(fs::exists(folder / "a"));
}

TEST(ShowBundleNames, UniqueAndSafeFileNames) {
  // uniqueFileName adds each name it returns to this set, so the same request gives a new answer
  // each time, with the number placed before the extension. An empty name becomes "audio".
  std::set<std::string> used;
  EXPECT_EQ(ShowBundleService::uniqueFileName("song.mp3", used), "song.mp3");
  EXPECT_EQ(ShowBundleService::uniqueFileName("song.mp3", used), "song-1.mp3");
  EXPECT_EQ(ShowBundleService::uniqueFileName("song.mp3", used), "song-2.mp3");
  EXPECT_EQ(ShowBundleService::uniqueFileName("", used), "audio");
  // Each forbidden character becomes one underscore, with runs not merged: the six after c give
  // six. The blank stays.
  EXPECT_EQ(ShowBundleService::safeFileName("a<b>:c\"/\\|?* d"), "a_b__c______ d");
}

}  // namespace
}  // namespace corvane
