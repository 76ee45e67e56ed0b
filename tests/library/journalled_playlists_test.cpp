/*
 * Runs the journalled playlist operations (moving acts, copying playlists, merging a show,
 * importing) on real files in a temporary folder and compares what is left on disk. An operation
 * does its writes before it hands back a PlaylistCommit; the journal file stays in place until
 * commit() keeps the changes or rollback() undoes them. Refused, failed and rolled-back operations
 * are judged by comparing a whole captureState() of the data folder with one taken earlier. The
 * fixture's graph works through a FaultyFileSystem, so a test can make a chosen write fail or
 * count the changes made. Fixtures are written directly to disk and therefore neither count as
 * changes nor trip a planned failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/library/file_steps.h"
#include "app/library/show_data_safety_service.h"
#include "app/library/stage_dev_backup.h"
#include "tests/library/faulty_file_system.h"
#include "tests/library/library_graph.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

std::vector<std::string> idsOf(const std::vector<SimpleCue>& cues) {
  std::vector<std::string> ids;
  for (const auto& c : cues) ids.push_back(c.id());
  return ids;
}

// "src" holds two acts with their sounds; "dst" is an empty playlist saved as empty.
class JournalledPlaylistsTest : public ::testing::Test {
 protected:
  // "src" is written by hand, while "dst" goes through the library's own save, so it has the empty
  // marker and the revision count that a real empty playlist would have. The snapshot comes last
  // so that it covers both playlists.
  JournalledPlaylistsTest() {
    writeText(g.playlist("src") / "playlist.json",
              cueList({dividerCue("A", "Act A"), audioCue("a1", "media/a.mp3"), dividerCue("B", "Act B"),
                       audioCue("b1", "media/b.mp3"), waitCue("w")}));
    writeText(g.playlist("src") / "media" / "a.mp3", "AAA");
    writeText(g.playlist("src") / "media" / "b.mp3", "BBB");
    EXPECT_EQ(g.run(g.safety.files().savePlaylist("dst", {})), "");
    before = captureState(g.data());
  }
  // A failed read throws out of g.value() and ends the test, so an empty result here means a
  // playlist that was read and has no cues.
  std::vector<SimpleCue> cues(const std::string& id) { return g.value(g.safety.readPlaylistCues(id)); }
  std::vector<std::string> ids(const std::string& id) { return idsOf(cues(id)); }

  // Declaration order matters: the graph takes the folder's path and a pointer to the file system,
  // so both must be built before it and outlive it. Its destructor still pumps pending saves.
  TempFolder documents;
  FaultyFileSystem files;
  LibraryGraph g{documents.path(), &files};
  LibraryState before;
};

// The show library's journalled save writes the bytes the storage service's save writes: the
// playlist file, the empty marker and the light copy (its time of saving aside).
TEST_F(JournalledPlaylistsTest, TheLibraryAndTheStorageServiceWriteAPlaylistInTheSameBytes) {
  // A sound inside each playlist's own media folder takes the same stored form in both.
  auto listIn = [&](const std::string& id) {
    return std::vector<SimpleCue>{SimpleCue("A", CueType::actDivider, "Act A", ""),
                                  SimpleCue("a1", CueType::audio, "a1", (g.playlist(id) / "media" / "a.mp3").string()),
                                  SimpleCue("w", CueType::wait, "w", "")};
  };
  const std::vector<SimpleCue> list = listIn("one");
  const std::vector<SimpleCue> sameList = listIn("two");
  EXPECT_EQ(g.run(g.storage.savePlaylist("one", list)), "");
  EXPECT_EQ(g.run(g.safety.files().savePlaylist("two", sameList)), "");
  EXPECT_EQ(readText(g.playlist("one") / "playlist.json"), readText(g.playlist("two") / "playlist.json"));
  // Cuts the time out of a light copy and evens out the playlist id. With
  // `,"savedAt":"T","cues":[` the erase starts at the first comma and ends with the quote after T,
  // leaving `,"cues":[`. The first occurrence of the id then becomes "<id>", so the copies of
  // "one" and "two" can be compared as text.
  auto withoutTime = [](std::string copy, const std::string& id) {
    const std::size_t at = copy.find(",\"savedAt\":\"");
    const std::size_t end = copy.find("\",\"cues\":", at);
    if (at == std::string::npos || end == std::string::npos) return std::string("unreadable");
    copy.erase(at, end + 1 - at);
    const std::size_t name = copy.find(id);
    return name == std::string::npos ? copy : copy.replace(name, id.size(), "<id>");
  };
  const fs::path backups = g.data() / "Backups";
  EXPECT_EQ(withoutTime(readText(backups / "one_latest.json"), "one"),
            withoutTime(readText(backups / "two_latest.json"), "two"));
  // Saving an empty list over a filled playlist is the case that writes the marker. The playlist
  // files must match as they are, but each marker carries its own id and is checked against its
  // literal text.
  EXPECT_EQ(g.run(g.storage.savePlaylist("one", {})), "");
  EXPECT_EQ(g.run(g.safety.files().savePlaylist("two", {})), "");
  EXPECT_EQ(readText(g.playlist("one") / "playlist.json"), readText(g.playlist("two") / "playlist.json"));
  std::string markerOne = readText(backups / "one_intentional_empty.json");
  std::string markerTwo = readText(backups / "two_intentional_empty.json");
  EXPECT_EQ(markerOne, R"({"playlistId":"one","empty":true})");
  EXPECT_EQ(markerTwo, R"({"playlistId":"two","empty":true})");
}

// A damaged playlist must be reported as an error and not read as an empty or shorter one, since
// the other operations build on what this reader returns.
TEST_F(JournalledPlaylistsTest, StrictReaderTakesOnlyCueLists) {
  struct Case {
    const char* file;  // under Playlists
    const char* text;
    const char* result;  // ids joined, or the error
  };
  // Both a bare list and an object with "cues" are accepted, and so is the older single file
  // p5.json. In p1 the item of type "play" is dropped without an error, leaving "a", whereas an
  // item that is no object at all makes the whole list fail. An id with a space can be read,
  // though a copy may not be given one.
  const std::vector<Case> cases = {
      {"p1/playlist.json", R"([{"id":"a","type":"wait"},{"id":"b","type":"play"}])", "a"},
      {"p2/playlist.json", R"({"cues":[{"id":"c","type":"wait"}]})", "c"},
      {"p3/playlist.json", R"({"name":"no cues"})", "Playlist p3 corrompida: Formato de playlist inválido"},
      {"p4/playlist.json", R"([1])", "Playlist p4 corrompida: o item 0 não é um objeto"},
      {"p5.json", R"([{"id":"old","type":"wait"}])", "old"},
      {"My Show/playlist.json", R"([])", ""},
  };
  for (const auto& c : cases) writeText(g.data() / "Playlists" / c.file, c.text);
  for (const auto& c : cases) {
    // "p1/playlist.json" gives the id "p1" from its folder; "p5.json" has no parent folder, so its
    // stem "p5" is the id.
    std::string id = fs::path(c.file).parent_path().string();
    if (id.empty()) id = fs::path(c.file).stem().string();
    std::string result;
    const std::string error = g.errorOf(g.safety.readPlaylistCues(id));
    if (error.empty()) {
      for (const auto& cueId : ids(id)) result += (result.empty() ? "" : " ") + cueId;
    }
    EXPECT_EQ(error.empty() ? result : error, c.result) << c.file;
  }
  // A playlist that does not exist is an error too, distinct from the empty list that "My Show"
  // gives.
  EXPECT_EQ(g.errorOf(g.safety.readPlaylistCues("nowhere")), "Playlist nowhere ausente.");
}

TEST_F(JournalledPlaylistsTest, StagedMediaIsCopiedOnceUnderACheckedName) {
  // The target already owns a b.mp3 with other bytes, so the source's b.mp3 cannot keep its name.
  writeText(g.playlist("dst") / "media" / "b.mp3", "other sound");
  // The target comes before the source. x1 and x2 share one sound, x3 collides with the target's
  // file and carries an error flag that staging must clear, x4 points into the assets and x5 has
  // no path at all.
  const std::vector<SimpleCue> staged = g.value(g.safety.stageMedia(
      {SimpleCue("x1", CueType::audio, "", "media/a.mp3"), SimpleCue("x2", CueType::audio, "", "media/a.mp3"),
       SimpleCue("x3", CueType::audio, "", "media/b.mp3").copyWith({.hasError = true}),
       SimpleCue("x4", CueType::audio, "", "assets/demo/tone.wav"), SimpleCue("x5", CueType::wait, "", "")},
      "dst", "src"));
  // On a clash the hash of the incoming bytes goes between stem and extension: b.mp3 becomes
  // b_<sha256 of "BBB">.mp3, which cannot be mistaken for the target's own file.
  const std::string hashed = "b_" + file_steps::sha256Hex("BBB") + ".mp3";
  EXPECT_EQ(staged[0].path(), "media/a.mp3");
  EXPECT_EQ(staged[1].path(), "media/a.mp3");
  EXPECT_EQ(staged[2].path(), "media/" + hashed);
  EXPECT_FALSE(staged[2].hasError());
  EXPECT_EQ(staged[3].path(), "assets/demo/tone.wav");
  // Two files for five cues: the shared sound is staged once, and neither the asset nor the wait
  // cue adds one. The names are sorted because a directory iterator promises no order.
  std::vector<std::string> stagedFiles;
  for (const auto& e : fs::directory_iterator(g.playlist("dst") / ".staging"))
    stagedFiles.push_back(e.path().filename());
  std::sort(stagedFiles.begin(), stagedFiles.end());
  EXPECT_EQ(stagedFiles, (std::vector<std::string>{"a.mp3", hashed}));
  // Staging leaves the target's media folder alone. When the hash asked about is that of the file
  // already there, the plain name is kept, so equal content needs no second copy.
  EXPECT_EQ(readText(g.playlist("dst") / "media" / "b.mp3"), "other sound");
  EXPECT_EQ(g.value(g.safety.mediaNameFor(g.playlist("dst").string(), "b.mp3", file_steps::sha256Hex("other sound"))),
            "b.mp3");

  // A cue whose sound is not in the source stops the staging, and the message gives the full path
  // that was looked for.
  const std::string missing =
      g.errorOf(g.safety.stageMedia({SimpleCue("m", CueType::audio, "", "media/missing.mp3")}, "dst", "src"));
  EXPECT_EQ(missing, "Áudio ausente: " + (g.playlist("src") / "media/missing.mp3").string());
}

TEST_F(JournalledPlaylistsTest, MovedActTakesItsMediaAlong) {
  // The arguments are block, target, source. Block 0 of "src" runs from divider A up to the next
  // divider, so it is A and a1. The cue lists are already saved here, yet the journal must remain
  // until commit() so that the move can still be undone.
  PlaylistCommit commit = g.value(g.safety.moveAct(0, "dst", "src"));
  EXPECT_TRUE(fs::exists(g.journal()));
  EXPECT_EQ(g.run(commit.commit()), "");
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_EQ(ids("dst"), (std::vector<std::string>{"A", "a1"}));
  EXPECT_EQ(ids("src"), (std::vector<std::string>{"B", "b1", "w"}));
  // "dst" had no a.mp3, so the sound keeps its plain name there, and the staging folder must be
  // gone once the move is complete.
  EXPECT_EQ(cues("dst")[1].path(), "media/a.mp3");
  EXPECT_EQ(readText(g.playlist("dst") / "media" / "a.mp3"), "AAA");
  EXPECT_FALSE(fs::exists(g.playlist("dst") / ".staging"));
  // A playlist that now holds cues must lose its empty marker and have a light copy instead.
  EXPECT_FALSE(fs::exists(g.data() / "Backups" / "dst_intentional_empty.json"));
  EXPECT_TRUE(fs::exists(g.data() / "Backups" / "dst_latest.json"));
  EXPECT_EQ(g.revision(), 3);  // the empty save, the target, the source

  // The last act moves too, and lands at the end of the target.
  PlaylistCommit last = g.value(g.safety.moveAct(0, "dst", "src"));
  // With act A gone, B has become block 0. It reaches to the end of the list and so takes the wait
  // cue along, which leaves "src" empty.
  EXPECT_EQ(g.run(last.commit()), "");
  EXPECT_EQ(ids("dst"), (std::vector<std::string>{"A", "a1", "B", "b1", "w"}));
  EXPECT_TRUE(ids("src").empty());
}

// Rolled back, a move into an empty playlist leaves it empty for the storage service too:
// its marker is back and its light copy does not hold the act.
TEST_F(JournalledPlaylistsTest, RolledBackMoveIntoAnEmptyPlaylistLeavesItEmpty) {
  // The move has already replaced the marker with a light copy and brought in a.mp3; rollback()
  // has to reverse all of it, not just the two cue lists.
  PlaylistCommit commit = g.value(g.safety.moveAct(0, "dst", "src"));
  EXPECT_EQ(g.run(commit.rollback()), "");
  EXPECT_EQ(captureState(g.data()), before) << difference(captureState(g.data()), before);
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_FALSE(fs::exists(g.playlist("dst") / "media" / "a.mp3"));

  // A second graph over the same folder stands for the next start of the application. It reads
  // through the storage service, which has its own view of markers and light copies, so an act
  // left in either could come back here.
  LibraryGraph next(documents.path());
  const auto target = next.value(next.storage.loadPlaylist("dst"));
  ASSERT_TRUE(target.has_value());
  EXPECT_TRUE(target->empty());
  EXPECT_EQ(next.value(next.storage.loadPlaylist("src"))->size(), 5u);
}

TEST_F(JournalledPlaylistsTest, RefusedMovesWriteNothing) {
  // Three playlists that cannot take part: "loose" has a cue ahead of its first divider, "broken"
  // has no cue list, and "silent" names a sound that is not on disk. The snapshot is taken again
  // because these files are not in the fixture's one.
  writeText(g.playlist("loose") / "playlist.json", cueList({waitCue("l1"), dividerCue("L", "Late"), waitCue("l2")}));
  writeText(g.playlist("broken") / "playlist.json", R"({"title":"x"})");
  writeText(g.playlist("silent") / "playlist.json", cueList({audioCue("s1", "media/gone.mp3")}));
  before = captureState(g.data());
  struct Case {
    int block;
    const char* target;
    const char* source;
    std::string error;
  };
  // Block 0 of "loose" is the cue before its first divider, which is not an act, and "src" has no
  // block 5. The target is checked as strictly as the source: a "silent" that already lacks a
  // sound of its own refuses the move.
  const std::vector<Case> cases = {
      {0, "src", "src", "Origem e destino são a mesma playlist."},
      {0, "dst", "loose", "Ato inválido."},
      {5, "dst", "src", "Ato inválido."},
      {0, "broken", "src", "Playlist broken corrompida: Formato de playlist inválido"},
      {0, "silent", "src", "Áudio ausente na playlist silent: media/gone.mp3"},
      {0, "dst", "missing", "Playlist missing ausente."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g.errorOf(g.safety.moveAct(c.block, c.target, c.source)), c.error) << c.target << " <- " << c.source;
  }
  // One comparison after all the cases is enough, since any write left by any of them would show
  // up in it.
  EXPECT_EQ(captureState(g.data()), before) << difference(captureState(g.data()), before);
  EXPECT_FALSE(fs::exists(g.journal()));
}

TEST_F(JournalledPlaylistsTest, FailedSourceSaveRollsBothPlaylistsBack) {
  // The target is saved before the source, so this failure comes when "dst" already holds the act
  // and there is something to undo. The prefix is cleared once it has matched, so a rollback
  // writing the same path again is not refused.
  files.failOn("write " + (g.playlist("src") / "playlist.json.tmp").string(), ENOSPC);
  // The failure happens inside moveAct(), so no PlaylistCommit is returned and the operation must
  // roll itself back before it reports the error.
  EXPECT_NE(g.errorOf(g.safety.moveAct(0, "dst", "src")).find("No space left"), std::string::npos);
  EXPECT_EQ(captureState(g.data()), before) << difference(captureState(g.data()), before);
  EXPECT_FALSE(fs::exists(g.journal()));
  EXPECT_FALSE(fs::exists(g.playlist("dst") / "media" / "a.mp3"));
  // The journal is free again for the next operation.
  PlaylistCommit commit = g.value(g.safety.beginShowIndexCommit());
  // If the failed move had kept its hold on the journal, this unrelated commit could not begin and
  // end normally.
  EXPECT_EQ(g.run(commit.commit()), "");
}

TEST_F(JournalledPlaylistsTest, CopiesGetNewIdsTheirOwnMediaAndTargets) {
  // The stop cue targets one cue of its own playlist and one id found nowhere in it, to show which
  // targets a copy rewrites. Its a.mp3 has other bytes than the one in "src", so a mix-up between
  // the two copies would be seen.
  writeText(g.playlist("stops") / "playlist.json",
            cueList({audioCue("t1", "media/a.mp3"),
                     R"({"id":"k","type":"stop","title":"k","path":"","target_ids":["t1","elsewhere"]})"}));
  writeText(g.playlist("stops") / "media" / "a.mp3", "TTT");
  // Each pair is source and new id; both copies belong to a single commit.
  PlaylistCommit commit = g.value(g.safety.copyPlaylists({{"src", "pl_copy_1"}, {"stops", "pl_copy_2"}}));
  EXPECT_EQ(g.run(commit.commit()), "");
  const auto copy = cues("pl_copy_1");
  ASSERT_EQ(copy.size(), 5u);
  EXPECT_NE(copy[0].id(), "A");
  EXPECT_EQ(copy[0].title(), "Act A");  // dividers keep their titles in a copy
  EXPECT_EQ(readText(g.playlist("pl_copy_1") / "media" / "a.mp3"), "AAA");
  EXPECT_EQ(readText(g.playlist("pl_copy_2") / "media" / "a.mp3"), "TTT");
  const auto stops = cues("pl_copy_2");
  // "t1" must follow its cue to the new id, or the copied stop would point back at the original.
  // "elsewhere" has no counterpart among the copied cues and stays as it is.
  EXPECT_EQ(stops[1].targetIds(), (std::vector<std::string>{stops[0].id(), "elsewhere"}));
  EXPECT_FALSE(fs::exists(g.playlist("pl_copy_1") / ".staging"));
  EXPECT_EQ(ids("src").front(), "A");

  // Rolled back, the copies leave nothing behind, light copies included.
  const LibraryState copied = captureState(g.data());
  PlaylistCommit again = g.value(g.safety.copyPlaylists({{"src", "pl_copy_3"}}));
  // The light copy exists before the commit is decided, which is why the rollback has to remove it
  // as well.
  EXPECT_TRUE(fs::exists(g.data() / "Backups" / "pl_copy_3_latest.json"));
  EXPECT_EQ(g.run(again.rollback()), "");
  EXPECT_EQ(captureState(g.data()), copied) << difference(captureState(g.data()), copied);

  struct Refusal {
    OrderedMap<std::string, std::string> ids;
    const char* error;
  };
  // New ids must differ from each other, keep to a stricter form than ids that are merely read (no
  // space), and not belong to an existing playlist, even an empty one like "dst".
  const std::vector<Refusal> refusals = {
      {{{"src", "x"}, {"dst", "x"}}, "Destino repetido."},
      {{{"src", "a/b"}}, "Destino inválido."},
      {{{"src", "with space"}}, "Destino inválido."},
      {{{"src", "dst"}}, "Destino já existe."},
  };
  for (const auto& r : refusals) EXPECT_EQ(g.errorOf(g.safety.copyPlaylists(r.ids)), r.error);
  EXPECT_EQ(captureState(g.data()), copied);
}

TEST_F(JournalledPlaylistsTest, MergedShowIsOnePlaylistOfActs) {
  // This sound has the same name as the one in "src" but other bytes, which forces a renamed copy
  // in the merged playlist.
  writeText(g.playlist("third") / "playlist.json", cueList({audioCue("c1", "media/a.mp3")}));
  writeText(g.playlist("third") / "media" / "a.mp3", "CCC");
  // The first playlist listed receives the others. "dst" is given no title on purpose.
  PlaylistCommit commit =
      g.value(g.safety.consolidateShow({"src", "dst", "third"}, {{"src", "Opening"}, {"third", "Finale"}}));
  EXPECT_EQ(g.run(commit.commit()), "");
  const auto merged = cues("src");
  // Each merged playlist gets a divider of its own, recognised by the "act_mig_" prefix. The
  // untitled "dst" is called "Ato 2" after its place in the list, and gets its divider although it
  // has no cues.
  std::vector<std::string> titles;
  for (const auto& c : merged) {
    if (c.type() == CueType::actDivider && c.id().rfind("act_mig_", 0) == 0) titles.push_back(c.title());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Opening", "Ato 2", "Finale"}));
  // Three new dividers, the five cues of "src", none from "dst" and one from "third" make 9.
  ASSERT_EQ(merged.size(), 9u);
  EXPECT_EQ(merged[1].id(), "A");  // the playlist's own dividers stay
  EXPECT_EQ(merged.back().path(), "media/a_" + file_steps::sha256Hex("CCC") + ".mp3");
  EXPECT_EQ(readText(g.playlist("src") / "media" / "a.mp3"), "AAA");
  EXPECT_EQ(ids("dst"), std::vector<std::string>{});  // merged from, not touched

  EXPECT_EQ(g.errorOf(g.safety.consolidateShow({"src"}, {})), "O show já está consolidado.");
}

TEST_F(JournalledPlaylistsTest, ImportJournalCoversTheNewFolder) {
  // The id must have the form pleck_<digits>_<digits>; "pleck_12" lacks the second number and is
  // refused before anything begins.
  EXPECT_NE(g.errorOf(g.safety.beginPleckImport("pleck_12")).find("Invalid argument (playlistId)"), std::string::npos);
  PlaylistCommit commit = g.value(g.safety.beginPleckImport("pleck_1700000000000_5"));
  // These files are written behind the journal's back, as an import fills its folder after the
  // commit has begun. The rollback must therefore remove the whole folder, not a list of known
  // files.
  writeText(g.playlist("pleck_1700000000000_5") / "media" / "x.mp3", "copied in");
  writeText(g.playlist("pleck_1700000000000_5") / "pleck_import.json", "{}");
  EXPECT_EQ(g.run(commit.rollback()), "");
  EXPECT_FALSE(fs::exists(g.playlist("pleck_1700000000000_5")));
  // The first 18 characters are exactly "Invalid argument (", so the rest of the message is left
  // open. Below, "pleck_1_2" has a valid form and is refused because its folder exists, even
  // though that folder is empty.
  EXPECT_EQ(g.errorOf(g.safety.beginPleckImport("src")).substr(0, 18), "Invalid argument (");
  fs::create_directories(g.playlist("pleck_1_2"));
  EXPECT_EQ(g.errorOf(g.safety.beginPleckImport("pleck_1_2")), "A playlist with this ID already exists: pleck_1_2");
}

// An id becomes part of a path only after the check: every step that takes one refuses the
// ones that could reach another folder, and writes nothing.
TEST_F(JournalledPlaylistsTest, IdsThatCouldLeaveTheirFolderAreRefusedEverywhere) {
  // The last id needs its length of 5 given, since a string built from the literal alone would end
  // at the zero byte and become the harmless "nul".
  const std::vector<std::string> refused = {"",     "..",  "../src",  "a/b",
                                            "a\\b", "c:x", "tab\tid", std::string("nul\0x", 5)};
  for (const std::string& bad : refused) {
    SCOPED_TRACE(bad);
    // In moveAct() and stageMedia() the bad id is the target, while "src" is valid, so the refusal
    // can only be about the bad one. The index save meets it as a key of its playlist map.
    const std::vector<std::string> errors = {
        g.errorOf(g.safety.readPlaylistCues(bad)),
        g.errorOf(g.safety.moveAct(0, bad, "src")),
        g.errorOf(g.safety.writePlaylist(bad, {})),
        g.errorOf(g.safety.beginPlaylistIndexCommit(bad)),
        g.errorOf(g.safety.moveToTrash("n", bad, {}, {})),
        g.errorOf(g.safety.stageMedia({}, bad, "src")),
        g.run(g.safety.files().savePlaylist(bad, {})),
        g.run(g.safety.files().savePlaylistIndex(std::nullopt, {{bad, "x"}})),
    };
    for (const auto& error : errors) EXPECT_EQ(error.rfind("ID inválido", 0), 0u) << error;
  }
  // An id checked too late would show here as a stray file or as a journal left open.
  EXPECT_EQ(captureState(g.data()), before) << difference(captureState(g.data()), before);
  EXPECT_FALSE(fs::exists(g.journal()));
}

// The copy made before stage development: once, from the cue file as it stands (or the stored
// cues when the file is gone), shared by requests that overlap, never updated.
TEST_F(JournalledPlaylistsTest, StageDevelopmentCopyIsMadeOnceAndShared) {
  const std::string folder = g.playlist("src").string();
  const std::string original = readText(g.playlist("src") / "playlist.json");
  const auto stored = cues("src");
  // Both requests are created before either is waited for, so they overlap and the second must
  // share the first one's write.
  std::vector<Task<void>> both;
  both.push_back(StageDevBackup::ensure(g.loop, folder, stored, &files));
  both.push_back(StageDevBackup::ensure(g.loop, folder, stored, &files));
  const int changesBefore = files.changes();
  EXPECT_EQ(g.run(whenAll(std::move(both))), "");
  EXPECT_EQ(files.changes() - changesBefore, 3);  // one copy: its .tmp, the move, the folder sync
  EXPECT_EQ(readText(g.playlist("src") / StageDevBackup::kFileName), original);
  EXPECT_EQ(StageDevBackup::runningWrites(), 0u);

  // The cue file changes after the copy was made; asking again succeeds but must keep the earlier
  // bytes, or the copy would lose the state it was made to preserve.
  writeText(g.playlist("src") / "playlist.json", "[]");
  EXPECT_EQ(g.run(StageDevBackup::ensure(g.loop, folder, stored, &files)), "");
  EXPECT_EQ(readText(g.playlist("src") / StageDevBackup::kFileName), original);
  // With no cues in the file or in the stored list there is nothing worth keeping: the request
  // succeeds and leaves no file.
  const std::string empty = g.playlist("dst").string();
  EXPECT_EQ(g.run(StageDevBackup::ensure(g.loop, empty, {}, &files)), "");
  EXPECT_FALSE(fs::exists(g.playlist("dst") / StageDevBackup::kFileName));
  // "p3" has no cue file, so the copy is built from the stored cues in the form dumpList() gives
  // them.
  fs::remove(g.playlist("p3") / "playlist.json");
  EXPECT_EQ(g.run(StageDevBackup::ensure(g.loop, g.playlist("p3").string(), stored, &files)), "");
  EXPECT_EQ(readText(g.playlist("p3") / StageDevBackup::kFileName), SimpleCue::dumpList(stored));
}

}  // namespace
