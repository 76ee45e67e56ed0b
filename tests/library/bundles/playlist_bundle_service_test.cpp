/*
 * Runs the playlist bundle service end to end on real temporary folders: playlists are written to
 * disk, exported to a zip, imported again, and compared through the storage service and the files
 * left behind. Hand-made raw zips supply the damaged, hostile or unusual archives that an export
 * would not produce. The fixture drives the asynchronous service from plain test code by pumping a
 * manual loop until a result arrives. A second fixture adds a pose library and a service that
 * carries poses, groups and their sounds along with the playlist.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "app/library/bundles/playlist_bundle_service.h"
#include "app/library/bundles/sha256.h"
#include "app/vision/bundle_pose_library_adapter.h"
#include "awkward_sounds.h"
#include "app/vision/pose_gesture_manager.h"
#include "platform/prefs/memory_preference_store.h"
#include "app/storage/corvane_storage_service.h"
#include "tests/support/raw_zip.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::RawZipEntry;

// The task is taken by value so that it lives in this coroutine's frame while it is awaited. The
// result goes out by reference, so the caller's optional must outlive the coroutine; an optional
// also spares T a default constructor.
template <class T>
Task<void> capture(Task<T> task, std::optional<T>& out) {
  T value = co_await std::move(task);
  out.emplace(std::move(value));
}

// Each test gets its own loop and folders. Storage sees docs as the documents folder, tmp is
// handed to the service and also holds the test archives, and elsewhere stands for sounds outside
// any playlist.
class PlaylistBundleServiceTest : public ::testing::Test {
 protected:
  PlaylistBundleServiceTest() : storage(loop, [this] { return docs.path().string(); }), service(loop, storage, tmp.path()) {}

  // Turns a task into an ordinary call: start it, drain the loop, and as long as there is no
  // result wait for work finishing outside the loop and drain again. A wait that reports false is
  // recorded as a test failure.
  template <class T>
  T run(Task<T> task) {
    // Declared before the wrapper, so it is destroyed after the coroutine that refers to it.
    std::optional<T> out;
    Task<void> wrapper = capture(std::move(task), out);
    wrapper.start();
    loop.runUntilIdle();
    while (!out) {
      EXPECT_TRUE(loop.waitForExternal());
      loop.runUntilIdle();
    }
    return std::move(*out);
  }
  fs::path playlists() { return run(storage.playlistsDirectory()); }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Progress is appended to exportProgress and not cleared between calls, so a test looks at
  // back() for the latest report.
  BundleResult exportIt(const std::string& id, const std::string& name) {
    return run(service.exportBundle(progressInto(exportProgress), id, name, playlists().string()));
  }
  BundleResult importIt(const std::string& zip) {
    // The four numbers are kept in the order they are reported: bytes done, bytes in total, then
    // the entry counts done and in total.
    PlaylistBundleService::ByteProgress onBytes = [this](std::int64_t d, std::int64_t t, int e, int et) {
      importBytes.push_back({d, t, e, et});
    };
    return run(service.importBundle(progressInto(importProgress), playlists().string(), zip, onBytes));
  }
  // The returned callback holds a reference to the vector, which is a fixture member and so
  // outlives the call. The text of each report is dropped.
  PlaylistBundleService::Progress progressInto(std::vector<std::pair<std::int64_t, std::int64_t>>& into) {
    return [&into](std::int64_t d, std::int64_t t, const std::string&) { into.emplace_back(d, t); };
  }
  // Reads a whole archive into a map. The keys come out sorted, not in archive order, and of two
  // entries with one name the later stays. An archive that cannot be opened gives an empty map, so
  // the asserts on its contents fail.
  static std::map<std::string, std::string> zipEntries(const std::string& path) {
    std::map<std::string, std::string> out;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      out[st.name] = data;
    }
    // Discard closes the archive without trying to write anything back.
    if (za) zip_discard(za);
    return out;
  }

  // Members are built in this order: storage needs the loop, and service needs the loop, storage
  // and tmp.path(), so those must stay declared above them.
  ManualLoop loop;
  testing::TempFolder docs, tmp, elsewhere;
  CorvaneStorageService storage;
  PlaylistBundleService service;
  std::vector<std::pair<std::int64_t, std::int64_t>> exportProgress, importProgress;
  std::vector<std::array<std::int64_t, 4>> importBytes;
};

TEST_F(PlaylistBundleServiceTest, ExportsMediaOnceWithHashesAndImportsThemBack) {
  // Three different sounds, two of them called a.mp3, so the export has to tell files apart by
  // more than their file name.
  const fs::path folder = playlists() / "p1";
  write(folder / "media" / "a.mp3", "sound a");
  write(elsewhere.path() / "b.mp3", "sound b");
  write(elsewhere.path() / "x" / "a.mp3", "another a");
  const std::string b = (elsewhere.path() / "b.mp3").string(), a2 = (elsewhere.path() / "x" / "a.mp3").string();
  // The cues cover a path relative to the playlist, absolute paths outside it, a path from another
  // computer, a second file of a name already used, a missing file, an old cue type and a cue
  // without sound. The first also carries a stale error flag.
  write(folder / "playlist.json", R"([
    {"id":"1","type":"audio","title":"A","path":"media/a.mp3","has_error":true},
    {"id":"2","type":"audio","title":"B","path":")" + b + R"("},
    {"id":"3","type":"audio","title":"A again","path":"C:\\old\\a.mp3"},
    {"id":"4","type":"audio","title":"A2","path":")" + a2 + R"("},
    {"id":"5","type":"audio","title":"Gone","path":"/nowhere/gone.mp3"},
    {"id":"6","type":"play","title":"legacy"},
    {"id":"7","type":"stop","title":"S","path":""}])");
  BundleResult exported = exportIt("p1", "My: show");
  ASSERT_TRUE(exported.success) << exported.msg;
  // The colon and the space each become an underscore in the file name; the playlist's real name
  // survives and comes back as the import's message.
  EXPECT_EQ(*exported.path, (tmp.path() / "My__show.corvane.zip").string());
  EXPECT_EQ(exported.warnings, std::vector<std::string>{"Audio not found: gone.mp3"});
  EXPECT_EQ(exportProgress.back().first, exportProgress.back().second);

  std::map<std::string, std::string> entries = zipEntries(*exported.path);
  std::vector<std::string> names;
  for (auto& [k, v] : entries) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "media/a.mp3", "media/a_2.mp3", "media/b.mp3", "playlist.json"}));
  Json manifest = Json::parse(entries["manifest.json"]);
  // Seven cues were written and six are exported. The first five keep their positions, which the
  // indexes below rely on.
  EXPECT_EQ(manifest["cue_count"], 6);
  // Cues 1 and 3 share a.mp3, so the files are a.mp3, b.mp3 and a_2.mp3; the missing sound is not
  // counted.
  EXPECT_EQ(manifest["audio_file_count"], 3);
  EXPECT_EQ(manifest["media_sha256"]["media/b.mp3"], sha256Hex("sound b"));
  Json list = Json::parse(entries["playlist.json"]);
  EXPECT_EQ(list[0]["path"], "media/a.mp3");
  // The flag was true in the source and is cleared because the file was found.
  EXPECT_EQ(list[0]["has_error"], false);
  EXPECT_EQ(list[2]["path"], "media/a.mp3");  // its file is found in the playlist's media by name
  EXPECT_EQ(list[3]["path"], "media/a_2.mp3");
  // A missing sound still gets a media path under its own name, though no such entry is in the
  // archive. On import this becomes the one correction and a cue marked with an error.
  EXPECT_EQ(list[4]["path"], "media/gone.mp3");

  // Another playlist is active beforehand, so the import is seen to switch to the new one.
  storage.setActivePlaylistId("p1");
  BundleResult imported = importIt(*exported.path);
  ASSERT_TRUE(imported.success) << imported.msg;
  EXPECT_EQ(imported.msg, "My: show");
  EXPECT_EQ(storage.activePlaylistId(), *imported.path);
  // The lengths of "sound a", "sound b" and "another a", 23 in all. The byte total covers the
  // three media files and leaves out the JSON entries.
  const std::int64_t mediaBytes = 7 + 7 + 9;
  EXPECT_EQ(importBytes.back(), (std::array<std::int64_t, 4>{mediaBytes, mediaBytes, 3, 3}));
  EXPECT_EQ(importProgress.back(), (std::pair<std::int64_t, std::int64_t>{6, 6}));
  EXPECT_EQ(imported.corrections, 1);  // the missing sound
  const fs::path media = playlists() / *imported.path / "media";
  EXPECT_EQ(testing::readText(media / "a_2.mp3"), "another a");
  std::optional<std::vector<SimpleCue>> cues = run(storage.loadPlaylist(*imported.path));
  ASSERT_TRUE(cues);
  ASSERT_EQ(cues->size(), 6u);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_TRUE((*cues)[4].hasError());
}

TEST_F(PlaylistBundleServiceTest, ImportRepairsCuesAndReportsIntegrityFailures) {
  // The media comes before the playlist and the manifest, so its expected hash is not known yet
  // when a reader going in order meets it. The manifest holds no name, and its hash is
  // deliberately wrong.
  const std::string zip = tmp.file("b.zip");
  testing::writeRawZip(zip, {RawZipEntry::stored("media/a.mp3", "changed"),
                             RawZipEntry::stored("playlist.json", R"({"cues":[
                               {"id":"1","type":"audio","path":"D:\\other\\a.mp3","volume":1.4,"fade_in":-1},
                               {"id":"2","type":"stop","volume":-0.2,"loop":true,"trigger_next":true}]})"),
                             RawZipEntry::stored("manifest.json", R"({"media_sha256":{"media/a.mp3":"00"}})")});
  BundleResult r = importIt(zip);
  ASSERT_TRUE(r.success) << r.msg;
  // rfind with position 0 can match at the start alone, which makes it a prefix test. Without a
  // name in the manifest the message falls back to a generated one.
  EXPECT_EQ(r.msg.rfind("Importada ", 0), 0u);
  // A hash mismatch is a warning, not a failure: the file is kept and the cue using it is not in
  // error below.
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Integridade falhou: a.mp3"});
  std::optional<std::vector<SimpleCue>> cues = run(storage.loadPlaylist(*r.path));
  ASSERT_TRUE(cues);
  // Out of range values are pulled to the nearest limit: 1.4 becomes 1.0, a fade of -1 becomes 0,
  // and the volume of -0.2 below becomes 0.
  EXPECT_EQ((*cues)[0].volume(), 1.0);
  EXPECT_EQ((*cues)[0].fadeIn(), 0.0);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_EQ((*cues)[1].volume(), 0.0);
  // The three clamped numbers make 3, so at least one further repair, such as the foreign path or
  // the flags on the stop cue, has to be counted too.
  EXPECT_GE(r.corrections, 4);
}

TEST_F(PlaylistBundleServiceTest, AFailedImportLeavesNothingAndKeepsTheActivePlaylist) {
  // A recognizable id, so that any change of the active playlist by a failed import shows.
  storage.setActivePlaylistId("before");
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    const char* msg;
  };
  // In most cases a good entry stands before the bad one, so the import may already have work to
  // undo when it fails. The last field is the start of the expected message, as the rest may
  // depend on the error's details.
  std::vector<Case> cases = {
      {"bad cues after media", {RawZipEntry::stored("media/a.mp3", "a"), RawZipEntry::stored("playlist.json", "[1]")}, "Import error: "},
      {"control character", {RawZipEntry::stored("media/a.mp3", "a"), RawZipEntry::stored("media/b\x01.mp3", "x"),
                             RawZipEntry::stored("playlist.json", "[]")}, "Import error: "},
      {"dot file name", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("media/a.mp3", "a"),
                         RawZipEntry::stored("media/..", "x")}, "Import error: refused entry name media/.."},
      {"drive name", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("media/a.mp3", "a"),
                      RawZipEntry::stored("C:/media/b.mp3", "x")}, "Import error: refused entry name (drive name)"},
      {"share name", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("\\\\server\\share\\media\\b.mp3", "x")},
       "Import error: refused entry name (rooted name)"},
      {"lying size", {RawZipEntry::stored("playlist.json", "[]"), [] {
                        // The entry is made from 100000 bytes and then declares 10, so an import
                        // that trusted the declared size would unpack far more than it agreed to.
                        RawZipEntry e = RawZipEntry::deflated("media/a.mp3", std::string(100000, 'a'));
                        e.size = 10;
                        return e;
                      }()},
       "Import error: "},
      {"manifest only", {RawZipEntry::stored("manifest.json", "{}")}, "No playlist file found in the ZIP."},
  };
  for (const Case& c : cases) {
    const std::string zip = tmp.file("f.zip");
    testing::writeRawZip(zip, c.entries);
    BundleResult r = importIt(zip);
    EXPECT_FALSE(r.success) << c.what;
    EXPECT_EQ(r.msg.rfind(c.msg, 0), 0u) << c.what << ": " << r.msg;
    EXPECT_EQ(storage.activePlaylistId(), "before") << c.what;
    // A missing playlists folder and an empty one are both fine. The folder is shared by all the
    // cases, so anything left behind would show here.
    EXPECT_TRUE(!fs::exists(playlists()) || fs::is_empty(playlists())) << c.what;
  }
  // An archive without entries has a message of its own, compared whole and without the usual
  // prefix.
  testing::writeRawZip(tmp.file("e.zip"), {});
  EXPECT_EQ(importIt(tmp.file("e.zip")).msg, "ZIP file empty or corrupted.");
}

// A sound of any name this computer allows goes out and comes back with its cue on it, from
// the playlist's media folder or from anywhere else.
TEST_F(PlaylistBundleServiceTest, SoundsOfAnyLegalNameTravelAndComeBackWithTheirCues) {
  for (const testing::AwkwardSound& sound : testing::awkwardSounds()) {
    SCOPED_TRACE(sound.name + (sound.inMedia ? " in media" : " elsewhere"));
    testing::writePlaylistPlaying(playlists(), elsewhere.path(), sound);
    BundleResult exported = exportIt(sound.playlistId(), "names");
    ASSERT_TRUE(exported.success) << exported.msg;
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(exported.warnings.empty()) << exported.warnings.front();
    BundleResult imported = importIt(*exported.path);
    ASSERT_TRUE(imported.success) << imported.msg;
    // No corrections means the cue's path already fitted the unpacked file and needed no repair.
    EXPECT_EQ(imported.corrections, 0);
    std::optional<std::vector<SimpleCue>> cues = run(storage.loadPlaylist(*imported.path));
    ASSERT_TRUE(cues && cues->size() == 1u);
    EXPECT_FALSE((*cues)[0].hasError());
    EXPECT_EQ(testing::playedBytes(playlists() / *imported.path, (*cues)[0]), sound.bytes());
    // The imported copy is removed before the next sound, so each round leaves only its source
    // playlist.
    fs::remove_all(playlists() / *imported.path);
  }
}

// Names read from a bundle as another copy of the application may write them: a media entry
// lands under its file name whatever folders its name climbs through, and of two entries of
// one name the later wins.
TEST_F(PlaylistBundleServiceTest, MediaEntriesLandUnderTheirFileNamesAndTheLaterWins) {
  const std::string zip = tmp.file("names.zip");
  // Two media entries share the file name a.mp3 in different folders, and playlist.json occurs
  // twice: the first lists one cue, the second two. Finding two cues below shows that the second
  // was used.
  testing::writeRawZip(zip, {RawZipEntry::stored("media/../../x.mp3", "climbed"), RawZipEntry::stored("media/a.mp3", "first a"),
                             RawZipEntry::stored("playlist.json", R"([{"id":"1","type":"audio","path":"media/x.mp3"}])"),
                             RawZipEntry::stored("media/sub/a.mp3", "second a"),
                             RawZipEntry::stored("playlist.json", R"([{"id":"1","type":"audio","path":"media/x.mp3"},
                                                                       {"id":"2","type":"audio","path":"media/a.mp3"}])")});
  EXPECT_TRUE(service.verifyBundle(zip).success);
  BundleResult r = importIt(zip);
  ASSERT_TRUE(r.success) << r.msg;
  EXPECT_TRUE(r.warnings.empty());
  const fs::path media = playlists() / *r.path / "media";
  EXPECT_EQ(testing::readText(media / "x.mp3"), "climbed");
  EXPECT_EQ(testing::readText(media / "a.mp3"), "second a");
  // Followed literally from the new playlist's folder, media/../../x.mp3 would end up here, beside
  // the playlists.
  EXPECT_FALSE(fs::exists(playlists() / "x.mp3"));
  std::optional<std::vector<SimpleCue>> cues = run(storage.loadPlaylist(*r.path));
  ASSERT_TRUE(cues);
  ASSERT_EQ(cues->size(), 2u);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_FALSE((*cues)[1].hasError());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// A playlist bundle with the pose library's part: the pose sounds once each, the poses
// pointing at them, the groups; back in, colliding ids are renamed and groups follow them.
class PlaylistBundleVisionTest : public PlaylistBundleServiceTest {
 protected:
  // A second service over the same loop, storage and folder as the base fixture's, but with the
  // pose library attached. The library has a fixed clock of its own; restored sounds go to
  // vision_audio under docs.
  PlaylistBundleVisionTest()
      : library(&prefs, [] { return std::int64_t{1700000000000}; }),
        withVision(loop, storage, tmp.path(), {},
                   BundleVision{bundlePoseLibrary(library, [this] { return (docs.path() / "vision_audio").string(); })}) {}

  // With a sound the pose plays it, without one its action is go. The path is set after the action
  // is assigned, since the assignment would overwrite it, and audio is tested before it is moved
  // from.
  static PoseGesture pose(const std::string& id, std::optional<std::string> audio) {
    PoseGesture p;
    p.id = id;
    p.name = "Pose " + id;
    p.action = PoseAction(audio ? PoseActionType::playAudio : PoseActionType::go);
    p.action.audioPath = std::move(audio);
    return p;
  }

  // The library keeps a pointer to prefs and the service uses the library, so this order of
  // declaration must stay.
  MemoryPreferenceStore prefs;
  PoseGestureManager library;
  PlaylistBundleService withVision;
};

TEST_F(PlaylistBundleVisionTest, PosesTheirSoundsAndGroupsTravelWithThePlaylist) {
  write(playlists() / "p1" / "playlist.json", R"([{"id":"1","type":"stop","title":"S"}])");
  write(elsewhere.path() / "cheer.mp3", "cheer one");
  write(elsewhere.path() / "x" / "cheer.mp3", "cheer two");
  const std::string cheer = (elsewhere.path() / "cheer.mp3").string();
  // A and D share one file, C has another file of the same name, B's file is missing and E has no
  // sound. They are added in order, so A to E are 0 to 4 here and 5 to 9 once imported again.
  ASSERT_TRUE(library.addPose(pose("A", cheer)));
  ASSERT_TRUE(library.addPose(pose("B", "/nowhere/gone.mp3")));
  ASSERT_TRUE(library.addPose(pose("C", (elsewhere.path() / "x" / "cheer.mp3").string())));
  ASSERT_TRUE(library.addPose(pose("D", cheer)));
  ASSERT_TRUE(library.addPose(pose("E", std::nullopt)));
  const PoseGroup group = library.createGroup("Palco");
  library.addPoseToGroup("A", group.id);
  library.addPoseToGroup("B", group.id);

  BundleResult exported = run(withVision.exportBundle(progressInto(exportProgress), "p1", "P", playlists().string()));
  ASSERT_TRUE(exported.success) << exported.msg;
  EXPECT_EQ(exported.warnings, std::vector<std::string>{"Áudio Vision não encontrado: gone.mp3"});
  // Read straight from the archive, because zipEntries sorts by name and would hide the order.
  std::vector<std::string> order;
  {
    zip_t* za = zip_open(exported.path->c_str(), ZIP_RDONLY, nullptr);
    for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) order.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
    if (za) zip_discard(za);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"playlist.json", "vision/audio/cheer.mp3", "vision/audio/cheer_v1.mp3",
                                             "vision/poses.json", "vision/groups.json", "manifest.json"}));
  std::map<std::string, std::string> entries = zipEntries(*exported.path);
  EXPECT_EQ(entries["vision/audio/cheer_v1.mp3"], "cheer two");
  const Json poses = Json::parse(entries["vision/poses.json"]);
  ASSERT_EQ(poses.size(), 5u);
  EXPECT_EQ(poses[0]["action"]["audioPath"], "vision/audio/cheer.mp3");
  EXPECT_EQ(poses[1]["action"]["audioPath"], "/nowhere/gone.mp3");  // not found: kept as it was
  EXPECT_EQ(poses[3]["action"]["audioPath"], "vision/audio/cheer.mp3");
  const Json manifest = Json::parse(entries["manifest.json"]);
  // Distinct files are counted, not poses: A, C and D have sounds that exist, but A and D use the
  // same one.
  EXPECT_EQ(manifest["vision_audio_count"], 2);
  EXPECT_EQ(manifest["has_vision_data"], true);
  EXPECT_EQ(manifest["warnings"], Json::array({"Áudio Vision não encontrado: gone.mp3"}));

  // Into the same library: every id is taken, every group name too.
  BundleResult imported = run(withVision.importBundle(progressInto(importProgress), playlists().string(), *exported.path));
  ASSERT_TRUE(imported.success) << imported.msg;
  EXPECT_EQ(imported.warnings, std::vector<std::string>{"Áudio Vision não restaurado: gone.mp3"});
  // Renaming ids and groups is not counted as a correction, and neither is the sound that could
  // not be restored, which only gives a warning.
  EXPECT_EQ(imported.corrections, 0);
  const std::vector<PoseGesture> all = library.poses();
  ASSERT_EQ(all.size(), 10u);
  // New ids and file names are built from the loop's wall time. It is read after the import, so
  // the expected names hold only while that clock stands still.
  const std::string ms = std::to_string(loop.wallNow());
  EXPECT_EQ(all[5].id, ms + "_imp_0");
  const fs::path restored = docs.path() / "vision_audio" / (ms + "_import_cheer.mp3");
  EXPECT_EQ(all[5].action.audioPath, restored.string());
  EXPECT_EQ(testing::readText(restored), "cheer one");
  // D points to the same restored file as A, so the shared sound is unpacked once.
  EXPECT_EQ(all[8].action.audioPath, restored.string());
  EXPECT_EQ(testing::readText(*all[7].action.audioPath), "cheer two");
  const std::vector<PoseGroup> groups = library.groups();
  ASSERT_EQ(groups.size(), 4u);  // the library's own "Geral" travels too
  EXPECT_EQ(groups[2].name, "Geral (importado)");
  EXPECT_EQ(groups[3].name, "Palco (importado)");
  // A and B were renamed on the way in, and the group lists their new ids, not the ones of the
  // poses already in the library.
  EXPECT_EQ(groups[3].poseIds, (std::vector<std::string>{all[5].id, all[6].id}));
}

// A bad pose is skipped and counted; a bad groups file fails only its own part; the
// playlist still imports. A bundle without a pose part leaves the library alone.
TEST_F(PlaylistBundleVisionTest, DamagedPosePartsBecomeWarningsNotFailures) {
  const std::string zip = (tmp.path() / "hostile.zip").string();
  const std::string good = pose("P", std::nullopt).toJson().dump();
  // The pose list holds a number where an object belongs, then the same valid pose twice; the
  // groups are an object where a list belongs.
  testing::writeRawZip(zip, {RawZipEntry::stored("playlist.json", "[]"),
                             RawZipEntry::stored("vision/poses.json", "[7, " + good + ", " + good + "]"),
                             RawZipEntry::stored("vision/groups.json", R"({"not":"a list"})")});
  BundleResult imported = run(withVision.importBundle(progressInto(importProgress), playlists().string(), zip));
  ASSERT_TRUE(imported.success) << imported.msg;
  ASSERT_EQ(imported.warnings.size(), 2u) << ::testing::PrintToString(imported.warnings);
  EXPECT_EQ(imported.warnings[0].rfind("Pose ignorada (erro de formato): ", 0), 0u) << imported.warnings[0];
  EXPECT_EQ(imported.warnings[1].rfind("Erro ao processar grupos Vision: ", 0), 0u) << imported.warnings[1];
  // Only the skipped pose counts as a correction; the unusable groups part is reported as a
  // warning alone.
  EXPECT_EQ(imported.corrections, 1);
  ASSERT_EQ(library.poses().size(), 2u);  // an id named twice is not a re-recording
  // The id is still free when the first copy arrives, so it is kept.
  EXPECT_EQ(library.poses()[0].id, "P");
  // The suffix counts usable poses from 0. The second copy is at position 2 in the list but gets
  // 1, because the skipped number before it takes none.
  EXPECT_EQ(library.poses()[1].id, std::to_string(loop.wallNow()) + "_imp_1");

  const std::string plain = (tmp.path() / "plain.zip").string();
  // It has a pose sound but no poses.json, which makes it a bundle without a pose part.
  testing::writeRawZip(plain, {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("vision/audio/x.mp3", "x")});
  ASSERT_TRUE(run(withVision.importBundle(progressInto(importProgress), playlists().string(), plain)).success);
  EXPECT_EQ(library.poses().size(), 2u);
  // is_empty throws on a missing path, so this also relies on the folder having been created by
  // then.
  EXPECT_TRUE(fs::is_empty(docs.path() / "vision_audio"));  // its sound is not unpacked either
}

}  // namespace
}  // namespace corvane
