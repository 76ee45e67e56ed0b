/*
 * Moves playlists to the trash, lists them and brings them back, checking the files on disk at
 * each stage. An entry is a folder under Trash/playlists holding metadata.json and the content in
 * a "playlist" subfolder; moveToTrash() returns a description of it, listTrash() rebuilds that
 * from the metadata, and restoreFromTrash() takes either. Content hashes show that nothing changed
 * on the way. The rest covers refusals, unreadable entries and moves that fail partway, none of
 * which may lose the playlist.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/library/show_data_safety_service.h"
#include "tests/library/faulty_file_system.h"
#include "tests/library/library_graph.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// "p1" has a sound that none of its cues uses, so a move that carried only referenced media would
// be noticed. The graph is declared last because it needs the folder and the file system for its
// whole life.
class TrashTest : public ::testing::Test {
 protected:
  TrashTest() {
    writeText(g.playlist("p1") / "playlist.json", cueList({waitCue("w1")}));
    writeText(g.playlist("p1") / "media" / "a.mp3", "a");
  }
  // `listing` names the shows that hold the playlist and the second list those it may be taken
  // from. They are equal by default; a show found only in the first makes the move refuse.
  PlaylistTrashEntry trash(const std::string& id, std::vector<std::string> listing = {"s"}) {
    return g.value(
        g.safety.moveToTrash("Name " + id, id, listing, {"s"}, PlaylistTrashOrigin::show, 2, std::string("S")));
  }
  fs::path trashFolder() const { return g.data() / "Trash" / "playlists"; }
  std::vector<std::string> entryNames() const {
    std::vector<std::string> names;
    // Iterating over a missing folder would throw, and before the first move there is none. The
    // names come in no fixed order, so callers check just their number.
    if (!fs::exists(trashFolder())) return names;
    for (const auto& e : fs::directory_iterator(trashFolder())) names.push_back(e.path().filename().string());
    return names;
  }

  TempFolder documents;
  FaultyFileSystem files;
  LibraryGraph g{documents.path(), &files};
};

TEST_F(TrashTest, TrashedPlaylistKeepsItsContentAndComesBack) {
  const std::string hash = g.value(g.safety.contentHash(g.playlist("p1").string()));
  const PlaylistTrashEntry entry = trash("p1");
  // 1700000000000 ms is 2023-11-14T22:13:20.000Z.
  EXPECT_EQ(fs::path(entry.trashPath).filename().string(), "2023-11-14T22-13-20.000Z_p1");
  // The hash was taken before the move, so equality means the entry holds the same content. In the
  // folder name the colons of the time are turned into dashes: 22:13:20 becomes 22-13-20.
  EXPECT_EQ(entry.contentHash, hash);
  EXPECT_FALSE(fs::exists(g.playlist("p1")));
  EXPECT_EQ(readText(fs::path(entry.trashPath) / "metadata.json"),
            R"({"version":2,"playlistId":"p1","name":"Name p1","showIds":["s"],"showName":"S","position":2,)"
            R"("origin":"show","deletedAt":"2023-11-14T22:13:20.000Z"})");

  const auto listed = g.value(g.safety.listTrash());
  ASSERT_EQ(listed.size(), 1u);
  // Listing does not hash the content, so contentHash is empty there; every other field must
  // survive the trip through metadata.json.
  PlaylistTrashEntry expected = entry;
  expected.contentHash.reset();
  EXPECT_EQ(listed[0], expected);

  EXPECT_EQ(g.run(g.safety.restoreFromTrash(listed[0])), "");
  EXPECT_EQ(g.value(g.safety.contentHash(g.playlist("p1").string())), hash);
  EXPECT_TRUE(entryNames().empty());

  // Trashed twice in one millisecond: two entries side by side.
  const PlaylistTrashEntry again = trash("p1");
  // A new "p1" has to exist before it can be trashed again; the earlier one now lies in the trash.
  writeText(g.playlist("p1") / "playlist.json", "[]");
  const PlaylistTrashEntry third = trash("p1");
  EXPECT_NE(again.trashPath, third.trashPath);
  EXPECT_EQ(entryNames().size(), 2u);
}

TEST_F(TrashTest, OlderSingleFilePlaylistComesBackAsAFolder) {
  // The older layout keeps the cue list in Playlists/old.json with no folder around it. Restoring
  // yields the folder layout with the same bytes, and the hash recorded in the entry already
  // matches that layout.
  writeText(g.data() / "Playlists" / "old.json", cueList({waitCue("w")}));
  const PlaylistTrashEntry entry = trash("old");
  EXPECT_FALSE(fs::exists(g.data() / "Playlists" / "old.json"));
  EXPECT_EQ(g.run(g.safety.restoreFromTrash(entry)), "");
  EXPECT_EQ(readText(g.playlist("old") / "playlist.json"), cueList({waitCue("w")}));
  EXPECT_EQ(g.value(g.safety.contentHash(g.playlist("old").string())), entry.contentHash);
}

TEST_F(TrashTest, RefusalsLeaveEverythingInPlace) {
  // "other" still holds the playlist and is not among the shows giving it up.
  EXPECT_EQ(g.errorOf(g.safety.moveToTrash("P", "p1", {"s", "other"}, {"s"})),
            "Playlist ainda referenciada por outro show.");
  EXPECT_EQ(g.errorOf(g.safety.moveToTrash("P", "nothing", {}, {})), "Playlist não encontrada.");
  EXPECT_TRUE(entryNames().empty());

  const PlaylistTrashEntry entry = trash("p1");
  writeText(g.playlist("p1") / "playlist.json", "[]");  // a new playlist under the same id
  EXPECT_EQ(g.run(g.safety.restoreFromTrash(entry)), "Já existe uma playlist com este ID.");
  // A refused restore must leave the entry whole, so that it can be tried again once the id is
  // free.
  EXPECT_TRUE(fs::exists(fs::path(entry.trashPath) / "playlist" / "media" / "a.mp3"));

  // The path begins inside the trash, but its ".." parts lead to Playlists/p1, so comparing the
  // beginning of the text would not be enough to reject it.
  PlaylistTrashEntry elsewhere = entry;
  elsewhere.trashPath = g.data().string() + "/Trash/playlists/../../Playlists/p1";
  EXPECT_EQ(g.run(g.safety.restoreFromTrash(elsewhere)), "Entrada da lixeira inválida.");
  // The entry loses its content while its metadata stays. "p1" is removed as well, otherwise the
  // restore would be refused for the taken id instead.
  fs::remove_all(fs::path(entry.trashPath) / "playlist");
  fs::remove_all(g.playlist("p1"));
  EXPECT_EQ(g.run(g.safety.restoreFromTrash(entry)), "Entrada da lixeira inválida.");
}

TEST_F(TrashTest, ListingReadsWhatItCanAndSkipsTheRest) {
  struct Case {
    const char* folder;
    const char* metadata;  // nullptr: none
    bool hasPlaylist;
    const char* name;  // nullptr: not listed
    PlaylistTrashOrigin origin;
    std::int64_t position;
  };
  // Missing details get defaults: the name "Playlist restaurada", the origin `act` (also for an
  // unknown one) and position -1. An entry is skipped when its metadata is absent, unparsable or
  // of the wrong type, when its id is missing or could leave the folder, or when it has no
  // "playlist" subfolder.
  const std::vector<Case> cases = {
      {"a_nameless", R"({"playlistId":"p1"})", true, "Playlist restaurada", PlaylistTrashOrigin::act, -1},
      {"b_unknown_origin", R"({"playlistId":"p2","name":"Two","origin":"bin","position":4})", true, "Two",
       PlaylistTrashOrigin::act, 4},
      {"c_show", R"({"playlistId":"p3","name":"Three","origin":"show","showIds":["s"]})", true, "Three",
       PlaylistTrashOrigin::show, -1},
      {"d_no_id", R"({"name":"x"})", true, nullptr, PlaylistTrashOrigin::act, -1},
      {"e_not_json", "{", true, nullptr, PlaylistTrashOrigin::act, -1},
      {"f_wrong_kind", R"({"playlistId":"p6","position":"first"})", true, nullptr, PlaylistTrashOrigin::act, -1},
      {"g_half_made", R"({"playlistId":"p7"})", false, nullptr, PlaylistTrashOrigin::act, -1},
      {"h_climbing_id", R"({"playlistId":"../p8"})", true, nullptr, PlaylistTrashOrigin::act, -1},
      {"i_no_metadata", nullptr, true, nullptr, PlaylistTrashOrigin::act, -1},
  };
  for (const auto& c : cases) {
    const fs::path folder = trashFolder() / c.folder;
    fs::create_directories(c.hasPlaylist ? folder / "playlist" : folder);
    if (c.metadata) writeText(folder / "metadata.json", c.metadata);
  }
  // A plain file among the entry folders must be passed over without failing the listing.
  writeText(trashFolder() / "stray.txt", "x");
  const auto listed = g.value(g.safety.listTrash());
  std::vector<std::string> names;
  for (const auto& entry : listed) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Playlist restaurada", "Two", "Three"}));
  for (const auto& c : cases) {
    if (!c.name) continue;
    const auto it = std::find_if(listed.begin(), listed.end(), [&](const auto& e) { return e.name == c.name; });
    ASSERT_NE(it, listed.end()) << c.folder;
    EXPECT_EQ(it->origin, c.origin) << c.folder;
    EXPECT_EQ(it->position, c.position) << c.folder;
    EXPECT_EQ(it->trashPath, (trashFolder() / c.folder).string()) << c.folder;
    EXPECT_FALSE(it->contentHash.has_value());
  }
}

// A move that fails halfway leaves no entry behind: it would be listed as a playlist that
// cannot come back.
TEST_F(TrashTest, FailedMoveRemovesTheHalfMadeEntry) {
  const int start = files.changes();
  for (int step = 1; step <= 6; ++step) {
    // A new file system counts from 1 again, so failAt(step) hits that change of this very move.
    // Odd steps fail with ENOSPC, even ones with EACCES.
    FaultyFileSystem failing;
    LibraryGraph attempt(documents.path(), &failing);
    failing.failAt(step, step % 2 ? ENOSPC : EACCES);
    const std::string error = attempt.errorOf(attempt.safety.moveToTrash("P", "p1", {}, {}));
    // No error means the chosen change was a folder sync, which is skipped rather than failed, or
    // that the move ended before reaching that number. The playlist is then really in the trash
    // and must be restored, so that the next step starts from the same state.
    if (error.empty()) {
      ASSERT_EQ(attempt.run(attempt.safety.restoreFromTrash(attempt.value(attempt.safety.listTrash()).at(0))), "");
      continue;
    }
    EXPECT_TRUE(entryNames().empty()) << step << ": " << error;
    EXPECT_TRUE(fs::exists(g.playlist("p1") / "media" / "a.mp3")) << step;
  }
  // The fixture's own graph must have changed nothing meanwhile; all the work went through the
  // separate ones.
  EXPECT_EQ(files.changes(), start);
}

}  // namespace
