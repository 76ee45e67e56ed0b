/*
 * Runs the show manager's screen state against real files in temporary folders and checks caches,
 * notices, results and disk after its actions. Many tests start from twoShows(), queue dialog
 * answers in g.prompts, run an action through g.run() and expect "" from it, because the screen
 * reports failures as notices instead of throwing. Answers have to be queued before the action
 * that asks for them. A successful import or new show closes the screen, after which result()
 * tells the opener which playlist to continue with.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>

#include "app/manager/export_files.h"
#include "base/json.h"
#include "app/manager/show_manager_screen_state.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/amf3_writer.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Six cues in three blocks: index 0 is the loose block (loose1), index 1 is "One" (a1, c1) and
// index 2 is "Two" (a2, c2, c3). A divider owns the cues up to the next divider. Act indexes in
// the tests count the loose block, so "One" is 1 and not 0.
const std::string kTwoActs = listJson({cueJson("loose1", "wait"), cueJson("a1", "actDivider", "One"),
                                       cueJson("c1", "wait"), cueJson("a2", "actDivider", "Two"), cueJson("c2", "wait"),
                                       cueJson("c3", "wait")});

// Shows order and membership only; a changed title or tag does not appear in this list.
std::vector<std::string> ids(const std::vector<SimpleCue>& cues) {
  std::vector<std::string> out;
  for (const auto& c : cues) out.push_back(c.id());
  return out;
}

class ManagerStateTest : public ::testing::Test {
 protected:
  // s1 is active and open() caches its only playlist, p1. s2 has two playlists, so p2 and p3 start
  // uncached, and moving an act into s2 needs a choice between them.
  void twoShows() {
    g.library({{"s1", "First", {{"p1", kTwoActs}}}, {"s2", "Second", {{"p2", "[]"}, {"p3", "[]"}}}});
    g.open();
  }
  ManagerGraph g;
};

TEST_F(ManagerStateTest, BackWithoutChangesGivesTheOpenersNamesAndPlaylist) {
  twoShows();
  // Nothing was edited, so the names must compare equal to the ones the opener passed in.
  const ShowManagerResult result = g.state->closePage();
  EXPECT_EQ(result.playlists, g.initialNames);
  EXPECT_EQ(result.activePlaylistId, "p1");
  EXPECT_EQ(result.activeShowId, std::optional<std::string>("s1"));
  EXPECT_TRUE(g.state->state().closed);
}

TEST_F(ManagerStateTest, ReadsPlaylistFilesByTheScreensRules) {
  // The library is loaded with valid empty playlists first, and the odd files replace them before
  // open(), so it is the screen's own reading that meets them. With one playlist in each show,
  // open() reads all five.
  g.library({{"s1", "A", {{"arr", "[]"}}},
             {"s2", "B", {{"obj", "[]"}}},
             {"s3", "C", {{"flat", "[]"}}},
             {"s4", "D", {{"broken", "[]"}}},
             {"s5", "E", {{"play", "[]"}}}});
  g.playlist("arr", listJson({cueJson("d", "actDivider", "Act"), cueJson("x", "wait")}));
  // Valid JSON, but an object without a cue list: it reads as no acts, not as an error.
  g.playlist("obj", R"({"name":"no cues here"})");
  // With the playlist's folder gone, the file flat.json beside it is read instead.
  std::filesystem::remove_all(g.playlists() / "flat");
  writeFile(g.playlists() / "flat.json", listJson({cueJson("d", "actDivider", "Flat act")}));
  g.playlist("broken", "{not json");
  g.playlist("play", listJson({cueJson("old", "play"), cueJson("w", "wait")}));
  g.open();
  const auto& acts = g.state->actsCache();
  ASSERT_EQ(acts.count("arr"), 1u);
  // One act and no loose block, because the divider comes first. A cue in front of it would add a
  // block of its own, as loose1 does in kTwoActs.
  EXPECT_EQ(acts.at("arr").size(), 1u);
  EXPECT_TRUE(acts.at("obj").empty());
  ASSERT_EQ(acts.at("flat").size(), 1u);
  EXPECT_EQ(acts.at("flat")[0].title, "Flat act");
  EXPECT_TRUE(acts.at("broken").empty());
  ASSERT_EQ(g.state->cuesCache().at("play").size(), 1u);  // the retired "play" cue is not read
  // A cached empty list is not read again.
  g.playlist("broken", listJson({cueJson("d", "actDivider", "Now readable")}));
  EXPECT_EQ(g.run(g.state->loadActs("broken")), "");
  EXPECT_TRUE(g.state->actsCache().at("broken").empty());
}

TEST_F(ManagerStateTest, QueuedChangesOfOnePlaylistRunInOrderAndSurviveAFailure) {
  twoShows();
  std::vector<std::string> seen;
  // Throws from inside the change. Its caller gets false, and the next change in the queue still
  // receives the untouched list.
  auto failing = [&](const std::vector<SimpleCue>&) -> std::optional<std::vector<SimpleCue>> {
    seen.push_back("first");
    throw std::runtime_error("boom");
  };
  // Copies from begin() + 1, so the list handed in must not be empty.
  auto dropFirst = [&](const std::vector<SimpleCue>& cues) -> std::optional<std::vector<SimpleCue>> {
    seen.push_back("second:" + std::to_string(cues.size()));
    return std::vector<SimpleCue>(cues.begin() + 1, cues.end());
  };
  auto dropAgain = [&](const std::vector<SimpleCue>& cues) -> std::optional<std::vector<SimpleCue>> {
    seen.push_back("third:" + std::to_string(cues.size()));
    return std::vector<SimpleCue>(cues.begin() + 1, cues.end());
  };
  // Each flag starts at the opposite of its expected value, so an answer that never arrived fails
  // the test.
  bool r1 = true, r2 = false, r3 = false;
  // The lambda captures nothing and takes the state and the change by value, so the coroutine owns
  // both for as long as it is queued. Only out is a reference, to a flag that lives until the test
  // ends.
  auto ask = [](std::shared_ptr<ShowManagerScreenState> s, ShowManagerScreenState::CueMutation m, bool& out) -> Task<void> {
    Task<bool> queued = s->queueCueMutation("p1", std::move(m));
    out = co_await std::move(queued);
  };
  g.state->start(ask(g.state, failing, r1));
  g.state->start(ask(g.state, dropFirst, r2));
  g.state->start(ask(g.state, dropAgain, r3));
  EXPECT_EQ(g.run(g.state->waitForPendingSaves()), "");
  // The second change sees 6 cues because the first one failed, the third sees 5, and 4 remain in
  // the cache.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second:6", "third:5"}));
  EXPECT_FALSE(r1);
  EXPECT_TRUE(r2);
  EXPECT_TRUE(r3);
  EXPECT_EQ(g.state->cuesCache().at("p1").size(), 4u);
  // A playlist the screen never read cannot be changed.
  bool uncached = true;
  // This request goes to p1, which is cached, so it may succeed. The request for p2 below then has
  // to set the flag to false.
  g.state->start(ask(g.state, dropFirst, uncached));
  EXPECT_EQ(g.run(g.state->waitForPendingSaves()), "");
  // This lambda captures by reference, so it has to outlive its coroutine; g.run() finishes the
  // coroutine while the lambda is still in scope.
  auto other = [&]() -> Task<void> {
    // open() did not read p2, as its show has two playlists. The refusal has to come before
    // dropFirst runs, which could not handle p2's empty list.
    Task<bool> queued = g.state->queueCueMutation("p2", dropFirst);
    uncached = co_await std::move(queued);
  };
  EXPECT_EQ(g.run(other()), "");
  EXPECT_FALSE(uncached);
}

TEST_F(ManagerStateTest, AFailedSaveShowsItsNoticeAndKeepsTheCaches) {
  twoShows();
  const auto before = ids(g.state->cuesCache().at("p1"));
  // A folder with something in it now stands where playlist.json belongs, so the new file cannot
  // be put in place.
  std::filesystem::remove(g.playlists() / "p1" / "playlist.json");
  std::filesystem::create_directories(g.playlists() / "p1" / "playlist.json" / "blocker");
  g.prompts.names.push_back("Renamed");
  // The task itself ends without an error; the failed save comes out as a notice.
  EXPECT_EQ(g.run(g.state->renameAct("p1", 1)), "");
  EXPECT_EQ(ids(g.state->cuesCache().at("p1")), before);
  EXPECT_EQ(g.noticeText(), "Error saving playlist: The operation could not be completed safely. Your data was preserved.");
  EXPECT_TRUE(g.state->state().notice->isError);
  // Notices expire by the manual loop's clock, so advancing it by the full display time removes
  // this one without real waiting.
  g.loop.advance(ShowManagerScreenState::kErrorNoticeMs);
  EXPECT_FALSE(g.state->state().notice.has_value());
}

TEST_F(ManagerStateTest, ReorderingAnActOntoItsOwnPlaceSavesNothing) {
  twoShows();
  const auto file = g.playlists() / "p1" / "playlist.json";
  // The file's time is the evidence here: writing the same cues again would leave the text equal
  // but move the time.
  const auto stamp = std::filesystem::last_write_time(file);
  // a1 before a2 is where a1 already stands; a2 to the end likewise.
  EXPECT_EQ(g.run(g.state->moveActWithinPlaylist("p1", "a1", std::string("a2"))), "");
  EXPECT_EQ(g.run(g.state->moveActWithinPlaylist("p1", "a2", std::nullopt)), "");
  EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
  EXPECT_EQ(g.noticeText(), "");
  // The first act to the end: its cues go with it, the loose cue stays on top.
  EXPECT_EQ(g.run(g.state->moveActWithinPlaylist("p1", "a1", std::nullopt)), "");
  // std::nullopt as the target means the end of the playlist. From loose1, a1, c1, a2, c2, c3 the
  // block a1, c1 is lifted out and appended.
  EXPECT_EQ(ids(g.state->cuesCache().at("p1")), (std::vector<std::string>{"loose1", "a2", "c2", "c3", "a1", "c1"}));
  EXPECT_EQ(g.noticeText(), "Acts reordered");
  EXPECT_FALSE(g.state->actMoveInProgress());
}

TEST_F(ManagerStateTest, PositionDialogOffersOnePlacePerRealActAndTheLastMovesToTheEnd) {
  twoShows();
  // Positions count from 0, so 1 is the second and last of the two places offered.
  g.prompts.positions.push_back(1);
  EXPECT_EQ(g.run(g.state->chooseActPosition("p1", "a1")), "");
  // Three blocks but two places, because the loose block is not counted.
  EXPECT_EQ(g.prompts.lastPositionCount, 2);
  EXPECT_EQ(ids(g.state->cuesCache().at("p1")).back(), "c1");
}

TEST_F(ManagerStateTest, ActMenuActionsChangeOnlyTheirActAndRefuseTheLooseBlock) {
  twoShows();
  // Hide: the divider and every cue up to the next divider carry the tag.
  EXPECT_EQ(g.run(g.state->toggleActHidden("p1", 1)), "");
  for (const auto& cue : g.state->cuesCache().at("p1")) {
    const bool tagged = std::find(cue.tags().begin(), cue.tags().end(), "corvane:hidden") != cue.tags().end();
    // Checks both directions: a1 and c1 must have the tag, and loose1, a2, c2 and c3 must not.
    EXPECT_EQ(tagged, cue.id() == "a1" || cue.id() == "c1") << cue.id();
  }
  EXPECT_EQ(g.noticeText(), "Act \"One\" hidden from playback");
  EXPECT_TRUE(g.state->actsCache().at("p1")[1].hidden);
  // Blank names change nothing.
  g.prompts.names.push_back(std::string(""));
  // The queued empty string is a given answer, not the cancel that std::nullopt stands for, so the
  // action itself has to ignore it.
  EXPECT_EQ(g.run(g.state->renameAct("p1", 2)), "");
  EXPECT_EQ(g.state->actsCache().at("p1")[2].title, "Two");
  // Delete asks with the act's cue count and removes the divider too.
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->deleteAct("p1", 2)), "");
  // The question counts c2 and c3 but not the divider a2, although all three are removed.
  EXPECT_NE(g.prompts.lastConfirmText.find("with 2 cells"), std::string::npos);
  EXPECT_EQ(ids(g.state->cuesCache().at("p1")), (std::vector<std::string>{"loose1", "a1", "c1"}));
  // The loose block is refused with a plain notice.
  EXPECT_EQ(g.run(g.state->duplicateAct("p1", 0)), "");
  EXPECT_EQ(g.noticeText(), "Cells without an act cannot be duplicated as an act.");
  EXPECT_FALSE(g.state->state().notice->isError);
}

TEST_F(ManagerStateTest, NewShowCreatesItsPlaylistAndClosesOnIt) {
  twoShows();
  // The first answer is a cancel, which must leave the two shows as they are.
  g.prompts.names.push_back(std::nullopt);
  EXPECT_EQ(g.run(g.state->createNewShow()), "");
  EXPECT_EQ(g.shows.shows().size(), 2u);
  g.prompts.names.push_back("Tour 2027");
  EXPECT_EQ(g.run(g.state->createNewShow()), "");
  ASSERT_EQ(g.shows.shows().size(), 3u);
  // A new show goes to the end of the list, so back() finds it.
  const Show created = g.shows.shows().back();
  EXPECT_EQ(created.name(), "Tour 2027");
  ASSERT_EQ(created.playlistIds().size(), 1u);
  const std::string id = created.playlistIds().front();
  EXPECT_TRUE(std::filesystem::exists(g.playlists() / id / "playlist.json"));
  EXPECT_EQ(g.shows.activeShowId(), created.id());
  const ShowManagerResult result = g.state->result();
  // Creating a show ends the screen, and the result leads the opener to the new playlist, which
  // has taken the show's name.
  EXPECT_FALSE(g.state->mounted());
  EXPECT_EQ(result.activePlaylistId, id);
  EXPECT_EQ(*result.playlists.find(id), "Tour 2027");
}

TEST_F(ManagerStateTest, ANewShowWhosePlaylistCannotBeWrittenIsUndone) {
  twoShows();
  // The next playlist id the clock gives is blocked by a folder where its file would go.
  StampClock probe(g.loop);
  // A second clock over the same loop predicts the stamp that the graph's own clock gives next. If
  // the two ever differed, the blocked folder would stay on disk and the exists() check below
  // would fail.
  const std::string id = "pl_" + std::to_string(probe.nextMillis());
  std::filesystem::create_directories(g.playlists() / id / "playlist.json" / "blocker");
  const auto before = g.shows.snapshot();
  g.prompts.names.push_back("Doomed");
  EXPECT_EQ(g.run(g.state->createNewShow()), "");
  // Comparing whole snapshots catches a leftover show as well as a changed active show or playlist
  // list.
  EXPECT_EQ(g.shows.snapshot(), before);
  EXPECT_TRUE(g.state->mounted());
  EXPECT_EQ(g.noticeText(), "The operation could not be completed safely. Your data was preserved.");
  // Undoing the show also removes the playlist's folder, with the blocker inside it.
  EXPECT_FALSE(std::filesystem::exists(g.playlists() / id));
  EXPECT_EQ(g.state->result().playlists, g.initialNames);
}

TEST_F(ManagerStateTest, RenamingASinglePlaylistShowRenamesItsPlaylistToo) {
  twoShows();
  // The answers are used in order: "Gala" for s1 and "Matinee" for s2.
  g.prompts.names.push_back("Gala");
  g.prompts.names.push_back("Matinee");
  EXPECT_EQ(g.run(g.state->renameShow("s1")), "");
  EXPECT_EQ(g.run(g.state->renameShow("s2")), "");
  const auto names = g.state->result().playlists;
  // s1 has a single playlist, so p1 takes the show's new name. s2 has two, so p2 keeps its own.
  EXPECT_EQ(*names.find("p1"), "Gala");
  EXPECT_EQ(*names.find("p2"), "Name p2");
  EXPECT_EQ(g.show("s2")->name(), "Matinee");
  EXPECT_EQ(g.noticeText(), "Show renamed to \"Matinee\"");
}

TEST_F(ManagerStateTest, DeletedPlaylistComesBackFromTheTrashAtItsPlace) {
  twoShows();
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->deletePlaylist("p2", "s2")), "");
  EXPECT_EQ(g.show("s2")->playlistIds(), std::vector<std::string>{"p3"});
  EXPECT_EQ(g.noticeText(), "Playlist deleted");
  EXPECT_FALSE(g.state->result().playlists.contains("p2"));
  g.prompts.trashPicks.push_back(0);
  EXPECT_EQ(g.run(g.state->showTrash()), "");
  ASSERT_EQ(g.prompts.lastChoices.size(), 1u);
  EXPECT_EQ(g.prompts.lastChoices[0].title, "Name p2");
  // p2 returns in front of p3, where it stood before, and not at the end.
  EXPECT_EQ(g.show("s2")->playlistIds(), (std::vector<std::string>{"p2", "p3"}));
  EXPECT_EQ(g.noticeText(), "Playlist restored.");
  EXPECT_TRUE(g.state->result().playlists.contains("p2"));
  // The entry is gone from the trash.
  EXPECT_EQ(g.run(g.state->showTrash()), "");
  // The dialog opened again with no entries and overwrote the single entry recorded by the first
  // opening. No pick was queued, so it was dismissed.
  EXPECT_TRUE(g.prompts.lastChoices.empty());
}

TEST_F(ManagerStateTest, DeletingASharedPlaylistOrTheOnlyShowIsRefused) {
  g.library({{"s1", "Only", {{"p1", "[]"}, {"p2", "[]"}}}});
  g.open();
  EXPECT_EQ(g.run(g.state->deleteShow("s1")), "");
  EXPECT_EQ(g.noticeText(), "Cannot delete the only playlist.");
  // The only show is refused before any question is asked.
  EXPECT_TRUE(g.prompts.asked.empty());
  // p2 now belongs to s1 and to the new show. The yes queued next makes sure that the refusal does
  // not come from a dismissed question.
  g.shows.addPlaylistToShow(g.shows.createShow("Other").id(), "p2");
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->deletePlaylist("p2", "s1")), "");
  EXPECT_EQ(g.noticeText(), "Playlist usada por outro show; exclusão cancelada.");
  EXPECT_TRUE(std::filesystem::exists(g.playlists() / "p2"));
}

TEST_F(ManagerStateTest, ActMoveToAnotherShowShowsTheOverlayAndIgnoresASecondMove) {
  twoShows();
  std::vector<std::pair<bool, std::string>> busy;
  // The overlay is gone again once the move has ended, so the views are recorded while it runs.
  auto sub = g.state->listen([&](const ShowManagerView& v) { busy.emplace_back(v.busy, v.busyText); });
  // The answer is a playlist of the target show; p3 is picked rather than the first one, p2.
  g.prompts.choices.push_back(std::string("p3"));
  // start() runs the move up to its first wait, so the flag is already set on the next line and
  // the second move meets it.
  g.state->start(g.state->moveActToShow("p1", "s1", "a1", "s2"));
  EXPECT_TRUE(g.state->actMoveInProgress());
  g.state->start(g.state->moveActToShow("p1", "s1", "a2", "s2"));  // ignored
  ASSERT_TRUE(g.waitUntil([&] { return !g.state->actMoveInProgress(); }));
  EXPECT_FALSE(g.state->actMoveInProgress());
  EXPECT_FALSE(g.state->state().busy);
  ASSERT_FALSE(busy.empty());
  EXPECT_EQ(busy.front(), std::make_pair(true, std::string("Moving \"One\"...")));
  EXPECT_EQ(g.noticeText(), "Act \"One\" moved to \"Second\"");
  EXPECT_EQ(g.run(g.state->loadActs("p1")), "");
  EXPECT_EQ(g.state->actsCache().at("p1").size(), 2u);  // loose + "Two"
  // open() did not read p3, so its acts have to be loaded before the cache can be looked at.
  EXPECT_EQ(g.run(g.state->loadActs("p3")), "");
  EXPECT_EQ(g.state->actsCache().at("p3").size(), 1u);
}

TEST_F(ManagerStateTest, DuplicateIsIgnoredWhileBusy) {
  twoShows();
  // The overlay is set by hand, so no long action has to be caught midway. While it is up, the
  // duplicate ends quietly and adds nothing.
  g.state->setBusy("Working");
  EXPECT_EQ(g.run(g.state->duplicateShow("s1")), "");
  EXPECT_EQ(g.shows.shows().size(), 2u);
  g.state->clearBusy();
  EXPECT_EQ(g.run(g.state->duplicateShow("s1")), "");
  ASSERT_EQ(g.shows.shows().size(), 3u);
  // The copy stands right after its original, at index 1, and not at the end of the list.
  EXPECT_EQ(g.shows.shows()[1].name(), "First (Copy)");
  const auto copy = g.shows.shows()[1].playlistIds().front();
  EXPECT_EQ(*g.state->result().playlists.find(copy), "First (Copy)");
  // Three blocks as in kTwoActs: the loose one, "One" and "Two". The test has not called loadActs
  // for the copy, so duplicating has filled the cache.
  EXPECT_EQ(g.state->actsCache().at(copy).size(), 3u);
  EXPECT_FALSE(g.state->state().busy);
}

// Counts direct entries, files and folders alike, without going into subfolders. The folder must
// exist, because directory_iterator throws otherwise.
int countEntries(const std::filesystem::path& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST_F(ManagerStateTest, ExportIsStagedPrivatelyAndSavedWhereTheOperatorChose) {
  twoShows();
  TempFolder destination{"corvane-manager-dest"};
  unsigned stagedMode = 0;
  // The work folder is gone once the export has ended, so its mode is read from inside the save
  // dialog.
  g.prompts.onSaveDialog = [&] {
    for (const auto& e : std::filesystem::directory_iterator(g.work.path())) {
      struct stat st{};
      ::stat(e.path().c_str(), &st);
      // The mask drops the file type and keeps the permission bits. 0700 means all rights for the
      // owner and none for group and others.
      stagedMode = st.st_mode & 0777;
    }
  };
  std::vector<double> progress;
  auto sub = g.state->listen([&](const ShowManagerView& v) {
    if (v.busy) progress.push_back(v.busyProgress);
  });
  // Cancelled: nothing at the destination, nothing left in the work area.
  g.prompts.saveLocations.push_back(std::nullopt);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  EXPECT_EQ(stagedMode, 0700u);
  EXPECT_EQ(countEntries(destination.path()), 0);
  EXPECT_EQ(countEntries(g.work.path()), 0);
  EXPECT_FALSE(g.state->state().busy);
  // More than three busy views, so the export reports steps on the way and not just a start and an
  // end.
  EXPECT_GT(progress.size(), 3u);
  // The suggestion comes from the playlist's name "Name p1", with the space turned into an
  // underscore.
  EXPECT_EQ(g.prompts.asked.back(), "save:Name_p1.corvane.zip");
  // Saved: the file is there, the notice names it.
  const std::string target = (destination.path() / "backup.corvane.zip").string();
  g.prompts.saveLocations.push_back(target);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  // A temporary file left beside the target would make this two.
  EXPECT_EQ(countEntries(destination.path()), 1);
  EXPECT_EQ(countEntries(g.work.path()), 0);
  ASSERT_TRUE(g.state->state().notice.has_value());
  EXPECT_EQ(g.state->state().notice->savedFile, std::optional<std::string>(target));
  // An existing file is replaced only when the operator says so.
  writeFile(target, "keep me");
  g.prompts.saveLocations.push_back(target);
  // The replace question follows the save dialog; it is refused here, so the old text must
  // survive.
  g.prompts.confirms.push_back(false);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  EXPECT_EQ(g.prompts.asked.back(), "Replace file?");
  std::ifstream kept(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "keep me");
  EXPECT_EQ(countEntries(g.work.path()), 0);
  g.prompts.saveLocations.push_back(target);
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  // The old text has 7 bytes, so a size above 100 shows that the bundle has taken its place.
  EXPECT_GT(std::filesystem::file_size(target), 100u);
  // A destination that cannot be written: an error, no partial file anywhere.
  const std::string missing = (destination.path() / "no-such-folder" / "x.zip").string();
  g.prompts.saveLocations.push_back(missing);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  EXPECT_TRUE(g.state->state().notice->isError);
  // rfind with start 0 can match only at the very beginning, which makes it a prefix test.
  EXPECT_EQ(g.noticeText().rfind("Export error: ", 0), 0u);
  // The one entry is the target of the earlier saves; the folder that was missing has not been
  // created either.
  EXPECT_EQ(countEntries(destination.path()), 1);
  EXPECT_EQ(countEntries(g.work.path()), 0);
}

TEST_F(ManagerStateTest, ActAndShowExportsUseTheirOwnNamesAndLeaveNoWorkFolder) {
  twoShows();
  TempFolder destination{"corvane-manager-dest"};
  g.prompts.saveLocations.push_back((destination.path() / "act.zip").string());
  EXPECT_EQ(g.run(g.state->exportAct("p1", 1)), "");
  EXPECT_EQ(g.prompts.asked.back(), "save:One.corvane_act.zip");
  // Here the divider counts as a cell: a1 and c1 make 2. The question asked before deleting an act
  // counts its cues without the divider.
  EXPECT_EQ(g.noticeText(), "Act \"One\" with 2 cells.");
  g.prompts.saveLocations.push_back((destination.path() / "show.zip").string());
  EXPECT_EQ(g.run(g.state->exportShow("s2")), "");
  EXPECT_EQ(g.prompts.asked.back(), "save:Second.corvane_show.zip");
  EXPECT_EQ(g.noticeText(), "Show \"Second\" with 2 playlists.");
  EXPECT_EQ(countEntries(destination.path()), 2);
  EXPECT_EQ(countEntries(g.work.path()), 0);
  // The loose block is no act.
  EXPECT_EQ(g.run(g.state->exportAct("p1", 0)), "");
  EXPECT_EQ(g.noticeText(), "Cells without an act cannot be exported as an act.");
}

TEST_F(ManagerStateTest, AnExportedPlaylistImportsAsANewActiveShow) {
  twoShows();
  TempFolder destination{"corvane-manager-dest"};
  const std::string bundle = (destination.path() / "p1.corvane.zip").string();
  g.prompts.saveLocations.push_back(bundle);
  EXPECT_EQ(g.run(g.state->exportPlaylist("p1")), "");
  std::vector<std::string> texts;
  auto sub = g.state->listen([&](const ShowManagerView& v) {
    // A text is kept only when it differs from the last one, so repeated progress under one text
    // adds a single entry.
    if (v.busy && (texts.empty() || texts.back() != v.busyText)) texts.push_back(v.busyText);
  });
  g.prompts.importFiles.push_back(bundle);
  EXPECT_EQ(g.run(g.state->importFromFile()), "");
  EXPECT_FALSE(g.state->mounted());
  const ShowManagerResult result = g.state->result();
  // The import gets a fresh id but keeps the exported name, so it stands beside p1 instead of
  // replacing it.
  EXPECT_EQ(result.activePlaylistId.rfind("pl_", 0), 0u);
  EXPECT_EQ(*result.playlists.find(result.activePlaylistId), "Name p1");
  ASSERT_EQ(g.shows.shows().size(), 3u);
  // The imported show is the third one, appended to the list and made active.
  EXPECT_EQ(g.shows.activeShowId(), g.shows.shows().back().id());
  EXPECT_EQ(texts.front(), "Checking file...");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Descompactando..."), texts.end());
  EXPECT_EQ(countEntries(g.work.path()), 0);
}

// The pre-show check of a show is handed the files its cues will play: the relative paths an
// imported bundle stores, each where the storage resolves it for its own playlist.
TEST_F(ManagerStateTest, ThePreShowCheckIsHandedTheFilesTheCuesWillPlay) {
  // Written by hand because cueJson() leaves the path empty. Both playlists store this same
  // relative path, so the text inside each file is what tells which of the two was found.
  const std::string intro = R"({"id":"a","type":"audio","path":"media/Intro Music.wav"})";
  g.library({{"s1", "First", {{"p1", "[" + intro + "]"},
                              {"p2", "[" + intro + R"(,{"id":"b","type":"audio","path":"media/gone.wav"},
                                     {"id":"c","type":"audio","path":"assets/demo.wav"},{"id":"d","type":"wait"}])"}}}});
  writeFile(g.playlists() / "p1" / "media" / "Intro Music.wav", "first");
  writeFile(g.playlists() / "p2" / "media" / "Intro Music.wav", "second");
  g.open();
  EXPECT_EQ(g.run(g.state->runShowPreflight("s1")), "");
  EXPECT_EQ(g.preflightShow, "First");
  const std::vector<SimpleCue>& cues = g.preflightCueList;
  // One cue from p1 followed by four from p2, the wait cue included.
  ASSERT_EQ(cues.size(), 5u);
  EXPECT_EQ(readText(cues[0].path()), "first");
  EXPECT_EQ(readText(cues[1].path()), "second");
  EXPECT_EQ(cues[2].path(), (g.playlists() / "p2" / "media" / "gone.wav").string());  // tested there, and missing
  // A path under assets/ is handed on as stored and not joined to the playlist's folder.
  EXPECT_EQ(cues[3].path(), "assets/demo.wav");
  // Nothing of it is written back.
  EXPECT_NE(readText(g.playlists() / "p1" / "playlist.json").find("\"media/Intro Music.wav\""), std::string::npos);
}

TEST_F(ManagerStateTest, UnknownImportFilesGiveTheirNotices) {
  twoShows();
  TempFolder source{"corvane-manager-src"};
  writeFile(source.path() / "notes.TXT", "just words");
  // The extension fits but the content does not. A .zip gets a notice of its own, which names the
  // bundle kinds.
  writeFile(source.path() / "junk.zip", "not a zip");
  g.prompts.importFiles.push_back((source.path() / "notes.TXT").string());
  EXPECT_EQ(g.run(g.state->importFromFile()), "");
  EXPECT_EQ(g.noticeText(), "Format not recognized. Expected: Corvane backup (.zip) or AudioCues (.txt/.json).");
  g.prompts.importFiles.push_back((source.path() / "junk.zip").string());
  EXPECT_EQ(g.run(g.state->importFromFile()), "");
  EXPECT_EQ(g.noticeText(), "Format not recognized. Expected: .corvane.zip, .corvane_show.zip or AudioCues.");
  // A rejected file must not leave the overlay up, or later actions such as duplicating a show
  // would be ignored.
  EXPECT_FALSE(g.state->state().busy);
  writeFile(source.path() / "empty.pleck", "");
  g.prompts.importFiles.push_back((source.path() / "empty.pleck").string());
  EXPECT_EQ(g.run(g.state->importFromFile()), "");
  EXPECT_EQ(g.noticeText(), "The Pleck file exceeds the 8 MB limit.");
  EXPECT_TRUE(g.state->mounted());
}

TEST(ExportFilesTest, PrivateFoldersAreUniqueAndClosedToOthers) {
  TempFolder root{"corvane-export-files"};
  // The prefix is the same both times, so the names must differ in what is added to it.
  const auto a = export_files::makePrivateFolder(root.path(), "corvane_export_");
  const auto b = export_files::makePrivateFolder(root.path(), "corvane_export_");
  EXPECT_NE(a, b);
  struct stat st{};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  writeFile(a / "f.zip", "payload");
  const auto target = root.path() / "saved.zip";
  writeFile(target, "old");
  // The target exists already, and saveCopy asks nothing about it; the replace question belongs to
  // the screen.
  export_files::saveCopy(a / "f.zip", target);
  EXPECT_EQ(countEntries(root.path()), 3);  // a, b, saved.zip: no temporary left beside it
  // EXPECT_THROW accepts derived classes, so a std::filesystem::filesystem_error passes too. The
  // checks after it show that the failed copy left nothing behind.
  EXPECT_THROW(export_files::saveCopy(a / "missing.zip", root.path() / "x.zip"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "x.zip"));
  EXPECT_EQ(countEntries(root.path()), 3);
}

}  // namespace

namespace {

TEST_F(ManagerStateTest, AudioCuesBackupCopiesTheSoundsBesideItAndMarksTheMissingOnes) {
  twoShows();
  TempFolder source{"corvane-manager-ac"};
  // Only this sound lies beside the backup; two.mp3, which the second entry names, is left out on
  // purpose.
  writeFile(source.path() / "one.mp3", "ID3 fake");
  // In these raw strings the double backslash is JSON's own escape, so the targets are Windows
  // paths that do not exist here. Only the file name at the end can lead to the sound beside the
  // backup.
  writeFile(source.path() / "Backup.JSON",
            R"({"showTitle":"Cabaret","cueList":[{"cueId":"a","type":"AUDIO","title":"One","target":"C:\\show\\one.mp3"},)"
            R"({"cueId":"b","type":"AUDIO","title":"Two","target":"C:\\show\\two.mp3"}]})");
  g.prompts.importFiles.push_back((source.path() / "Backup.JSON").string());
  EXPECT_EQ(g.run(g.state->importFromFile()), "");
  ASSERT_FALSE(g.state->mounted()) << g.noticeText();
  const ShowManagerResult result = g.state->result();
  EXPECT_EQ(*result.playlists.find(result.activePlaylistId), "Cabaret");
  EXPECT_EQ(g.shows.activeShow()->name(), "Cabaret");
  EXPECT_TRUE(std::filesystem::exists(g.playlists() / result.activePlaylistId / "media" / "one.mp3"));
  const auto& lines = g.prompts.reportLines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 audio file copied from ZIP."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1 audio file not found in ZIP."), lines.end());
  EXPECT_EQ(lines.front(), "\xE2\x9C\x85 Converted: 2 audio");
  // Reading back through the storage service checks the saved playlist rather than the screen's
  // cache. The task is awaited in a small coroutine because run() takes a Task<void> and cannot
  // hand back a value.
  auto cues = g.storage.loadPlaylist(result.activePlaylistId);
  std::optional<std::vector<SimpleCue>> saved;
  auto reading = [&]() -> Task<void> { saved = co_await std::move(cues); };
  EXPECT_EQ(g.run(reading()), "");
  ASSERT_TRUE(saved && saved->size() == 2);
  EXPECT_FALSE((*saved)[0].hasError());
  // The cue without its sound is kept and marked, not dropped.
  EXPECT_TRUE((*saved)[1].hasError());
}

}  // namespace

namespace {

TEST_F(ManagerStateTest, PlaylistInfoCountsCuesAndTheFilesOfItsMediaFolder) {
  twoShows();
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(cueJson("w" + std::to_string(i), "wait"));
  // Written after open(), which did not read p2, so the twelve cues can come only from the file on
  // disk.
  g.playlist("p2", listJson(twelve));
  writeFile(g.playlists() / "p2" / "media" / "a.mp3", std::string(1048576, 'a'));
  writeFile(g.playlists() / "p2" / "media" / "b.mp3", std::string(524288, 'b'));
  // One level deeper, so it does not count: the file row says 2 and not 3. Its single byte would
  // not show in the size row.
  writeFile(g.playlists() / "p2" / "media" / "sub" / "c.mp3", "c");
  EXPECT_EQ(g.run(g.state->showPlaylistInfo("p2")), "");
  ASSERT_EQ(g.prompts.infoRows.size(), 4u);
  EXPECT_EQ(g.prompts.infoRows[0].value, "12");
  EXPECT_EQ(g.prompts.infoRows[1].value, "2");
  // 1048576 + 524288 = 1572864 bytes, and divided by 1048576 that is 1.5.
  EXPECT_EQ(g.prompts.infoRows[2].value, "1.5 MB");
  EXPECT_EQ(g.prompts.infoRows[3].value, "p2");
  // An unknown id is no error; it just finds no media, which gives a size of zero.
  EXPECT_EQ(g.run(g.state->showPlaylistInfo("nothing_here")), "");
  EXPECT_EQ(g.prompts.infoRows[2].value, "0.0 MB");
}

TEST_F(ManagerStateTest, MovingAShowsOnlyPlaylistLeavesItANewEmptyOne) {
  g.library({{"s1", "Alpha", {{"p1", "[]"}}}, {"s2", "Beta", {{"p2", "[]"}}}});
  g.open();
  // The answer is a show id here, while moving an act into a show with several playlists took a
  // playlist id.
  g.prompts.choices.push_back(std::string("s2"));
  EXPECT_EQ(g.run(g.state->movePlaylistToShow("p1", "s1")), "");
  EXPECT_EQ(g.show("s2")->playlistIds(), (std::vector<std::string>{"p2", "p1"}));
  ASSERT_EQ(g.show("s1")->playlistIds().size(), 1u);
  const std::string fresh = g.show("s1")->playlistIds().front();
  EXPECT_NE(fresh, "p1");
  const auto result = g.state->result();
  // The replacement playlist is named after its show, "Alpha", and not after the playlist that
  // left.
  EXPECT_EQ(*result.playlists.find(fresh), "Alpha");
  EXPECT_EQ(result.activePlaylistId, fresh);  // the moved playlist was the one to open
  EXPECT_TRUE(std::filesystem::exists(g.playlists() / fresh / "playlist.json"));
  EXPECT_EQ(g.noticeText(), "Playlist moved to \"Beta\"");
}

TEST_F(ManagerStateTest, MergingAShowLeavesOnePlaylistWithAnActPerFormerPlaylist) {
  // None of these playlists has a divider, so the three acts found after the merge must come from
  // the merge itself.
  g.library({{"s1", "Trio", {{"p1", listJson({cueJson("x", "wait")})}, {"p2", listJson({cueJson("y", "wait")})},
                             {"p3", listJson({cueJson("z", "wait")})}}},
             {"s2", "Other", {{"p4", "[]"}}}});
  g.open();
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->consolidateShow("s1")), "");
  // The first playlist survives and takes in the others, so its id stays valid for whoever refers
  // to it.
  EXPECT_EQ(g.show("s1")->playlistIds(), std::vector<std::string>{"p1"});
  EXPECT_EQ(g.noticeText(), "Playlist \"Trio\" unified successfully.");
  EXPECT_FALSE(g.state->state().busy);
  EXPECT_EQ(g.run(g.state->loadActs("p1")), "");
  const auto& acts = g.state->actsCache().at("p1");
  ASSERT_EQ(acts.size(), 3u);
  EXPECT_EQ(acts[1].title, "Name p2");
  // The trash is opened only to look at it, and the cancel restores nothing. Its two entries are
  // the former playlists p2 and p3.
  g.prompts.trashPicks.push_back(std::nullopt);
  EXPECT_EQ(g.run(g.state->showTrash()), "");
  EXPECT_EQ(g.prompts.lastChoices.size(), 2u);
}

TEST_F(ManagerStateTest, ResettingAShowWithoutPlaylistsGivesItOneNamedShow) {
  // The empty braces give s2 no playlists at all, so the reset has to create one instead of
  // emptying one.
  g.library({{"s1", "Main", {{"p1", "[]"}}}, {"s2", "Bare", {}}});
  g.open();
  g.prompts.confirms.push_back(true);
  EXPECT_EQ(g.run(g.state->resetShow("s2")), "");
  ASSERT_EQ(g.show("s2")->playlistIds().size(), 1u);
  // The reset replaces the old name "Bare" as well.
  EXPECT_EQ(g.show("s2")->name(), "Show");
  const auto id = g.show("s2")->playlistIds().front();
  EXPECT_EQ(*g.state->result().playlists.find(id), "Show");
  // The opener is led to the new playlist, although p1 of the other show was the active one
  // before.
  EXPECT_EQ(g.state->result().activePlaylistId, id);
  EXPECT_EQ(g.noticeText(), "Show reset");
}

}  // namespace

namespace corvane {
namespace {

// A repertoire file becomes a show of its own under the journal: the picked sound is copied
// in under its numbered name, a track without a sound is marked, the report is written, and
// no journal is left. A copy that fails puts the library back as it was.
TEST_F(ManagerStateTest, PleckRepertoireImportsUnderTheJournalAndAFailedCopyLeavesNothing) {
  twoShows();
  TempFolder source{"corvane-manager-pleck"};
  writeFile(source.path() / "song.mp3", "ID3 song");
  // Inside namespace corvane, testing means corvane::testing and not GoogleTest's namespace.
  testing::PleckSound song;
  song.path = "C:\\Music\\Song.mp3";
  testing::PleckSound other;
  other.id = 2;
  // Without a name, the cue title falls back to the file name at the end of the path, as the last
  // check of this test shows.
  other.name = "";
  other.path = "C:\\Music\\Other.mp3";
  writeFile(source.path() / "Tour.pleck", testing::buildPleck({song, other}));
  // Queues one answer for each dialog of an import: the repertoire file, the picked sounds and the
  // confirmation.
  auto importOnce = [&](const fs::path& picked) {
    g.prompts.importFiles.push_back((source.path() / "Tour.pleck").string());
    g.prompts.audioFiles.push_back({picked.string()});
    g.prompts.confirms.push_back(true);
    EXPECT_EQ(g.run(g.state->importFromFile()), "");
  };
  auto pleckFolders = [&] {
    int n = 0;
    // The comparison adds 0 or 1, so only names that begin with "pleck_" are counted.
    for (const auto& entry : fs::directory_iterator(g.playlists())) n += entry.path().filename().string().rfind("pleck_", 0) == 0;
    return n;
  };

  fs::create_directories(source.path() / "dir" / "song.mp3");  // a folder where a sound should be: it cannot be read
  // The folder's name matches the wanted sound, so it is accepted as a pick and the failure comes
  // only with the copy.
  importOnce(source.path() / "dir" / "song.mp3");
  EXPECT_TRUE(g.state->mounted());
  EXPECT_EQ(g.noticeText().rfind("Error importing: ", 0), 0u) << g.noticeText();
  EXPECT_EQ(g.shows.shows().size(), 2u);
  EXPECT_EQ(pleckFolders(), 0);
  // Rolling back has to remove the journal as well as the half-made playlist.
  EXPECT_FALSE(fs::exists(g.data() / "Transactions" / "show_data.json"));

  // The second try uses the same graph, so it also shows that the failed import does not stand in
  // the way of a new one.
  importOnce(source.path() / "song.mp3");
  ASSERT_FALSE(g.state->mounted()) << g.noticeText();
  const ShowManagerResult result = g.state->result();
  EXPECT_EQ(result.activePlaylistId.rfind("pleck_", 0), 0u);
  EXPECT_EQ(*result.playlists.find(result.activePlaylistId), "Tour");
  EXPECT_EQ(g.shows.activeShow()->name(), "Tour");
  const fs::path folder = g.playlists() / result.activePlaylistId;
  // song.mp3 was picked for a track stored as Song.mp3. Letter case does not matter for the match,
  // and the copy takes the repertoire's spelling behind its number.
  EXPECT_EQ(testing::readText(folder / "media" / "0000_Song.mp3"), "ID3 song");
  const Json report = Json::parse(testing::readText(folder / "pleck_import.json"));
  // One sound was picked for two tracks, so one stays pending. Entries count from 0, which makes
  // entry 1 the track without a match.
  EXPECT_EQ(report["pendingFiles"], 1);
  EXPECT_EQ(report["entries"][1]["matched"], false);
  EXPECT_FALSE(fs::exists(g.data() / "Transactions" / "show_data.json"));
  auto cues = g.storage.loadPlaylist(result.activePlaylistId);
  std::optional<std::vector<SimpleCue>> saved;
  auto reading = [&]() -> Task<void> { saved = co_await std::move(cues); };
  EXPECT_EQ(g.run(reading()), "");
  // Each of the two tracks gives two cues: 0 and 1 belong to the first, 2 and 3 to the second. The
  // error mark is therefore expected at index 2 and not at 1.
  ASSERT_TRUE(saved && saved->size() == 4);
  EXPECT_FALSE((*saved)[0].hasError());
  EXPECT_TRUE((*saved)[2].hasError());
  EXPECT_EQ((*saved)[3].title(), "Parar \xE2\x80\x94 Other.mp3");
}

}  // namespace
}  // namespace corvane
