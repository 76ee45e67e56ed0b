/*
 * Checks the show library's index of shows, from strict parsing through loading, repair, editing
 * and saving to undo. Most tests write an index or playlist folders into a temporary data folder,
 * load a LibraryGraph over it, change shows through g.shows, and compare memory with the files on
 * disk. Edits leave a save pending, which goes out when the loop's clock is advanced or a flush is
 * run, so tests drive time themselves. A second graph over the same folder shows what a later
 * start would read. Faults are injected through the shared FaultyFileSystem, whose change count
 * also proves that nothing was written.
 */
#include "app/library/show_manager_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/background.h"
#include "tests/library/faulty_file_system.h"
#include "tests/library/library_graph.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// The playlists argument is pasted in unescaped, so callers pass ids already quoted and separated
// by commas: showJson("a", R"("p1","p2")") gives a show "a" named "Name a" with two playlists. An
// empty string gives an empty list.
std::string showJson(const std::string& id, const std::string& playlists,
                     const std::string& created = "2024-03-01T20:00:00.000") {
  return R"({"id":")" + id + R"(","name":"Name )" + id + R"(","playlist_ids":[)" + playlists + R"(],"created_at":")" +
         created + R"(","notes":""})";
}

// The version is pasted in without quotes, which lets a test choose its JSON type: 7 becomes an
// integer, 2.0 a real, and "\"2\"" a text.
std::string indexJson(const std::string& active, const std::string& shows, const std::string& version = "2") {
  return R"({"version":)" + version + R"(,"active_show_id":")" + active + R"(","shows":[)" + shows + "]}";
}

// Drops the bool result so that a Task<bool> can be handed to g.run, whose string result then
// tells only whether the task failed.
Task<void> discardValue(Task<bool> task) {
  Task<bool> running = std::move(task);
  co_await std::move(running);
}

// The show library over a real data folder; every change goes through a counting seam.
class ShowLibraryTest : public ::testing::Test {
 protected:
  // Returns the error text of the load, empty on success. The default names know only "default",
  // so a test with other playlists passes its own.
  std::string load(const std::string& active = "default", PlaylistNames names = {{"default", "Default"}}) {
    return g.load(active, std::move(names));
  }
  fs::path data() const { return g.data(); }
  fs::path index() const { return data() / "shows_index.json"; }
  fs::path lightCopy() const { return data() / "Backups" / "shows_index_latest.json"; }
  void playlistFolder(const std::string& id, const std::string& content) {
    writeText(data() / "Playlists" / id / "playlist.json", content);
  }
  // A library of the given shows (id -> playlists) saved and loaded; the first is active.
  void library(const std::vector<std::pair<std::string, std::vector<std::string>>>& shows) {
    // Every playlist gets a folder with an empty cue list as well as a place in the index, so the
    // load finds no orphan and no dangling id to repair.
    std::string list;
    for (const auto& [id, playlists] : shows) {
      std::string ids;
      for (const auto& p : playlists) {
        ids += (ids.empty() ? "\"" : ",\"") + p + "\"";
        playlistFolder(p, "[]");
      }
      list += (list.empty() ? "" : ",") + showJson(id, ids);
    }
    writeText(index(), indexJson(shows.front().first, list));
    PlaylistNames names;
    for (const auto& show : shows) {
      for (const auto& p : show.second) names.set(p, p);
    }
    // The first show needs at least one playlist, because its first one is loaded as the active
    // playlist. A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(load(shows.front().second.front(), names), "");
  }
  // An unknown show id gives an empty list, the same answer as a show without playlists.
  std::vector<std::string> playlistsOf(const std::string& showId) const {
    for (const auto& show : g.shows.shows()) {
      if (show.id() == showId) return show.playlistIds();
    }
    return {};
  }

  // The order of these three fields matters: the graph is built from the folder's path and the
  // address of files, so both must be constructed before it and are destroyed after it.
  TempFolder documents;
  FaultyFileSystem files;
  LibraryGraph g{documents.path(), &files, /*logFile=*/true};
};

TEST(ShowIndexParseTest, StrictReaderRefusesAnyDoubt) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // nullptr: accepted
  };
  const std::string a = showJson("a", R"("p1","p2")");
  // Each refused row spoils one thing in an otherwise valid index, so its message can be tied to
  // one rule. In "two shows, one id", for example, the second show lists "p3", so that only the
  // show id repeats and no playlist does.
  const std::vector<Case> cases = {
      {"any integer version", indexJson("a", a, "7"), nullptr},
      {"no shows, no active show", indexJson("", ""), nullptr},
      {"not an object", "[1]", "Índice de shows não é um objeto."},
      {"version as text", indexJson("a", a, "\"2\""), "Estrutura do índice de shows inválida."},
      {"version as real", indexJson("a", a, "2.0"), "Estrutura do índice de shows inválida."},
      {"show not an object", indexJson("a", "3"), "Show não é um objeto."},
      {"created_at not a date", indexJson("a", showJson("a", R"("p1")", "yesterday")), "Show contém campos inválidos."},
      {"empty playlist id", indexJson("a", showJson("a", R"("p1","")")), "Show contém campos inválidos."},
      {"empty name", indexJson("a", R"({"id":"a","name":"","playlist_ids":[],"created_at":"2024-03-01"})"),
       "Show contém campos inválidos."},
      {"two shows, one id", indexJson("a", a + "," + showJson("a", R"("p3")")), "IDs duplicados no índice de shows."},
      {"playlist listed twice", indexJson("a", showJson("a", R"("p1","p1")")), "IDs duplicados no índice de shows."},
      {"shows without an active id", indexJson("", a), "active_show_id inválido."},
      {"active id naming no show", indexJson("zz", a), "active_show_id inválido."},
  };
  for (const auto& c : cases) {
    const auto parsed = ShowManagerService::parseIndex(c.text);
    if (!c.message) {
      EXPECT_TRUE(parsed.isSuccess()) << c.what;
    } else {
      // ASSERT rather than EXPECT, since the next line reads the failure, which exists only if
      // parsing failed.
      ASSERT_TRUE(parsed.isFailure()) << c.what;
      EXPECT_EQ(parsed.failure().message, c.message) << c.what;
    }
  }
  EXPECT_TRUE(ShowManagerService::parseIndex("").isFailure());
}

TEST_F(ShowLibraryTest, FirstRunRecoversThePlaylistFolders) {
  // Two folders hold a usable playlist, one as a bare list and one as an object with "cues". The
  // other three (broken JSON, no "cues", no playlist file) must stay out of the recovered show.
  playlistFolder("default", "[]");
  playlistFolder("my-show__2", R"({"cues":[]})");
  playlistFolder("broken", "{not json");
  playlistFolder("no_cues", R"({"name":"x"})");
  fs::create_directories(data() / "Playlists" / "empty_folder");

  PlaylistNames names{{"default", "Default"}};
  // Reconcile also fills the caller's names: the folder "my-show__2" has no name yet and gets "my
  // show 2", with the dash and the double underscore each turned into one space.
  EXPECT_EQ(g.run(discardValue(g.shows.reconcile(names, "default"))), "");
  EXPECT_EQ(*names.find("my-show__2"), "my show 2");
  ASSERT_EQ(g.showIds(), (std::vector<std::string>{"show_recovered"}));
  const Show recovered = g.shows.shows().front();
  EXPECT_EQ(recovered.name(), "Playlists recuperadas");
  EXPECT_EQ(recovered.playlistIds(), (std::vector<std::string>{"default", "my-show__2"}));
  EXPECT_EQ(g.shows.activeShowId(), "show_recovered");

  // A second graph shares no memory with the first, so equal playlists and active show prove that
  // the recovery reached the disk.
  LibraryGraph fresh(documents.path());
  EXPECT_EQ(fresh.load("default", PlaylistNames{{"default", "Default"}}), "");
  ASSERT_EQ(fresh.shows.shows().size(), 1u);
  EXPECT_EQ(fresh.shows.shows()[0].playlistIds(), recovered.playlistIds());
  EXPECT_EQ(fresh.shows.activeShowId(), "show_recovered");
  EXPECT_EQ(readText(index()), fresh.shows.toIndexJson());
  EXPECT_EQ(readText(lightCopy()), fresh.shows.toIndexJson());
  EXPECT_EQ(fresh.revision(), 1);
}

TEST_F(ShowLibraryTest, EmptyDataFolderMakesTheDefaultShow) {
  // With no playlist folder to rescue, the load makes "show_default" around the active playlist
  // instead of the "show_recovered" of the test above.
  EXPECT_EQ(load("default", {}), "");
  ASSERT_EQ(g.showIds(), (std::vector<std::string>{"show_default"}));
  EXPECT_EQ(g.shows.shows()[0].name(), "Show");
  EXPECT_EQ(g.shows.shows()[0].playlistIds(), (std::vector<std::string>{"default"}));
  EXPECT_EQ(g.shows.activeShowId(), "show_default");
  EXPECT_TRUE(fs::exists(index()));
  // "default" has no folder yet: it is reported, never dropped.
  EXPECT_EQ(g.shows.danglingPlaylistIds(), (std::set<std::string>{"default"}));
}

TEST_F(ShowLibraryTest, AnIndexThatAgreesIsNotWrittenAgain) {
  playlistFolder("default", "[]");
  // Neither the unusual version 7 nor the playlist "gone", which has no folder, is a reason to
  // rewrite the index. The missing playlist is only reported as dangling and keeps its place in
  // the show.
  const std::string text = indexJson("a", showJson("a", R"("default","gone")"), "7");
  writeText(index(), text);
  EXPECT_EQ(load(), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(files.changes(), 0);
  EXPECT_EQ(readText(index()), text);
  EXPECT_EQ(g.revision(), 0);
  EXPECT_EQ(g.shows.danglingPlaylistIds(), (std::set<std::string>{"gone"}));

  // The next save writes version 2.
  EXPECT_EQ(g.run(g.shows.save()), "");
  EXPECT_NE(readText(index()).find(R"("version":2,)"), std::string::npos);
}

TEST_F(ShowLibraryTest, UnreadableIndexIsSetAsideAndRestoredFromItsFallback) {
  playlistFolder("default", "[]");
  const std::string good = indexJson("b", showJson("b", R"("default")"));
  // An empty file counts as unreadable, not as a library without shows; otherwise the good .bak
  // beside it would be passed over.
  writeText(index(), "");
  writeText(fs::path(index().string() + ".bak"), good);
  EXPECT_EQ(load(), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"b"}));
  // The set-aside name ends in the loop's clock, which this test does not advance after the load,
  // so the exact name can be worked out here.
  const fs::path corrupt = index().string() + ".corrupt." + std::to_string(g.loop.wallNow());
  ASSERT_TRUE(fs::exists(corrupt));
  EXPECT_EQ(readText(corrupt), "");
  EXPECT_EQ(readText(index()), g.shows.toIndexJson());
  EXPECT_EQ(readText(lightCopy()), g.shows.toIndexJson());
}

TEST_F(ShowLibraryTest, LightCopyIsTheLastFallbackAndNothingPassingRebuilds) {
  playlistFolder("default", "[]");
  writeText(index(), indexJson("", showJson("x", R"("default")")));  // fails: no active id
  // There is no .bak in this test, so the light copy is the candidate left after the index fails.
  writeText(lightCopy(), indexJson("c", showJson("c", R"("default")")));
  EXPECT_EQ(load(), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"c"}));

  // Every candidate damaged: rebuilt from the playlist folders.
  LibraryGraph other(documents.path());
  // Damaging the index alone would not force a rebuild: the light copy would stand in for it
  // again, as it did in the load above.
  fs::remove(lightCopy());
  writeText(index(), "{");
  EXPECT_EQ(other.load("default", PlaylistNames{{"default", "Default"}}), "");
  EXPECT_EQ(other.shows.activeShowId(), "show_recovered");
}

TEST_F(ShowLibraryTest, NewOrphanJoinsTheRenamedRecoveredShow) {
  playlistFolder("default", "[]");
  playlistFolder("later", "[]");
  // The id is still "show_recovered" though the name has changed. The orphan "later" must find the
  // show by its id, and joining must not reset the user's name.
  const std::string renamed =
      R"({"id":"show_recovered","name":"My rescued acts","playlist_ids":["default"],"created_at":"2024-03-01"})";
  writeText(index(), indexJson("show_recovered", renamed));
  EXPECT_EQ(load(), "");
  ASSERT_EQ(g.shows.shows().size(), 1u);
  EXPECT_EQ(g.shows.shows()[0].name(), "My rescued acts");
  EXPECT_EQ(g.shows.shows()[0].playlistIds(), (std::vector<std::string>{"default", "later"}));
}

TEST_F(ShowLibraryTest, ActivePlaylistJoinsTheActiveShow) {
  playlistFolder("default", "[]");
  playlistFolder("p", "[]");
  // Both folders on disk already belong to a show, so there is no orphan to rescue and "new" is
  // the one id the load has to place. It goes to the end of the active show "a", not to "b".
  writeText(index(), indexJson("a", showJson("a", R"("default")") + "," + showJson("b", R"("p")")));
  // "new" is not on disk yet but is the active playlist of the index.
  EXPECT_EQ(load("new", {{"default", "Default"}, {"p", "P"}, {"new", "New"}}), "");
  EXPECT_EQ(g.shows.activeShow()->playlistIds(), (std::vector<std::string>{"default", "new"}));
}

// A journal that cannot be rolled back blocks every write, says so in the status the show
// manager screen shows and in the event log, and a later load that recovers lifts the block.
TEST_F(ShowLibraryTest, FailedJournalRecoveryBlocksEveryWrite) {
  // Only the .bak exists, so a normal load would write the index back from it. That makes the
  // missing index and the zero change count below a real proof that the block holds back the
  // load's own repair too.
  writeText(fs::path(index().string() + ".bak"), indexJson("b", showJson("b", R"("default")")));
  writeText(g.journal(), "{not a journal");
  EXPECT_EQ(load(), "");
  ASSERT_TRUE(g.shows.journalRecoveryError().has_value());
  EXPECT_NE(g.shows.journalRecoveryError()->find("Journal ilegível"), std::string::npos);
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"b"}));  // loaded in memory all the same
  EXPECT_FALSE(fs::exists(index()));
  EXPECT_EQ(files.changes(), 0);
  const ShowLibraryStatus status = g.shows.status().state();
  EXPECT_TRUE(status.savesBlocked());
  EXPECT_EQ(status.blockedMessage, std::optional<std::string>(ShowManagerService::kSaveBlockedMessage));
  EXPECT_EQ(status.blockedReason, g.shows.journalRecoveryError());
  g.log.flushNow();
  EXPECT_NE(readText(documents.path() / "logs" / "corvane.log").find("Journal pendente não pôde ser recuperado"),
            std::string::npos);

  EXPECT_EQ(g.run(g.shows.save()), ShowManagerService::kSaveBlockedMessage);
  EXPECT_EQ(g.run(g.shows.flush()), ShowManagerService::kSaveBlockedMessage);
  EXPECT_EQ(g.revision(), 0);
  EXPECT_TRUE(fs::exists(g.journal()));

  // With the unreadable journal gone, the next load can finish the repair it had to hold back,
  // which is why the index exists at the end.
  fs::remove(g.journal());
  EXPECT_EQ(load(), "");
  EXPECT_FALSE(g.shows.journalRecoveryError().has_value());
  EXPECT_FALSE(g.shows.status().state().savesBlocked());
  EXPECT_TRUE(fs::exists(index()));
}

TEST_F(ShowLibraryTest, DeleteShowKeepsTheLastOneAndMovesTheActiveShow) {
  library({{"a", {"p1"}}});
  EXPECT_FALSE(g.shows.deleteShow("a"));
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(g.shows.hasPendingSave());

  g.shows.createShow("B");
  // Lets the save delay of createShow run out first, so that the pending save checked below
  // belongs to deleteShow.
  g.loop.advance(ShowManagerService::kSaveDelayMs);
  // False is the answer for the last remaining show only. With two shows left, even an id that
  // names none returns true and leaves a save pending.
  EXPECT_TRUE(g.shows.deleteShow("nobody"));
  EXPECT_TRUE(g.shows.hasPendingSave());
  EXPECT_TRUE(g.shows.deleteShow("a"));
  ASSERT_EQ(g.shows.shows().size(), 1u);
  EXPECT_EQ(g.shows.activeShowId(), g.shows.shows()[0].id());
}

TEST_F(ShowLibraryTest, ReorderPlaylistsTakesADropPosition) {
  struct Case {
    int from;
    int to;
    std::vector<std::string> expected;
    bool saves;
  };
  // The target is a gap in the list as it stands before the move: in a,b,c, moving 0 to gap 3
  // takes "a" out and puts it after "c", giving b,c,a. A target of 99 is held to the end. Moving 1
  // to 1 changes nothing yet still asks for a save, while a source of 3 or -1 is outside the list
  // and asks for none.
  const std::vector<Case> cases = {
      {0, 3, {"b", "c", "a"}, true},  {2, 0, {"c", "a", "b"}, true},  {1, 1, {"a", "b", "c"}, true},
      {0, 99, {"b", "c", "a"}, true}, {3, 0, {"a", "b", "c"}, false}, {-1, 0, {"a", "b", "c"}, false},
  };
  library({{"s", {"a", "b", "c"}}});
  for (const auto& c : cases) {
    const ShowManagerSnapshot before = g.shows.snapshot();
    g.shows.reorderPlaylists("s", c.from, c.to);
    EXPECT_EQ(playlistsOf("s"), c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(g.shows.hasPendingSave(), c.saves) << c.from << " -> " << c.to;
    // Puts the order back and drops the pending save, without which the rows that expect no save
    // would see the one left by an earlier row.
    g.shows.restoreSnapshot(before);
  }
}

TEST_F(ShowLibraryTest, AddsDuplicatesAndImportsKeepIdsUnique) {
  library({{"a", {"p1"}}, {"b", {"p2"}}});
  // "p1" is already in the show, so adding it again changes nothing and asks for no save.
  g.shows.addPlaylistToShow("a", "p1");
  EXPECT_FALSE(g.shows.hasPendingSave());

  // A copy is placed right after its source, with the given playlist ids in place of the source's.
  // Its id uses the clock's milliseconds times 1000.
  const Show copy = g.shows.duplicateShow(g.shows.shows()[0], "Copy", {"c1", "c2"});
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"a", copy.id(), "b"}));
  EXPECT_EQ(copy.id(), "show_copy_" + std::to_string(g.loop.wallNow() * 1000));
  // This source is not in the library, so there is no place to insert behind and the copy goes to
  // the end.
  const Show gone("gone", "Gone", {}, DateTime::now());
  const Show appended = g.shows.duplicateShow(gone, "Again", {});
  EXPECT_EQ(g.showIds().back(), appended.id());

  const Json imported = *json::parse(R"({"id":"x","name":"Imported","playlist_ids":["old1","keep"],
                                         "created_at":"2024-01-02T03:04:05.000","notes":"n"})");
  // The map renames "old1" to "new1"; "keep" is not in it and stays as it is. The "x" in the JSON
  // is not taken over as the id, since a fresh one is made from the clock, and importing does not
  // change the active show.
  const std::string id = g.shows.importShow(imported, {{"old1", "new1"}});
  EXPECT_EQ(id, "show_imported_" + std::to_string(g.loop.wallNow()));
  EXPECT_EQ(playlistsOf(id), (std::vector<std::string>{"new1", "keep"}));
  EXPECT_EQ(g.shows.activeShowId(), "a");

  // Three shows made within one millisecond still get three ids, and the index they are
  // saved in reads back whole.
  const Show s1 = g.shows.createShow("One");
  const Show s2 = g.shows.createShow("Two");
  EXPECT_NE(s1.id(), s2.id());
  EXPECT_NE(s1.id(), id);
  EXPECT_EQ(g.run(g.shows.flush()), "");
  LibraryGraph fresh(documents.path());
  EXPECT_EQ(fresh.load("p1", PlaylistNames{{"p1", "p1"}, {"p2", "p2"}}), "");
  EXPECT_EQ(fresh.showIds(), g.showIds());
}

// Each of these would write an index the strict reader refuses, and the next start would
// fall back to an older copy: they are refused, and the library stays as it was.
TEST_F(ShowLibraryTest, ChangesThatWouldBreakTheIndexAreRefused) {
  library({{"a", {"p1", "p2"}}});
  const ShowManagerSnapshot before = g.shows.snapshot();
  const Json repeated = *json::parse(R"({"name":"Imported","playlist_ids":["x","y"]})");
  const Json unnamed = *json::parse(R"({"name":"","playlist_ids":[]})");
  EXPECT_THROW(g.shows.createShow(""), ShowLibraryStateError);
  EXPECT_THROW(g.shows.renameShow("a", ""), ShowLibraryStateError);
  EXPECT_THROW(g.shows.setShowPlaylists("a", {"p1", "p1"}), ShowLibraryStateError);
  EXPECT_THROW(g.shows.setShowPlaylists("a", {"p1", ""}), ShowLibraryStateError);
  EXPECT_THROW(g.shows.duplicateShow(g.shows.shows()[0], "", {}), ShowLibraryStateError);
  EXPECT_THROW(g.shows.duplicateShow(g.shows.shows()[0], "Copy", {"c", "c"}), ShowLibraryStateError);
  // "x" and "y" differ in the imported JSON and become equal only once both are mapped to "z", so
  // the check for duplicates has to look at the mapped ids.
  EXPECT_THROW(g.shows.importShow(repeated, {{"x", "z"}, {"y", "z"}}), ShowLibraryStateError);
  EXPECT_THROW(g.shows.importShow(unnamed, {}), ShowLibraryStateError);
  EXPECT_THROW(g.shows.addPlaylistToShow("a", ""), ShowLibraryStateError);
  // Comparing whole snapshots also catches a change that was half made before the exception, such
  // as a show added and then refused.
  EXPECT_EQ(g.shows.snapshot(), before);
  EXPECT_FALSE(g.shows.hasPendingSave());
}

TEST_F(ShowLibraryTest, RestoredPlaylistFindsOrRemakesItsShow) {
  library({{"a", {"p1", "p2"}}});
  // The last argument is the position in the show. -1 means the end, 7 is beyond the three
  // playlists there by then and also means the end, and 0 means the front, so the show ends up as
  // p0,p1,p2,p3,p4.
  EXPECT_EQ(g.shows.attachRestoredPlaylist("P3", "a", "A", false, "p3", -1), "a");
  EXPECT_EQ(playlistsOf("a"), (std::vector<std::string>{"p1", "p2", "p3"}));
  EXPECT_EQ(g.shows.attachRestoredPlaylist("P4", "a", "A", false, "p4", 7), "a");
  EXPECT_EQ(playlistsOf("a").back(), "p4");
  EXPECT_EQ(g.shows.attachRestoredPlaylist("P0", "a", "A", false, "p0", 0), "a");
  EXPECT_EQ(playlistsOf("a").front(), "p0");

  // The show left with the playlist: it comes back under its old id and name.
  EXPECT_EQ(g.shows.attachRestoredPlaylist("P5", "old_show", "Old show", true, "p5", 3), "old_show");
  EXPECT_EQ(g.shows.shows().back().name(), "Old show");
  EXPECT_EQ(playlistsOf("old_show"), (std::vector<std::string>{"p5"}));
  // The playlist left alone: a new show named after it.
  const std::string made = g.shows.attachRestoredPlaylist("P6", "vanished", "V", false, "p6", 0);
  EXPECT_NE(made, "vanished");
  EXPECT_EQ(g.shows.shows().back().name(), "P6");
  EXPECT_EQ(g.shows.activeShowId(), "a");
  // An entry whose show id is empty: a new show, never one without an id.
  EXPECT_NE(g.shows.attachRestoredPlaylist("", std::string(""), "", true, "p7", 0), "");
  EXPECT_EQ(g.shows.shows().back().name(), "Show");
  EXPECT_EQ(g.run(g.shows.flush()), "");
}

TEST_F(ShowLibraryTest, ModuleRosterFollowsAMovedModule) {
  library({{"a", {"p1"}}});
  // The 1 and 7 are stored under slot 2 as the single number 1007. Repeating the same call after
  // the flush changes nothing and must not ask for another save.
  g.shows.updateModuleRoster(2, 1, 7, std::nullopt);
  EXPECT_EQ(*g.shows.activeShow()->moduleRoster().find(2), 1007);
  EXPECT_EQ(g.run(g.shows.flush()), "");
  g.shows.updateModuleRoster(2, 1, 7, std::nullopt);
  EXPECT_FALSE(g.shows.hasPendingSave());

  const Json named = *json::parse(R"({"id":"m","name":"M","playlist_ids":[],"created_at":"2024-03-01",
      "module_names":{"2":"Feather","9":"Nine"},"module_roster":{"2":1007,"9":2003}})");
  const std::string id = g.shows.importShow(named, {});
  g.shows.setActiveShow(id);
  // The last argument is the slot the module leaves: 1007 moves from slot 2 to slot 5 and takes
  // the name "Feather" along, because slot 5 has no name yet.
  g.shows.updateModuleRoster(5, 1, 7, 2);
  Show show = *g.shows.activeShow();
  EXPECT_FALSE(show.moduleRoster().contains(2));
  EXPECT_EQ(*show.moduleRoster().find(5), 1007);
  EXPECT_EQ(*show.moduleNames().find(5), "Feather");
  // Slot 9 has a name of its own: a module moving there does not take the old one.
  g.shows.updateModuleRoster(9, 1, 7, 5);
  show = *g.shows.activeShow();
  EXPECT_EQ(*show.moduleNames().find(9), "Nine");
  EXPECT_FALSE(show.moduleNames().contains(5));
}

TEST_F(ShowLibraryTest, BurstOfChangesWritesOnceAndARestoredSnapshotWritesNothing) {
  library({{"a", {"p1"}}});
  const int before = files.changes();
  const ShowManagerSnapshot snapshot = g.shows.snapshot();
  g.shows.renameShow("a", "X");
  g.loop.advance(400);
  // The restore comes before the save delay has run out and cancels the pending save, so the 1000
  // ms that follow write nothing.
  g.shows.restoreSnapshot(snapshot);
  g.loop.advance(1000);
  g.loop.runUntilIdle();
  EXPECT_EQ(files.changes(), before);

  for (int i = 0; i < 10; ++i) {
    g.shows.renameShow("a", "Name " + std::to_string(i));
    g.loop.advance(40);
  }
  EXPECT_EQ(files.changes(), before);
  // The two revisions expected below are one for the delayed save and one for the flush. Ten
  // renames 40 ms apart therefore cost a single write, and it carries the last name, "Name 9".
  const std::int64_t revision = g.revision();
  g.loop.advance(ShowManagerService::kSaveDelayMs);
  EXPECT_EQ(g.run(g.shows.flush()), "");  // waits for the debounced write, then writes again
  EXPECT_EQ(g.revision(), revision + 2);
  LibraryGraph fresh(documents.path());
  EXPECT_EQ(fresh.load("p1", PlaylistNames{{"p1", "p1"}}), "");
  EXPECT_EQ(fresh.shows.shows()[0].name(), "Name 9");
}

TEST_F(ShowLibraryTest, LoadDropsAPendingSave) {
  library({{"a", {"p1"}}});
  const std::string text = readText(index());
  g.shows.renameShow("a", "Unsaved");
  ASSERT_EQ(load("p1", {{"p1", "p1"}}), "");
  // Twice the delay, so a timer that the load had failed to cancel would have fired by now and put
  // "Unsaved" into the index.
  g.loop.advance(ShowManagerService::kSaveDelayMs * 2);
  g.loop.runUntilIdle();
  EXPECT_EQ(readText(index()), text);
  EXPECT_EQ(g.shows.shows()[0].name(), "Name a");
}

TEST_F(ShowLibraryTest, FailedDebouncedSaveIsLoggedAndShown) {
  library({{"a", {"p1"}}});
  files.failAt(files.changes() + 1, ENOSPC);  // the index's .tmp, written first
  g.shows.renameShow("a", "Lost?");
  g.loop.advance(ShowManagerService::kSaveDelayMs);
  // The timer's save runs on its own; a flush behind it in the same queue waits for it.
  const auto waitForIt = [this]() -> Task<void> {
    // Each round sends an empty job through the background queue and looks at the status again;
    // the wait ends once the failed save has reported its error.
    while (!g.shows.status().state().lastSaveError) {
      Task<void> waiting = runInBackground(g.loop, [] {});
      co_await std::move(waiting);
    }
  };
  EXPECT_EQ(g.run(waitForIt()), "");
  EXPECT_NE(g.shows.status().state().lastSaveError->find("No space left"), std::string::npos);
  g.log.flushNow();
  EXPECT_NE(readText(documents.path() / "logs" / "corvane.log").find("Falha no save com debounce"), std::string::npos);
  // The injected fault hits one change only, so this flush succeeds, and a successful save must
  // clear the error shown before.
  EXPECT_EQ(g.run(g.shows.flush()), "");
  EXPECT_FALSE(g.shows.status().state().lastSaveError.has_value());
}

TEST_F(ShowLibraryTest, MoveShowSavesAtOnceUnderTheJournal) {
  library({{"a", {"p1"}}, {"b", {"p2"}}, {"c", {"p3"}}});
  g.shows.renameShow("c", "Renamed before the move");
  // Positions outside the list are held to its ends: 99 turns a,b,c into b,c,a, and -5 brings "a"
  // back to the front. An id that names no show is no error and moves nothing.
  EXPECT_EQ(g.run(g.shows.moveShow("a", 99)), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(g.run(g.shows.moveShow("a", -5)), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(g.run(g.shows.moveShow("nobody", 0)), "");
  EXPECT_FALSE(g.shows.hasPendingSave());
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_EQ(readText(index()), g.shows.toIndexJson());
  EXPECT_EQ(readText(lightCopy()), g.shows.toIndexJson());

  // A failed write puts memory and both files back as they were, and keeps the rename that
  // was saved before the move began.
  const std::string text = readText(index());
  // The new text is already in the .tmp when the rename fails. Memory must return to a,b,c rather
  // than keep c,a,b, or the next save would write the move that was reported as failed.
  files.failOn("rename " + index().string() + ".tmp", EACCES);  // inside the index write
  EXPECT_NE(g.run(g.shows.moveShow("c", 0)), "");
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(readText(index()), text);
  EXPECT_NE(text.find("Renamed before the move"), std::string::npos);
  EXPECT_FALSE(fs::exists(g.journal()));
}

TEST_F(ShowLibraryTest, ReorderSafelyIsCheckedAndRolledBack) {
  library({{"a", {"p1", "p2", "p3"}}});
  EXPECT_EQ(g.run(g.shows.reorderPlaylistsSafely("a", 0, 3)), "");
  EXPECT_EQ(playlistsOf("a"), (std::vector<std::string>{"p2", "p3", "p1"}));
  EXPECT_EQ(readText(lightCopy()), g.shows.toIndexJson());

  const std::string text = readText(index());
  // The fault hits the light copy this time, not the index, so the undo has to cover more than the
  // file that failed: index, light copy and memory must all show the order from before.
  files.failOn("rename " + lightCopy().string() + ".tmp", ENOSPC);  // the move of the light copy
  EXPECT_NE(g.run(g.shows.reorderPlaylistsSafely("a", 2, 0)), "");
  EXPECT_EQ(playlistsOf("a"), (std::vector<std::string>{"p2", "p3", "p1"}));
  EXPECT_EQ(readText(index()), text);
  EXPECT_EQ(readText(lightCopy()), text);
  EXPECT_FALSE(fs::exists(g.journal()));
}

// A rollback that could not finish leaves its journal for the next load; until then a save
// would be undone by that load, so it is refused and the block is shown.
TEST_F(ShowLibraryTest, JournalLeftByAFailedRollbackBlocksSaves) {
  library({{"a", {"p1"}}});
  // The journal is put in place after the load, so the block must come from the save noticing the
  // file on disk. It is well formed and lists nothing to put back, which lets the later load roll
  // it back, remove it and lift the block.
  writeText(g.journal(), R"({"version":2,"files":[],"createdMedia":[],"trash":[]})");
  g.shows.renameShow("a", "Later");
  EXPECT_EQ(g.run(g.shows.flush()), ShowManagerService::kSaveBlockedMessage);
  EXPECT_TRUE(g.shows.status().state().savesBlocked());
  EXPECT_EQ(load("p1", {{"p1", "p1"}}), "");
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_FALSE(g.shows.status().state().savesBlocked());
}

// An operation's undo takes back what it changed and nothing that another change made
// meanwhile: the own change, then the others', then the undo.
TEST_F(ShowLibraryTest, UndoTakesBackOnlyTheOperationsOwnChanges) {
  struct Case {
    const char* what;
    std::function<void(ShowManagerService&)> own;
    std::function<void(ShowManagerService&)> others;
    std::vector<std::string> expected;  // "id=name:playlists" after the undo
  };
  // Expected results combine both sides. In the second row s1 goes from p1,p2 to p1, then to
  // p1,p9, and the undo puts p2 back in its old place: p1,p2,p9. In the fourth, the show made by
  // the operation goes away even though someone else renamed it. In the last, the name is taken
  // back but the other change's order p2,p1 stays.
  const std::vector<Case> cases = {
      {"a playlist reorder, with a rename of the same show meanwhile",
       [](ShowManagerService& s) { s.reorderPlaylists("s1", 0, 2); },
       [](ShowManagerService& s) { s.renameShow("s1", "Other"); },
       {"s1=Other:p1,p2", "s2=Name s2:p3", "s3=Name s3:p4"}},
      {"a playlist taken out, with another added meanwhile",
       [](ShowManagerService& s) { s.removePlaylistFromAllShows("p2"); },
       [](ShowManagerService& s) { s.addPlaylistToShow("s1", "p9"); },
       {"s1=Name s1:p1,p2,p9", "s2=Name s2:p3", "s3=Name s3:p4"}},
      {"a show deleted, with the next one renamed meanwhile",
       [](ShowManagerService& s) { s.deleteShow("s2"); },
       [](ShowManagerService& s) { s.renameShow("s3", "Later"); },
       {"s1=Name s1:p1,p2", "s2=Name s2:p3", "s3=Later:p4"}},
      {"a show made and renamed by someone else meanwhile",
       [](ShowManagerService& s) { s.setShowPlaylists(s.createShow("Made").id(), {"p8"}); },
       [](ShowManagerService& s) { s.renameShow(s.shows().back().id(), "Renamed"); },
       {"s1=Name s1:p1,p2", "s2=Name s2:p3", "s3=Name s3:p4"}},
      {"a rename, with the same show reordered meanwhile",
       [](ShowManagerService& s) { s.renameShow("s1", "Mine"); },
       [](ShowManagerService& s) { s.reorderPlaylists("s1", 0, 2); },
       {"s1=Name s1:p2,p1", "s2=Name s2:p3", "s3=Name s3:p4"}},
  };
  library({{"s1", {"p1", "p2"}}, {"s2", {"p3"}}, {"s3", {"p4"}}});
  const ShowManagerSnapshot start = g.shows.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g.shows.restoreSnapshot(start);
    ShowEdits own;
    // Only what changes inside the callback is recorded in own. The others' change must run
    // outside it, or the undo would take that back as well.
    g.shows.track(own, [&] { c.own(g.shows); });
    c.others(g.shows);
    g.shows.undo(own);
    std::vector<std::string> shows;
    for (const auto& show : g.shows.shows()) {
      std::string ids;
      for (const auto& id : show.playlistIds()) ids += (ids.empty() ? "" : ",") + id;
      shows.push_back(show.id() + "=" + show.name() + ":" + ids);
    }
    EXPECT_EQ(shows, c.expected);
  }
  // A show move taken back while another show was renamed and a third one made.
  g.shows.restoreSnapshot(start);
  ShowEdits moved;
  g.shows.track(moved, [&] {
    auto list = g.shows.shows();
    // Works on a copy of the list, turning s1,s2,s3 into s2,s3,s1, and puts it in as a whole
    // snapshot. Tracking has to recognise the move from the changed order, as no move method is
    // called.
    std::rotate(list.begin(), list.begin() + 1, list.end());
    ShowManagerSnapshot next{list, g.shows.activeShowId()};
    g.shows.restoreSnapshot(next);
  });
  g.shows.renameShow("s2", "Renamed");
  const std::string made = g.shows.createShow("New").id();
  // At this point the list is s2,s3,s1 and the new show. The undo returns s1 to the front while
  // the rename of s2 and the new show at the end survive.
  g.shows.undo(moved);
  EXPECT_EQ(g.showIds(), (std::vector<std::string>{"s1", "s2", "s3", made}));
  EXPECT_EQ(g.shows.shows()[1].name(), "Renamed");
  EXPECT_TRUE(g.shows.hasPendingSave());
}

}  // namespace
