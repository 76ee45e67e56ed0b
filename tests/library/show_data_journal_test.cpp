#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/file_steps.h"
#include "app/library/show_data_safety_service.h"
#include "tests/library/faulty_file_system.h"
#include "tests/library/library_graph.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() { writeText(g.playlist("p1") / "playlist.json", cueList({waitCue("w1")})); }

  PlaylistCommit begin(std::vector<std::string> files, std::vector<std::string> folders = {}) {
    return g.value(g.safety.beginTransaction(std::move(files), std::move(folders)));
  }
  std::string in(const std::string& relative) const { return (g.data() / relative).string(); }
  void writeJournal(const std::string& text) { writeText(g.journal(), text); }
  std::string recover() { return g.run(g.safety.recoverPendingJournal()); }

  TempFolder documents;
  LibraryGraph g{documents.path()};
};

TEST_F(JournalTest, JournalIsOnDiskBeforeTheCommitIsHandedOut) {
  writeText(g.data() / "shows_index.json", "old index");
  PlaylistCommit commit = begin({in("shows_index.json"), in("Backups/shows_index_latest.json")}, {in("Playlists/new")});
  ASSERT_TRUE(fs::exists(g.journal()));
  const std::string data = g.data().string();
  EXPECT_EQ(readText(g.journal()),
            R"({"version":2,"files":[{"path":")" + data + R"(/shows_index.json","raw":"old index"},{"path":")" + data +
                R"(/shows_index.json.bak","raw":null},{"path":")" + data +
                R"(/Backups/shows_index_latest.json","raw":null}],"createdMedia":[],"createdDirectories":[{"path":")" +
                data + R"(/Playlists/new","root":")" + data + R"(/Playlists"}],"trash":[]})");
  EXPECT_TRUE(commit.isOpen());
  EXPECT_EQ(g.run(commit.commit()), "");
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_FALSE(commit.isOpen());
  EXPECT_EQ(g.run(commit.commit()), "");    // nothing more to do
  EXPECT_NE(g.run(commit.rollback()), "");  // a committed change cannot be undone
  EXPECT_EQ(readText(g.data() / "shows_index.json"), "old index");
}

TEST_F(JournalTest, OneJournalAtATime) {
  PlaylistCommit first = begin({in("shows_index.json")});
  // A second opening waits for the first to close, and so does a recovery; not even another
  // service of the same data folder gets in between.
  ShowDataSafetyService other(g.storage, g.acts, g.io);
  std::optional<PlaylistCommit> second;
  bool recovered = false;
  auto opening = [&]() -> Task<void> {
    Task<PlaylistCommit> beginning = other.beginShowIndexCommit();
    second = co_await std::move(beginning);
  };
  auto recovering = [&]() -> Task<void> {
    Task<void> running = g.safety.recoverPendingJournal();
    co_await std::move(running);
    recovered = true;
  };
  spawn(opening());
  spawn(recovering());
  g.loop.runUntilIdle();
  EXPECT_FALSE(second.has_value());
  EXPECT_FALSE(recovered);
  EXPECT_TRUE(g.storage.turns().isHeld(TurnKey::journal()));
  EXPECT_EQ(g.storage.turns().waitingFor(TurnKey::journal()), 2u);
  EXPECT_TRUE(fs::exists(g.journal()));
  EXPECT_EQ(g.run(first.commit()), "");
  ASSERT_TRUE(g.waitUntil([&] { return second.has_value(); }));
  EXPECT_FALSE(recovered);
  EXPECT_EQ(g.run(second->rollback()), "");
  EXPECT_TRUE(g.waitUntil([&] { return recovered; }));

  // A journal an interrupted run left behind is not replaced: the next load needs it.
  writeJournal(R"({"version":2,"files":[]})");
  EXPECT_EQ(g.errorOf(g.safety.beginShowIndexCommit()), ShowDataSafetyService::kJournalPendingMessage);
  EXPECT_EQ(readText(g.journal()), R"({"version":2,"files":[]})");
}

TEST_F(JournalTest, RollbackPutsEveryKindOfChangeBack) {
  writeText(g.data() / "shows_index.json", "before");
  writeText(g.playlist("p1") / "media" / "old.mp3", "old");
  PlaylistCommit commit = begin({in("shows_index.json"), in("playlists_index.json")}, {in("Playlists/copy")});
  const PlaylistTrashEntry trashed =
      g.value(g.safety.moveToTrash("P1", "p1", {"s"}, {"s"}, PlaylistTrashOrigin::act, 0, std::string("S"), commit));
  writeText(g.data() / "shows_index.json", "after");
  writeText(g.data() / "playlists_index.json", "created");
  writeText(g.playlist("copy") / "media" / "x.mp3", "x");
  EXPECT_EQ(commit.document().trash.size(), 1u);
  EXPECT_NE(readText(g.journal()).find("\"contentHash\":\"" + *trashed.contentHash + "\""), std::string::npos);

  EXPECT_EQ(g.run(commit.rollback()), "");
  EXPECT_EQ(readText(g.data() / "shows_index.json"), "before");
  EXPECT_FALSE(fs::exists(g.data() / "playlists_index.json"));
  EXPECT_FALSE(fs::exists(g.playlist("copy")));
  EXPECT_EQ(readText(g.playlist("p1") / "media" / "old.mp3"), "old");
  EXPECT_FALSE(fs::exists(trashed.trashPath));
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_FALSE(commit.isOpen());
}

// Every problem is named in one summary, each state error behind "Bad state: ", and the
// journal stays for the next load.
TEST_F(JournalTest, IncompleteRollbackNamesEveryProblemAndKeepsTheJournal) {
  const std::string data = g.data().string();
  const std::string playlists = data + "/Playlists";
  fs::create_directories(g.playlist("p2"));
  fs::create_directories(g.data() / "Trash" / "playlists" / "e1" / "playlist");
  writeJournal(R"({"version":2,"files":[],"createdMedia":[],"createdDirectories":[{"path":")" + playlists +
               R"(","root":")" + playlists + R"("}],"trash":[{"root":")" + data +
               R"(/Trash/playlists/e1","trashed":")" + data + R"(/Trash/playlists/e1/playlist","target":")" +
               playlists + R"(/p2","contentHash":null}]})");
  const std::string error = recover();
  EXPECT_EQ(error, "Rollback incompleto: Bad state: Colisão ao restaurar Trash: " + playlists +
                       "/p2; Bad state: Diretório parcial não removido: " + playlists +
                       "; Bad state: Playlist da lixeira não restaurada: " + playlists + "/p2");
  EXPECT_TRUE(fs::exists(g.journal()));
  EXPECT_TRUE(fs::exists(g.playlist("p1")));

  // A journal without the created folders (a playlist write's) rolls back like an empty list.
  writeJournal(R"({"version":2,"files":[{"path":")" + data + R"(/shows_index.json","raw":null}],"trash":null})");
  writeText(g.data() / "shows_index.json", "made by the operation");
  EXPECT_EQ(recover(), "");
  EXPECT_FALSE(fs::exists(g.data() / "shows_index.json"));
  EXPECT_FALSE(fs::exists(g.journal()));
}

// A journal is data from the disk: whatever it names outside the data folder (or a trash
// record outside Trash/playlists) is reported and left alone.
TEST_F(JournalTest, RollbackTouchesNothingOutsideTheDataFolder) {
  TempFolder elsewhere;
  const std::string outside = (elsewhere.path() / "precious.txt").string();
  writeText(outside, "keep me");
  fs::create_directories(elsewhere.path() / "folder");
  const std::string data = g.data().string();
  const std::string parent = g.data().parent_path().string();
  writeJournal(R"({"version":2,"files":[{"path":")" + outside + R"(","raw":"overwritten"},{"path":")" + data +
               R"(/../escape.txt","raw":null}],"createdMedia":[")" + outside + R"("],"createdDirectories":[{"path":")" +
               elsewhere.path().string() + R"(/folder","root":"/"}],"trash":[{"root":")" + elsewhere.path().string() +
               R"(","trashed":")" + elsewhere.path().string() + R"(/playlist","target":")" + data +
               R"(/Playlists/p1","contentHash":null}]})");
  writeText(fs::path(parent) / "escape.txt", "also kept");
  const std::string error = recover();
  EXPECT_NE(error.find("Rollback incompleto: Bad state: Caminho fora da pasta de dados: " + outside),
            std::string::npos);
  EXPECT_NE(error.find("Registro da lixeira fora do lugar: " + elsewhere.path().string()), std::string::npos);
  EXPECT_EQ(readText(outside), "keep me");
  EXPECT_EQ(readText(fs::path(parent) / "escape.txt"), "also kept");
  EXPECT_TRUE(fs::exists(elsewhere.path() / "folder"));
  EXPECT_TRUE(fs::exists(g.playlist("p1")));
  EXPECT_TRUE(fs::exists(g.journal()));
  // And a journal that would reach outside is never opened in the first place.
  EXPECT_NE(g.errorOf(g.safety.beginTransaction({outside})), "");
}

TEST_F(JournalTest, RecoveryWithoutJournalDoesNothingAndAnUnreadableOneStays) {
  FaultyFileSystem counting;
  LibraryGraph watched(documents.path(), &counting);
  EXPECT_EQ(watched.run(watched.safety.recoverPendingJournal()), "");
  EXPECT_EQ(counting.changes(), 0);
  writeJournal("[1, 2]");
  EXPECT_NE(recover().find("Journal ilegível"), std::string::npos);
  EXPECT_EQ(readText(g.journal()), "[1, 2]");
  // A half-written next version beside a journal goes with it.
  writeJournal(R"({"version":2})");
  writeText(g.journal().string() + ".tmp", "{\"vers");
  EXPECT_EQ(recover(), "");
  EXPECT_FALSE(fs::exists(g.journal().string() + ".tmp"));
}

// Killed saves leave temporaries. The start keeps the ones a reader would still fall back on
// (the file and its .bak do not read) and removes the rest: those behind a file that reads,
// and those nothing ever reads (a refused list's, a marker's, a .bak copy's), which would
// otherwise pile up under names of their own.
TEST_F(JournalTest, TheStartRemovesTheTemporariesNoReaderTakes) {
  const std::string list = cueList({waitCue("w1")});
  const std::string copy = R"({"version":1,"playlistId":"p","cues":)" + list + "}";
  struct Case {
    std::string temporary;
    bool kept;
    std::string beside = {};  // the file the temporary stands in for, as a killed save left it
    std::string text = {};
  };
  const std::vector<Case> cases = {
      {"Playlists/p1/playlist.json.tmp", false},  // beside p1's good file
      {"Playlists/p2/playlist.json.tmp", true, "Playlists/p2/playlist.json", "[{"},
      {"Backups/p1_latest.json.tmp", false, "Backups/p1_latest.json", copy},
      {"Backups/p2_latest.json.tmp", true, "Backups/p2_latest.json", "{\"cues\":"},
      {"Backups/p1_refused_20231114T221320.123Z.json.tmp", false},
      {"Backups/p1_refused_20231114T221320.123Z-2.json.tmp", false},
      {"Backups/p1_intentional_empty.json.tmp", false},
      {"Playlists/p1/playlist.json.bak.tmp", false},
      {"playlists_index.json.bak.tmp", false},
  };
  writeText(g.data() / "Backups" / "p1_refused_20231114T221320.123Z.json", copy);
  for (const Case& c : cases) {
    if (!c.beside.empty()) writeText(g.data() / c.beside, c.text);
    writeText(g.data() / c.temporary, c.temporary.find("latest") != std::string::npos ? copy : list);
  }
  EXPECT_EQ(g.run(g.safety.removeLeftovers()), "");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(g.data() / c.temporary), c.kept) << c.temporary;
  EXPECT_TRUE(fs::exists(g.data() / "Backups" / "p1_refused_20231114T221320.123Z.json"));
  EXPECT_EQ(readText(g.playlist("p1") / "playlist.json"), list);
}

TEST_F(JournalTest, ContentHashFollowsItsDefinition) {
  const fs::path folder = documents.path() / "h";
  fs::create_directories(folder);
  const std::string empty = file_steps::sha256Hex("");
  EXPECT_EQ(g.value(g.safety.contentHash(folder.string())), empty);
  EXPECT_EQ(empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  writeText(folder / "a.txt", "alpha");
  const std::string flat = file_steps::sha256Hex("5:a.txt:" + file_steps::sha256Hex("alpha") + ";");
  EXPECT_EQ(g.value(g.safety.contentHash(folder.string())), flat);
  fs::create_directories(folder / "sub");
  fs::rename(folder / "a.txt", folder / "sub" / "a.txt");
  EXPECT_EQ(g.value(g.safety.contentHash(folder.string())),
            file_steps::sha256Hex("9:sub/a.txt:" + file_steps::sha256Hex("alpha") + ";"));
  EXPECT_EQ(g.value(g.safety.hashEntries({{"a.txt", (folder / "sub" / "a.txt").string()}})), flat);
}

}  // namespace
