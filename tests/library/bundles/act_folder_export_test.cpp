/*
 * Exports one act from a playlist on disk and checks both results, act.json in the work folder and
 * the finished zip. The export is a coroutine, so the test starts it and then turns the loop until
 * the path of the zip has arrived. Only then are the JSON and the entry names read back.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "app/library/bundles/act_folder_export.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Moves the task's result out to the caller; out becoming non-empty is also the sign that ends the
// waiting loop below.
template <class T>
Task<void> capture(Task<T> task, std::optional<T>& out) {
  T value = co_await std::move(task);
  out.emplace(std::move(value));
}

TEST(ActFolderExport, WritesTheActFileAndItsSoundsAndPacksThem) {
  ManualLoop loop;
  testing::TempFolder playlist, tmp;
  fs::create_directories(playlist.path() / "media");
  std::ofstream(playlist.path() / "media" / "a.mp3") << "a";
  std::vector<SimpleCue> cues = {SimpleCue("d", CueType::actDivider, "Act: One ", ""),
                                 SimpleCue("1", CueType::audio, "A", "media/a.mp3"),
                                 SimpleCue("2", CueType::audio, "Gone", "media/gone.mp3"),
                                 SimpleCue("3", CueType::audio, "Climb", "../../a.mp3")};
  fs::path work;
  std::optional<std::string> zip;
  Task<void> task = capture(ActFolderExport::exportActZip(loop, cues, " Act: One ", playlist.path(), tmp.path(), work), zip);
  task.start();
  while (!zip) loop.waitForExternal();
  // The title is trimmed and its colon replaced: " Act: One " gives "Act_ One".
  EXPECT_EQ(fs::path(*zip).filename(), "Act_ One.corvane_act.zip");
  Json act = Json::parse(testing::readText(work / "act" / "act.json"));
  EXPECT_EQ(act["type"], "corvane_act");
  EXPECT_EQ(act["cues"].size(), 4u);
  // A cue whose sound is missing stays in act.json with its path, though no such file is packed.
  EXPECT_EQ(act["cues"][2]["path"], "media/gone.mp3");
  zip_t* za = zip_open(zip->c_str(), ZIP_RDONLY, nullptr);
  ASSERT_NE(za, nullptr);
  std::set<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.insert(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
  zip_discard(za);
  // "../../a.mp3" is looked up by its file name inside the playlist's media only.
  EXPECT_EQ(names, (std::set<std::string>{"act.json", "media/a.mp3"}));
}

}  // namespace
}  // namespace corvane
