/*
 * Exercises HomeCueDocument, which holds the open playlist's cues together with lookups by id, a
 * guard after an empty read and a debounced save. After each edit the index by id is compared with
 * one rebuilt from the list, while the titles by id must stand still until they are refreshed. The
 * save callback only counts its calls, and a hand-driven loop supplies the time. The steps of a
 * table share one document, so each starts from what the one before left and their order matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/home/home_cue_document.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// The title defaults to the id, so a step needs to give one only when the title itself is under
// test.
SimpleCue cue(const std::string& id, const std::string& title = "") {
  return SimpleCue(id, CueType::wait, title.empty() ? id : title, "");
}

std::vector<std::string> idsOf(const HomeCueDocument& doc) {
  std::vector<std::string> ids;
  for (const auto& c : doc.cues()) ids.push_back(c.id());
  return ids;
}

// The maps as they must be for the list as it is: a later cell with the same id wins.
std::unordered_map<std::string, int> indexOf(const HomeCueDocument& doc) {
  std::unordered_map<std::string, int> index;
  for (int i = 0; i < doc.count(); ++i) index[doc.cues()[static_cast<std::size_t>(i)].id()] = i;
  return index;
}

std::unordered_map<std::string, std::string> titlesOf(const HomeCueDocument& doc) {
  std::unordered_map<std::string, std::string> titles;
  for (const auto& c : doc.cues()) titles[c.id()] = c.title();
  return titles;
}

// The document alone, on virtual time: no controller, no storage.
struct HomeCueDocumentTest : ::testing::Test {
  ManualLoop loop;
  int saves = 0;
  // Held by pointer so that a test can destroy it while a save is pending. It is declared after
  // the loop it was given and is therefore destroyed before it.
  std::unique_ptr<HomeCueDocument> doc = std::make_unique<HomeCueDocument>(loop, [this] { ++saves; });
};

TEST_F(HomeCueDocumentTest, TheIndexFollowsEveryEditAndTheTitlesTheLastSave) {
  doc->open("pl1", {cue("a"), cue("b"), cue("c")});
  EXPECT_EQ(doc->cueIndexById(), indexOf(*doc));
  // A copy from the time of opening, against which the titles are held after each step.
  const auto opened = titlesOf(*doc);
  EXPECT_EQ(doc->cueTitlesById(), opened);

  struct Step {
    const char* what;
    std::function<bool(HomeCueDocument&)> edit;
    std::vector<std::string> ids;
  };
  // The twin steps are the hard part: with "a" at 0 and 4 the index must say 4, must still say 4
  // when the cell at 0 is renamed, and must return to 0 once 4 is gone. Just erasing the removed
  // id would lose it. The target of move is the final index, so 0 to 3 ends at 3. The last step is
  // true only if all four calls refuse; 4 is one past the end.
  const std::vector<Step> steps = {
      {"insert in the middle", [](auto& d) { d.insert(1, cue("x")); return true; }, {"a", "x", "b", "c"}},
      {"insert past the end lands last", [](auto& d) { d.insert(99, cue("z")); return true; }, {"a", "x", "b", "c", "z"}},
      {"rename keeps the id", [](auto& d) { return d.replace(1, cue("x", "Renamed")); }, {"a", "x", "b", "c", "z"}},
      {"a new id under an old place", [](auto& d) { return d.replace(2, cue("y")); }, {"a", "x", "y", "c", "z"}},
      {"a second cell with one id: the later names it", [](auto& d) { return d.replace(4, cue("a", "Late")); },
       {"a", "x", "y", "c", "a"}},
      {"renaming the earlier twin leaves the id on the later",
       [](auto& d) { return d.replace(0, cue("a", "Early")); }, {"a", "x", "y", "c", "a"}},
      {"the later twin gone: the earlier names the id", [](auto& d) { return d.remove(4); }, {"a", "x", "y", "c"}},
      {"move down", [](auto& d) { return d.move(0, 3); }, {"x", "y", "c", "a"}},
      {"move up", [](auto& d) { return d.move(3, 1); }, {"x", "a", "y", "c"}},
      {"outside the list nothing changes",
       [](auto& d) { return !d.replace(4, cue("q")) && !d.remove(-1) && !d.move(0, 4) && !d.move(4, 0); },
       {"x", "a", "y", "c"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(step.edit(*doc));
    EXPECT_EQ(idsOf(*doc), step.ids);
    EXPECT_EQ(doc->cueIndexById(), indexOf(*doc));
    // A goto cell names its target as the list was last written.
    EXPECT_EQ(doc->cueTitlesById(), opened);
  }
  EXPECT_EQ(doc->indexOf("y"), 2);
  // "b" went when "y" was put in its place, so its id must have left the index too.
  EXPECT_FALSE(doc->indexOf("b"));

  doc->refreshTitles();
  EXPECT_EQ(doc->cueTitlesById(), titlesOf(*doc));
  EXPECT_EQ(doc->cueTitlesById().at("x"), "Renamed");
  // Only the earlier twin is left in the list, so its title is the one found.
  EXPECT_EQ(doc->cueTitlesById().at("a"), "Early");

  doc->close();
  EXPECT_EQ(doc->currentPlaylistId(), "");
  EXPECT_TRUE(doc->cues().empty());
  EXPECT_TRUE(doc->cueIndexById().empty());
  EXPECT_TRUE(doc->cueTitlesById().empty());
}

TEST_F(HomeCueDocumentTest, AnEmptyReadHoldsSavesOffUntilAnEditOrAConfirmation) {
  // A document that has opened nothing yet has no guard; it is the empty list given to open() that
  // sets it.
  EXPECT_FALSE(doc->emptyReadGuard());
  doc->open("pl1", {});
  EXPECT_TRUE(doc->emptyReadGuard());
  doc->close();  // leaving the list is no confirmation of it
  EXPECT_TRUE(doc->emptyReadGuard());
  doc->markEdited();
  EXPECT_FALSE(doc->emptyReadGuard());

  doc->open("pl2", {});
  doc->scheduleSave();  // only an edit schedules a save
  EXPECT_FALSE(doc->emptyReadGuard());

  doc->open("pl3", {});
  // Opening a list with cues lifts the guard that the empty one before it had set.
  doc->open("pl4", {cue("a")});
  EXPECT_FALSE(doc->emptyReadGuard());
  EXPECT_EQ(doc->currentPlaylistId(), "pl4");
}

TEST_F(HomeCueDocumentTest, ABurstOfEditsMakesOneSaveAfterTheLast) {
  doc->open("pl1", {cue("a")});
  doc->scheduleSave();
  loop.advance(HomeCueDocument::kSaveDebounceMs - 1);
  doc->scheduleSave();
  // With D as the debounce time, the second request came at D - 1, so this reaches 2D - 2. The
  // first timer alone would have fired at D; the save comes at 2D - 1, a full D after the last
  // request.
  loop.advance(HomeCueDocument::kSaveDebounceMs - 1);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(doc->savePending());
  loop.advance(1);
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(doc->savePending());
  // Runs out whatever timers are left, to show that the first request does not cause a second save
  // later.
  loop.advanceUntilIdle();
  EXPECT_EQ(saves, 1);

  // A flush writes now and leaves nothing pending; a cancelled save never comes.
  doc->scheduleSave();
  // The flush also has to drop the waiting timer, or the run to idle further down would count a
  // third save.
  doc->flushSave();
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(doc->savePending());
  doc->scheduleSave();
  doc->cancelPendingSave();
  loop.advanceUntilIdle();
  EXPECT_EQ(saves, 2);

  // Gone with a save pending: the timer finds nothing.
  doc->scheduleSave();
  doc.reset();
  loop.advanceUntilIdle();
  EXPECT_EQ(saves, 2);
}

TEST_F(HomeCueDocumentTest, TheIndexReadNamesThePlaylistToOpen) {
  EXPECT_EQ(doc->currentPlaylistId(), "default");
  EXPECT_EQ(doc->playlists(), (PlaylistNames{{"default", "Default"}}));
  // Sets the current playlist id together with the names, whereas setPlaylists() below replaces
  // the names and leaves the id as it is.
  doc->setPlaylistIndex("", PlaylistNames{{"p1", "One"}, {"p2", "Two"}});
  EXPECT_EQ(doc->currentPlaylistId(), "");
  doc->setPlaylists(PlaylistNames{{"p2", "Two"}});
  EXPECT_EQ(doc->playlists(), (PlaylistNames{{"p2", "Two"}}));
  EXPECT_EQ(doc->currentPlaylistId(), "");
}

// A GO skips its look for protected sounds when the document says there are none: the answer
// must follow every edit, a cell replaced under its own id included.
TEST_F(HomeCueDocumentTest, WhetherASoundIsProtectedFollowsEveryEdit) {
  const auto sound = [](const std::string& id, bool protect) {
    SimpleCue::Changes c;
    c.protectUntilFinished = protect;
    return SimpleCue(id, CueType::audio, id, "/a.wav").copyWith(c);
  };
  // The plain answer, found by walking the list, against which the document's own is held. Only
  // audio cues count.
  const auto anyProtected = [](const HomeCueDocument& d) {
    for (const auto& c : d.cues())
      if (c.type() == CueType::audio && c.protectUntilFinished()) return true;
    return false;
  };
  doc->open("pl1", {sound("a", false), sound("b", true), cue("w")});
  struct Step {
    const char* what;
    std::function<void(HomeCueDocument&)> edit;
  };
  // The steps go through none, one and two protected sounds. After the insert both "c" and "a" are
  // protected, so removing "c" must leave the answer true. Once "a" has become a wait there are
  // none, and the protected wait "b" must not bring the answer back.
  const std::vector<Step> steps = {
      {"protection taken off under the same id", [&](auto& d) { d.replace(1, sound("b", false)); }},
      {"protection put on under the same id", [&](auto& d) { d.replace(0, sound("a", true)); }},
      {"a second protected sound", [&](auto& d) { d.insert(0, sound("c", true)); }},
      {"one of two removed", [&](auto& d) { d.remove(0); }},
      {"moved", [&](auto& d) { d.move(0, 2); }},
      {"the last one replaced by a wait", [&](auto& d) { d.replace(2, cue("a")); }},
      {"a protected wait does not count", [&](auto& d) {
         SimpleCue::Changes c;
         c.protectUntilFinished = true;
         d.replace(0, cue("b").copyWith(c));
       }},
      {"a list read again", [&](auto& d) { d.open("pl1", {sound("z", true)}); }},
      {"closed", [](auto& d) { d.close(); }},
  };
  // Checked before the first step too, so the answer given on opening is tested by itself.
  EXPECT_TRUE(doc->hasProtectedAudio());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit(*doc);
    EXPECT_EQ(doc->hasProtectedAudio(), anyProtected(*doc));
  }
}

}  // namespace
}  // namespace corvane
