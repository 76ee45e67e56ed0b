#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "app/library/bundles/playlist_bundle_service.h"
#include "app/library/bundles/sha256.h"
#include "app/storage/corvane_storage_service.h"
#include "tests/support/raw_zip.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::RawZipEntry;

template <class T>
Task<void> capture(Task<T> task, std::optional<T>& out) {
  T value = co_await std::move(task);
  out.emplace(std::move(value));
}

class PlaylistBundleServiceTest : public ::testing::Test {
 protected:
  PlaylistBundleServiceTest() : storage(loop, [this] { return docs.path().string(); }), service(loop, storage, tmp.path()) {}

  template <class T>
  T run(Task<T> task) {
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
  BundleResult exportIt(const std::string& id, const std::string& name) {
    return run(service.exportBundle(progressInto(exportProgress), id, name, playlists().string()));
  }
  BundleResult importIt(const std::string& zip) {
    PlaylistBundleService::ByteProgress onBytes = [this](std::int64_t d, std::int64_t t, int e, int et) {
      importBytes.push_back({d, t, e, et});
    };
    return run(service.importBundle(progressInto(importProgress), playlists().string(), zip, onBytes));
  }
  PlaylistBundleService::Progress progressInto(std::vector<std::pair<std::int64_t, std::int64_t>>& into) {
    return [&into](std::int64_t d, std::int64_t t, const std::string&) { into.emplace_back(d, t); };
  }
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
    if (za) zip_discard(za);
    return out;
  }

  ManualLoop loop;
  testing::TempFolder docs, tmp, elsewhere;
  CorvaneStorageService storage;
  PlaylistBundleService service;
  std::vector<std::pair<std::int64_t, std::int64_t>> exportProgress, importProgress;
  std::vector<std::array<std::int64_t, 4>> importBytes;
};

TEST_F(PlaylistBundleServiceTest, ExportsMediaOnceWithHashesAndImportsThemBack) {
  const fs::path folder = playlists() / "p1";
  write(folder / "media" / "a.mp3", "sound a");
  write(elsewhere.path() / "b.mp3", "sound b");
  write(elsewhere.path() / "x" / "a.mp3", "another a");
  const std::string b = (elsewhere.path() / "b.mp3").string(), a2 = (elsewhere.path() / "x" / "a.mp3").string();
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
  EXPECT_EQ(*exported.path, (tmp.path() / "My__show.corvane.zip").string());
  EXPECT_EQ(exported.warnings, std::vector<std::string>{"Audio not found: gone.mp3"});
  EXPECT_EQ(exportProgress.back().first, exportProgress.back().second);

  std::map<std::string, std::string> entries = zipEntries(*exported.path);
  std::vector<std::string> names;
  for (auto& [k, v] : entries) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"manifest.json", "media/a.mp3", "media/a_2.mp3", "media/b.mp3", "playlist.json"}));
  Json manifest = Json::parse(entries["manifest.json"]);
  EXPECT_EQ(manifest["cue_count"], 6);
  EXPECT_EQ(manifest["audio_file_count"], 3);
  EXPECT_EQ(manifest["media_sha256"]["media/b.mp3"], sha256Hex("sound b"));
  Json list = Json::parse(entries["playlist.json"]);
  EXPECT_EQ(list[0]["path"], "media/a.mp3");
  EXPECT_EQ(list[0]["has_error"], false);
  EXPECT_EQ(list[2]["path"], "media/a.mp3");  // its file is found in the playlist's media by name
  EXPECT_EQ(list[3]["path"], "media/a_2.mp3");
  EXPECT_EQ(list[4]["path"], "media/gone.mp3");

  storage.setActivePlaylistId("p1");
  BundleResult imported = importIt(*exported.path);
  ASSERT_TRUE(imported.success) << imported.msg;
  EXPECT_EQ(imported.msg, "My: show");
  EXPECT_EQ(storage.activePlaylistId(), *imported.path);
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
  const std::string zip = tmp.file("b.zip");
  testing::writeRawZip(zip, {RawZipEntry::stored("media/a.mp3", "changed"),
                             RawZipEntry::stored("playlist.json", R"({"cues":[
                               {"id":"1","type":"audio","path":"D:\\other\\a.mp3","volume":1.4,"fade_in":-1},
                               {"id":"2","type":"stop","volume":-0.2,"loop":true,"trigger_next":true}]})"),
                             RawZipEntry::stored("manifest.json", R"({"media_sha256":{"media/a.mp3":"00"}})")});
  BundleResult r = importIt(zip);
  ASSERT_TRUE(r.success) << r.msg;
  EXPECT_EQ(r.msg.rfind("Importada ", 0), 0u);
  EXPECT_EQ(r.warnings, std::vector<std::string>{"Integridade falhou: a.mp3"});
  std::optional<std::vector<SimpleCue>> cues = run(storage.loadPlaylist(*r.path));
  ASSERT_TRUE(cues);
  EXPECT_EQ((*cues)[0].volume(), 1.0);
  EXPECT_EQ((*cues)[0].fadeIn(), 0.0);
  EXPECT_FALSE((*cues)[0].hasError());
  EXPECT_EQ((*cues)[1].volume(), 0.0);
  EXPECT_GE(r.corrections, 4);
}

TEST_F(PlaylistBundleServiceTest, AFailedImportLeavesNothingAndKeepsTheActivePlaylist) {
  storage.setActivePlaylistId("before");
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    const char* msg;
  };
  std::vector<Case> cases = {
      {"bad cues after media", {RawZipEntry::stored("media/a.mp3", "a"), RawZipEntry::stored("playlist.json", "[1]")}, "Import error: "},
      {"climbing name", {RawZipEntry::stored("playlist.json", "[]"), RawZipEntry::stored("media/../../../x.mp3", "x")}, "Import error: "},
      {"lying size", {RawZipEntry::stored("playlist.json", "[]"), [] {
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
    EXPECT_TRUE(!fs::exists(playlists()) || fs::is_empty(playlists())) << c.what;
  }
  testing::writeRawZip(tmp.file("e.zip"), {});
  EXPECT_EQ(importIt(tmp.file("e.zip")).msg, "ZIP file empty or corrupted.");
}

}  // namespace
}  // namespace corvane
