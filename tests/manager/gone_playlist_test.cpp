// A playlist the show library took out (a delete, a merge into another) stays out: a change of
// its acts asked for during or after that, and a read of it, write nothing and make nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/manager/holding_file_system.h"
#include "tests/manager/manager_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;

const std::string kOneAct = listJson({cueJson("b1", "actDivider", "Bee"), cueJson("d1", "wait")});

// Every playlist folder of the data folder, by id.
std::vector<std::string> folders(const fs::path& playlists) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(playlists)) {
    if (entry.is_directory()) out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GonePlaylist, AnActRenamedDuringOrAfterItsPlaylistWentIsNotWrittenBack) {
  enum class Removal { deletePlaylist, mergeShow, deleteShow };
  for (const Removal removal : {Removal::deletePlaylist, Removal::mergeShow, Removal::deleteShow}) {
    for (const bool during : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(removal)) + (during ? " during" : " after"));
      HoldingFileSystem files;
      ManagerGraph g{&files};
      g.library({{"s1", "First", {{"p1", kOneAct}, {"p2", kOneAct}}}, {"s2", "Second", {{"p3", kOneAct}}}});
      g.open();
      ASSERT_EQ(g.run(g.state->loadActs("p2")), "");
      // The removal stands at p2's move into the trash, or goes to its end first.
      if (during) files.holdAt("rename " + (g.playlists() / "p2").string());
      g.prompts.confirms.push_back(true);
      switch (removal) {
        case Removal::deletePlaylist: g.state->start(g.state->deletePlaylist("p2", "s1")); break;
        case Removal::mergeShow: g.state->start(g.state->consolidateShow("s1")); break;
        case Removal::deleteShow: g.state->start(g.state->deleteShow("s1")); break;
      }
      if (during) {
        ASSERT_TRUE(g.waitUntil([&] { return files.reached(); }));
      } else {
        ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy; }));
      }
      g.prompts.names.push_back("Renamed");
      g.state->start(g.state->renameAct("p2", 0));
      if (during) files.release();
      const AppLocalizations& texts = g.state->texts();
      const std::string refused = texts.errorSavingPlaylist(texts.operationCouldNotBe());
      ASSERT_TRUE(g.waitUntil([&] { return !g.state->state().busy && g.noticeText() == refused; })) << g.noticeText();
      EXPECT_FALSE(fs::exists(g.playlists() / "p2"));
      const std::vector<std::string> left =
          removal == Removal::deleteShow ? std::vector<std::string>{"p3"} : std::vector<std::string>{"p1", "p3"};
      EXPECT_EQ(folders(g.playlists()), left);

      // Nor does a read of it bring it back, with the light copy of an earlier save left in
      // the backups.
      writeFile(g.data() / "Backups" / "p2_latest.json", R"({"version":1,"playlistId":"p2","cues":)" + kOneAct + "}");
      std::optional<LoadedPlaylist> read = LoadedPlaylist{};
      auto reading = [&]() -> Task<void> {
        Task<std::optional<LoadedPlaylist>> opening = g.storage.openPlaylist("p2");
        read = co_await std::move(opening);
      };
      ASSERT_EQ(g.run(reading()), "");
      EXPECT_FALSE(read.has_value());
      EXPECT_FALSE(fs::exists(g.playlists() / "p2"));
      auto indexing = [&]() -> Task<void> {
        Task<PlaylistIndex> loading = g.storage.loadPlaylistIndex();
        const PlaylistIndex index = co_await std::move(loading);
        EXPECT_FALSE(index.playlists.contains("p2"));
      };
      ASSERT_EQ(g.run(indexing()), "");
    }
  }
}

}  // namespace
