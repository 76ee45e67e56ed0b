/*
 * Checks how playlist events change the list of cues and the needle. Events take effect inside
 * add, so no loop is needed and the state is read on the next line. The needle counts from 1,
 * while the cue events use indexes from 0. An index out of range is ignored when removing, moving
 * or replacing, but an insertion with such an index appends. A state equal to the current one is
 * not published, which the tests check through the publication record.
 */
#include "app/state/playlist_bloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

SimpleCue cue(const std::string& id) {
  return SimpleCue(id, CueType::audio, "Cue " + id, "");
}

std::vector<std::string> ids(const PlaylistState& s) {
  std::vector<std::string> out;
  for (const auto& c : s.cues()) out.push_back(c.id());
  return out;
}

using Ids = std::vector<std::string>;

class PlaylistBlocTest : public ::testing::Test {
 protected:
  PlaylistBlocTest() {
    _sub = bloc.listen([this](const PlaylistState& s) { published.push_back(s); });
  }
  // Three cells a, b, c with the needle on `needle`; the publication record starts afresh.
  void threeCues(int needle = 1) {
    bloc.add(CuesBulkSet{{cue("a"), cue("b"), cue("c")}});
    bloc.add(CurrentIndexChanged{needle});
    published.clear();
  }

  PlaylistBloc bloc;
  std::vector<PlaylistState> published;

 private:
  Subscription _sub;
};

TEST_F(PlaylistBlocTest, InitialState) {
  const auto& s = bloc.state();
  EXPECT_TRUE(s.cues().empty());
  // The needle is 1 even with no cells, so code that uses it as an index must check for an empty
  // list first.
  EXPECT_EQ(s.currentIndex(), 1);
  EXPECT_EQ(s.activePlaylistId(), "default");
  ASSERT_EQ(s.playlistIndex().size(), 1u);
  EXPECT_EQ(*s.playlistIndex().find("default"), "Default");
  EXPECT_FALSE(s.isLoading());
  EXPECT_FALSE(s.errorMessage().has_value());
}

TEST_F(PlaylistBlocTest, NeedleIsClampedIntoTheList) {
  bloc.add(CurrentIndexChanged{5});
  EXPECT_EQ(bloc.state().currentIndex(), 1);  // empty list
  EXPECT_TRUE(published.empty());
  threeCues();
  struct Case {
    int requested;
    int expected;
  };
  // Three cells allow 1 to 3, so 0 and -4 land on 1 and 7 lands on 3. The cases run on one list,
  // so the 2 is a real move back from 3.
  for (const Case c : {Case{0, 1}, Case{7, 3}, Case{2, 2}, Case{-4, 1}}) {
    bloc.add(CurrentIndexChanged{c.requested});
    EXPECT_EQ(bloc.state().currentIndex(), c.expected) << "requested " << c.requested;
  }
}

TEST_F(PlaylistBlocTest, CueAddedInsertsOrAppendsWithoutMovingTheNeedle) {
  struct Case {
    int index;
    Ids expected;
  };
  // Index 3 equals the size and appends like the out-of-range -1 and 99, while 0 and 1 insert
  // before the cell that was there.
  for (const Case& c : {Case{-1, {"a", "b", "c", "x"}}, Case{99, {"a", "b", "c", "x"}}, Case{3, {"a", "b", "c", "x"}},
                        Case{0, {"x", "a", "b", "c"}}, Case{1, {"a", "x", "b", "c"}}}) {
    threeCues(2);
    bloc.add(CueAdded{cue("x"), c.index});
    EXPECT_EQ(ids(bloc.state()), c.expected) << "index " << c.index;
    // The needle keeps its number, not its cue: with "x" inserted at 0, position 2 holds "a" where
    // it held "b".
    EXPECT_EQ(bloc.state().currentIndex(), 2);
  }
}

TEST_F(PlaylistBlocTest, CueRemovedKeepsTheNeedleOnItsCell) {
  struct Case {
    int needle;
    int removed;
    Ids cues;
    int expectedNeedle;
  };
  // Removing index 0 under needle 3 moves it to 2, so it stays on "c". Removing the last cell from
  // under the needle pulls it back to the new last one. Removing its own cell in the middle leaves
  // the number, which now means "c", and a removal behind the needle changes nothing.
  for (const Case& c :
       {Case{3, 0, {"b", "c"}, 2}, Case{3, 2, {"a", "b"}, 2}, Case{2, 1, {"a", "c"}, 2}, Case{1, 2, {"a", "b"}, 1}}) {
    threeCues(c.needle);
    bloc.add(CueRemoved{c.removed});
    EXPECT_EQ(ids(bloc.state()), c.cues) << "removed " << c.removed;
    EXPECT_EQ(bloc.state().currentIndex(), c.expectedNeedle) << "removed " << c.removed;
    EXPECT_EQ(published.size(), 1u);  // cues and needle together
  }

  threeCues(3);
  bloc.add(CueRemoved{5});
  bloc.add(CueRemoved{-1});
  EXPECT_TRUE(published.empty());

  bloc.add(CuesBulkSet{{cue("only")}});
  bloc.add(CueRemoved{0});
  EXPECT_TRUE(bloc.state().cues().empty());
  // Clamping to the size would give 0 here; an empty list puts the needle back on 1 instead.
  EXPECT_EQ(bloc.state().currentIndex(), 1);
}

TEST_F(PlaylistBlocTest, CuesReorderedCountsTheDropPointBeforeRemoval) {
  struct Case {
    int from;
    int to;
    Ids expected;
  };
  // The target is a gap in the list as it was before the cue is taken out, so a move down lands
  // one lower: 0 to 3 puts "a" at index 2, and 0 to 2 puts it at 1. A move up, such as 2 to 0,
  // needs no correction.
  for (const Case& c : {Case{0, 3, {"b", "c", "a"}}, Case{2, 0, {"c", "a", "b"}}, Case{0, 2, {"b", "a", "c"}},
                        Case{1, 1, {"a", "b", "c"}}}) {
    threeCues(1);
    bloc.add(CuesReordered{c.from, c.to});
    EXPECT_EQ(ids(bloc.state()), c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(bloc.state().currentIndex(), 1);
  }
  threeCues();
  // With three cues a target of 3 is valid, as it means the end, so 4 is the first one too far. A
  // source must name an existing cue, so 3 is already out.
  for (const auto& e : {CuesReordered{0, 4}, CuesReordered{3, 0}, CuesReordered{-1, 0}, CuesReordered{0, -1}}) {
    bloc.add(e);
  }
  EXPECT_TRUE(published.empty());
}

TEST_F(PlaylistBlocTest, CueUpdatedReplacesByIndexAndEqualStatesAreNotPublished) {
  threeCues();
  // A plain copy of a cue keeps its identity, while copyWith makes a new one even when no field is
  // given.
  const SimpleCue b = bloc.state().cues()[1];
  bloc.add(CueUpdated{1, b});  // the same cue object: an equal state
  bloc.add(CueUpdated{3, cue("x")});
  bloc.add(CueUpdated{-1, cue("x")});
  EXPECT_TRUE(published.empty());

  // Same content, another cue object: cues compare by identity, so this is a change.
  bloc.add(CueUpdated{1, b.copyWith({})});
  EXPECT_EQ(published.size(), 1u);
  EXPECT_EQ(ids(bloc.state()), (Ids{"a", "b", "c"}));
}

TEST_F(PlaylistBlocTest, PlaylistIndexUpdatedAndItsOrder) {
  bloc.add(PlaylistIndexUpdated{"", PlaylistNames{{"x", "X"}, {"y", "Y"}}});
  EXPECT_EQ(bloc.state().activePlaylistId(), "");  // stored unchanged
  bloc.add(PlaylistIndexUpdated{"", PlaylistNames{{"y", "Y"}, {"x", "X"}}});
  // A reordered list of playlists is a change the screen must show.
  ASSERT_EQ(published.size(), 2u);
  // The order of the pairs takes part in the comparison. A sorted map would make both updates
  // equal, and the second would never be published.
  EXPECT_EQ(bloc.state().playlistIndex().begin()->first, "y");
}

TEST_F(PlaylistBlocTest, CopyClearsTheErrorMessageUnlessGiven) {
  threeCues();
  // No event sets an error in this system; a state that carries one stands for a caller's.
  const PlaylistState withError = bloc.state().copyWith({.errorMessage = std::string("disk full")});
  EXPECT_EQ(withError.errorMessage(), std::optional<std::string>("disk full"));
  // A copy that changes another field drops the message, so code that must keep an error has to
  // pass it again with each copy.
  EXPECT_FALSE(withError.copyWith({.currentIndex = 2}).errorMessage().has_value());
  EXPECT_EQ(withError.copyWith({}).cues(), withError.cues());
}

}  // namespace
