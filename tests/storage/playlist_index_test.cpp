/*
 * Pins down how the playlist index is read, repaired and saved. A typical test writes index files
 * and playlist folders by hand, loads through the storage service, then compares the returned
 * index, the exact bytes on disk and the revision counter. The counter separates a repair that was
 * saved from one made in the answer alone. The last test overlaps a load with a save to check that
 * the repair yields to the newer data.
 */
#include "app/storage/playlist_index.h"

#include <gtest/gtest.h>

#include "base/async.h"
#include "base/json.h"
#include "tests/storage/playlist_fixture.h"

using namespace corvane;
using namespace corvane::testing_support;

namespace {

PlaylistNames names(std::initializer_list<std::pair<std::string, std::string>> entries) {
  PlaylistNames out;
  for (const auto& [id, name] : entries) out.set(id, name);
  return out;
}

// Copies the pairs in iteration order, so comparing the result checks the order of the playlists
// as well as their names.
std::vector<std::pair<std::string, std::string>> entries(const PlaylistNames& n) {
  return {n.begin(), n.end()};
}

class PlaylistIndexTest : public PlaylistFixture {
 protected:
  fs::path indexFile() const { return data() / "playlists_index.json"; }
  // A folder counts as a playlist through its playlist.json; an empty list is enough.
  void makePlaylist(const std::string& id) { writeText(playlistFile(id), "[]"); }
};

TEST_F(PlaylistIndexTest, NothingOnDiskGivesTheFreshIndexAndSavesNothing) {
  PlaylistIndex index = run(storage.loadPlaylistIndex());
  EXPECT_EQ(index, PlaylistIndex::fresh());
  EXPECT_FALSE(fs::exists(indexFile()));
  EXPECT_EQ(revision(), 0);
}

// The placeholder "default" has no folder, so it is dropped once real ones turn up. "b" is made
// before "a", yet "a" comes first and becomes active: found folders are taken in sorted order, not
// in order of creation. The repair counts as one save and also refreshes the light copy in the
// backups folder.
TEST_F(PlaylistIndexTest, ALoneDefaultGivesWayToThePlaylistFoldersFound) {
  writeText(indexFile(), R"({"activeId":"default","playlists":{"default":"Default"}})");
  makePlaylist("b");
  makePlaylist("a");
  // Without a playlist.json this folder must not be listed.
  fs::create_directories(data() / "Playlists" / "no_file");

  PlaylistIndex index = run(storage.loadPlaylistIndex());

  EXPECT_EQ(index.activeId, "a");
  EXPECT_EQ(entries(index.playlists), (std::vector<std::pair<std::string, std::string>>{{"a", "a"}, {"b", "b"}}));
  EXPECT_EQ(storage.activePlaylistId(), "a");
  const std::string saved = R"({"activeId":"a","playlists":{"a":"a","b":"b"}})";
  EXPECT_EQ(readText(indexFile()), saved);
  EXPECT_EQ(readText(backups() / "playlists_index_latest.json"), saved);
  EXPECT_EQ(revision(), 1);
}

// "x" keeps its stored name "Mine". For new folders, "_" and "-" become spaces, so "my_show-2" is
// named "my show 2"; "__" leaves nothing readable and gets "Playlist". It is listed ahead of
// "my_show-2" because "_" sorts before "m".
TEST_F(PlaylistIndexTest, UnlistedFoldersAreAddedAtTheEndWithNamesFromTheirIds) {
  writeText(indexFile(), R"({"activeId":"x","playlists":{"x":"Mine"}})");
  makePlaylist("x");
  makePlaylist("my_show-2");
  makePlaylist("__");
  makePlaylist("bad:name");  // could never be opened as an id

  PlaylistIndex index = run(storage.loadPlaylistIndex());

  EXPECT_EQ(index.activeId, "x");
  EXPECT_EQ(entries(index.playlists), (std::vector<std::pair<std::string, std::string>>{
                                          {"x", "Mine"}, {"__", "Playlist"}, {"my_show-2", "my show 2"}}));
  EXPECT_EQ(revision(), 1);
}

// "gone" has no folder but stays listed: a missing folder is no reason to drop an entry or to
// save.
TEST_F(PlaylistIndexTest, AnIndexThatListsEveryFolderIsNotRewritten) {
  const std::string text = R"({"activeId":"a","playlists":{"a":"A","gone":"Gone"}})";
  writeText(indexFile(), text);
  makePlaylist("a");
  PlaylistIndex index = run(storage.loadPlaylistIndex());
  EXPECT_EQ(entries(index.playlists).size(), 2u);
  EXPECT_EQ(readText(indexFile()), text);
  EXPECT_EQ(revision(), 0);
}

// With no folders on disk, the switch from "zzz" to "a" happens in the answer alone and the file
// keeps its text. Once folder "b" exists, the same correction is written. The active id is still
// "a", the first listed, even though "b" is the one with a folder.
TEST_F(PlaylistIndexTest, AnUnknownActiveIdTakesTheFirstListedAndIsSavedOnlyWhenAFolderExists) {
  const std::string text = R"({"activeId":"zzz","playlists":{"a":"A","b":"B"}})";
  writeText(indexFile(), text);
  EXPECT_EQ(run(storage.loadPlaylistIndex()).activeId, "a");
  EXPECT_EQ(readText(indexFile()), text);

  makePlaylist("b");
  EXPECT_EQ(run(storage.loadPlaylistIndex()).activeId, "a");
  EXPECT_EQ(readText(indexFile()), R"({"activeId":"a","playlists":{"a":"A","b":"B"}})");
}

TEST_F(PlaylistIndexTest, FallbackChainUsesTheFirstUsableFileAndPutsItBack) {
  const std::string good = R"({"activeId":"a","playlists":{"a":"A"}})";
  struct Case {
    const char* name;
    // No value means the file is absent, which is a different case from one with unreadable text.
    std::optional<std::string> main, bak, tmp;
    std::string expectedActive;
  };
  // The files are tried in the order main, .bak, .tmp. In the second case the JSON is valid, but a
  // name that is the number 3 makes the whole file unusable, so the load moves on instead of
  // keeping part of it.
  const Case cases[] = {
      {"main invalid JSON, bak good", "{not json", good, std::nullopt, "a"},
      {"main wrongly typed, bak good", R"({"activeId":"a","playlists":{"a":3}})", good, std::nullopt, "a"},
      {"main missing, bak damaged, tmp good", std::nullopt, "[1,2", good, "a"},
      {"nothing usable", "x", "y", "z", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, including files put back or set aside, so that each case
    // sees just its own.
    fs::remove_all(data());
    const std::string path = indexFile().string();
    if (c.main) writeText(path, *c.main);
    if (c.bak) writeText(path + ".bak", *c.bak);
    if (c.tmp) writeText(path + ".tmp", *c.tmp);

    PlaylistIndex index = run(storage.loadPlaylistIndex());

    EXPECT_EQ(index.activeId, c.expectedActive);
    if (c.expectedActive == "a") {
      EXPECT_EQ(readText(path), good);
      // Putting the fallback back never costs the good copy: from .bak the damaged main file
      // is set aside rather than kept as the new .bak.
      if (c.bak && *c.bak == good) {
        EXPECT_EQ(readText(path + ".bak"), good);
      }
    }
  }
}

TEST_F(PlaylistIndexTest, ADamagedIndexPutBackFromItsBackupIsSetAsideAndLogged) {
  const std::string path = indexFile().string();
  const std::string good = R"({"activeId":"a","playlists":{"a":"A"}})";
  // The text breaks off in the middle of an entry, like a write that was cut short. These same
  // bytes must turn up in the file set aside.
  writeText(path, R"({"activeId":"a","playlists":{"a":"A","b")");
  writeText(path + ".bak", good);

  EXPECT_EQ(run(storage.loadPlaylistIndex()).activeId, "a");

  EXPECT_EQ(readText(path), good);
  EXPECT_EQ(readText(path + ".bak"), good);
  // The name can be matched in full because the time stamp is the same on every run.
  const fs::path aside = data() / "playlists_index.json.damaged-20231114T221320.000Z";
  EXPECT_EQ(readText(aside), R"({"activeId":"a","playlists":{"a":"A","b")");
  const std::string log = eventLogText();
  // The log line is expected in Spanish even though the fixture sets English, so rewording or
  // translating it breaks this test.
  EXPECT_NE(log.find("playlists_index.json.damaged-20231114T221320.000Z; restaurado de playlists_index.json.bak"),
            std::string::npos)
      << log;
}

// The light copy is consulted when the index holds nothing but "default" and there are no folders.
// Its active id "gone" is not in its own list, so the first entry "p" is taken. The result stays
// in memory: the index file keeps its text and the revision stays 0.
TEST_F(PlaylistIndexTest, ALoneDefaultWithNoFoldersComesBackFromTheLightCopyWithoutASave) {
  const std::string text = R"({"activeId":"default","playlists":{"default":"Default"}})";
  writeText(indexFile(), text);
  writeText(backups() / "playlists_index_latest.json", R"({"activeId":"gone","playlists":{"p":"P","q":"Q"}})");

  PlaylistIndex index = run(storage.loadPlaylistIndex());

  EXPECT_EQ(index.activeId, "p");
  EXPECT_EQ(entries(index.playlists), (std::vector<std::pair<std::string, std::string>>{{"p", "P"}, {"q", "Q"}}));
  EXPECT_EQ(readText(indexFile()), text);
  EXPECT_EQ(revision(), 0);
}

TEST_F(PlaylistIndexTest, IdsThatCouldLeaveThePlaylistsFolderAreDroppedOnRead) {
  // In the raw string, "a\\b" is the JSON escape for an id with one backslash. Both separators are
  // refused, and the active id "../.." falls back to "a", the one entry left.
  writeText(indexFile(), R"({"activeId":"../..","playlists":{"../x":"Evil","a\\b":"Evil","a":"A"}})");
  PlaylistIndex index = run(storage.loadPlaylistIndex());
  EXPECT_EQ(index.activeId, "a");
  EXPECT_EQ(entries(index.playlists), (std::vector<std::pair<std::string, std::string>>{{"a", "A"}}));
}

TEST_F(PlaylistIndexTest, SaveWritesNullForNoActiveIdAndRefusesUnsafeIds) {
  run(storage.savePlaylistIndex(std::nullopt, names({{"a", "A"}})));
  EXPECT_EQ(readText(indexFile()), R"({"activeId":null,"playlists":{"a":"A"}})");
  EXPECT_EQ(run(storage.loadPlaylistIndex()).activeId, "a");

  // First a listed id is bad, then the active id alone, so both are checked. Refusal comes before
  // any write: the file keeps its text and the revision still counts just the first save.
  EXPECT_THROW(run(storage.savePlaylistIndex("a", names({{"../b", "B"}}))), InvalidPlaylistIdError);
  EXPECT_THROW(run(storage.savePlaylistIndex("a/b", names({{"a", "A"}}))), InvalidPlaylistIdError);
  EXPECT_EQ(readText(indexFile()), R"({"activeId":null,"playlists":{"a":"A"}})");
  EXPECT_EQ(revision(), 1);
}

// The counter goes up after the await, so a task that throws is not counted and the waiting test
// would time out instead of passing.
Task<void> loadCounting(CorvaneStorageService& storage, int& finished) {
  Task<PlaylistIndex> loading = storage.loadPlaylistIndex();
  co_await std::move(loading);
  ++finished;
}

Task<void> saveCounting(CorvaneStorageService& storage, PlaylistNames playlists, int& finished) {
  Task<void> saving = storage.savePlaylistIndex("n", std::move(playlists));
  co_await std::move(saving);
  ++finished;
}

// The load starts first, finds the main file damaged and wants to restore "Old" from .bak, while
// the save of "New" is already asked for. Whichever finishes first, "New" must be on disk at the
// end. Repeating the round gives different interleavings a chance to occur.
TEST_F(PlaylistIndexTest, PuttingAFallbackBackNeverUndoesASaveThatOverlapsTheLoad) {
  run(storage.baseDirectory());
  const std::string path = indexFile().string();
  const std::string saved = R"({"activeId":"n","playlists":{"n":"New"}})";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The previous round ended with a good index, so the damage is written anew; otherwise the
    // load would have nothing to put back.
    writeText(path, "{damaged");
    writeText(path + ".bak", R"({"activeId":"o","playlists":{"o":"Old"}})");
    int finished = 0;
    spawn(loadCounting(storage, finished));
    spawn(saveCounting(storage, names({{"n", "New"}}), finished));
    pumpUntil([&] { return finished == 2; });
    EXPECT_EQ(readText(path), saved);
  }
}

}  // namespace
