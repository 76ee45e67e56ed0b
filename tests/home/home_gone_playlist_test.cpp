// The open playlist taken out of the library (trashed, merged into another) while the home
// screen edits it: its save is refused, the list kept aside, and the screen goes on with a
// playlist the library still holds; nothing is written under the gone id.
#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

class HomeGonePlaylistTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    build([this](HomeDependencies& d) {
      d.startup.loadPlaylistIndex = [this]() -> Task<std::optional<PlaylistIndexSnapshot>> { co_return index; };
    });
  }
  std::optional<PlaylistIndexSnapshot> index;
};

TEST_F(HomeGonePlaylistTest, ARefusedSaveOfAGonePlaylistKeepsTheListAndTurnsToOneThatIsThere) {
  struct Case {
    const char* name;
    std::optional<std::string> active;  // the index's active id after the removal
    PlaylistNames listed;
    std::string shown;  // the playlist open afterwards; "": none
  };
  const Case cases[] = {
      {"the index's active one", "pl3", {{"pl2", "Two"}, {"pl3", "Three"}}, "pl3"},
      {"the first listed", std::nullopt, {{"pl2", "Two"}, {"pl3", "Three"}}, "pl2"},
      {"none opens", "pl9", {{"pl9", "Unreadable"}}, ""},
  };
  const std::string changed = "The playlist was changed elsewhere and read again. Your unsaved version is in ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build([this](HomeDependencies& d) {
      d.startup.loadPlaylistIndex = [this]() -> Task<std::optional<PlaylistIndexSnapshot>> { co_return index; };
    });
    repository.kept.clear();
    repository.saves.clear();
    indexSaves.clear();
    repository.playlists = {{"pl2", {cueOf("two")}}, {"pl3", {cueOf("three")}}};
    load({cueOf("a"), cueOf("b")}, "pl1");
    state->replaceCueAt(0, state->document().cues().front().copyWith({.title = std::string("Edited")}));

    // The show manager trashes pl1: its revision moves on, its files go, the index forgets it.
    ++repository.revisions["pl1"].changesElsewhere;
    repository.playlists.erase("pl1");
    index = PlaylistIndexSnapshot{c.active, c.listed};

    auto saved = start(state->savePlaylist());
    loop.runUntilIdle();
    EXPECT_EQ(*saved, true);
    ASSERT_EQ(repository.kept.size(), 1u);
    EXPECT_EQ(repository.kept[0].first, "pl1");
    EXPECT_EQ(repository.kept[0].second.front().title(), "Edited");
    EXPECT_EQ(state->document().currentPlaylistId(), c.shown);
    EXPECT_EQ(state->document().playlists(), c.listed);
    if (!c.shown.empty()) {
      EXPECT_EQ(state->document().cues(), repository.playlists[c.shown]);
      EXPECT_EQ(indexSaves, std::vector<std::string>{c.shown});
    } else {
      EXPECT_TRUE(state->document().cues().empty());
    }
    EXPECT_EQ(banner(), changed + "CorvaneData/Backups/pl1_refused_1.json");
    // Nothing under the gone id, then or at the next save.
    auto next = start(state->savePlaylist());
    loop.runUntilIdle();
    EXPECT_FALSE(repository.playlists.contains("pl1"));
    for (const auto& [id, at] : repository.saves) EXPECT_NE(id, "pl1");
  }
}

}  // namespace
}  // namespace corvane
