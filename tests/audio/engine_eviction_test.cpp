// The player cap, the ranking of eviction candidates around the needle, memory pressure.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/audio/cue_memory_infos.h"
#include "app/models/simple_cue.h"
#include "tests/audio/engine_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Loads more cues than the engine may keep and checks which players remain, then tests the memory
// manager's ranking without an engine. The fixture registers players through preload(), while
// playlist() gives the manager the cue order and the needle, which together decide the distances.
// Cues from one behind to three ahead of the needle form a protected window. Cues outside the
// playlist have no distance and rank before those in it. The final tests check how cues are
// grouped by what they play and how a cue list is turned into the manager's input.
class EngineEviction : public EngineFixture {
 protected:
  std::string id(int i) const { return "c" + std::to_string(i); }
  void load(int i) { ASSERT_TRUE(preload(id(i), sound(id(i) + ".wav", 5)).has_value()); }
  bool loaded(int i) const {
    const auto ids = engine->playerIds();
    return std::find(ids.begin(), ids.end(), id(i)) != ids.end();
  }
  // A playlist of `n` sound cues c0..c(n-1) with the needle at the 1-based `needle`.
  void playlist(int n, int needle) {
    std::vector<CueMemoryInfo> infos;
    for (int i = 0; i < n; ++i) infos.push_back({id(i), AudioFingerprint{id(i) + ".wav", 0, 0}, i, true});
    engine->memoryManager().analyzePlaylist(infos);
    // The manager counts from 0: needle 10 is index 9, which protects c8 to c12.
    engine->memoryManager().setCurrentIndex(needle - 1);
  }
};

}  // namespace

TEST_F(EngineEviction, TheThirteenthLoadReleasesOneOfTwelve) {
  for (int i = 0; i < 12; ++i) load(i);
  load(12);
  EXPECT_EQ(engine->playerCount(), 12u);
  EXPECT_FALSE(loaded(0));  // none in a playlist: the first registered goes
  EXPECT_TRUE(loaded(12));
  EXPECT_EQ(count(EngineEventType::stopped, id(0)), 0);  // eviction says nothing
}

TEST_F(EngineEviction, AggressiveCleanupKeepsThreeQuartersOfTheCap) {
  for (int i = 0; i < 12; ++i) load(i);
  // An empty player limit leaves the cap at 12, and only the clean-up target changes, to 12 * 3/4
  // = 9 including the new player.
  engine->configure(EngineConfig{true, std::nullopt});
  EXPECT_TRUE(engine->aggressiveCleanup());
  EXPECT_EQ(engine->maxPlayers(), 12);
  load(12);
  EXPECT_EQ(engine->playerCount(), 9u);
}

TEST_F(EngineEviction, PlayingAndPausedPlayersAreNeverEvicted) {
  for (int i = 0; i < 12; ++i) {
    PlayOptions o;
    o.path = sound(id(i) + ".wav", 30);
    ASSERT_TRUE(play(id(i), o).ok);
  }
  awaitVoid(engine->pause(id(3)));
  load(12);
  // All twelve are busy, so there is nothing to release and the new load goes over the cap instead
  // of failing.
  EXPECT_EQ(engine->playerCount(), 13u);
  EXPECT_EQ(count(EngineEventType::stopped, id(0)), 0);
}

TEST_F(EngineEviction, TheFarthestFromTheNeedleGoesFirstAndTheWindowStays) {
  playlist(40, 10);
  engine->configure(EngineConfig{std::nullopt, 7});
  for (int i : {3, 8, 9, 10, 11, 12, 30}) load(i);
  // The cap of 7 is already full. From index 9, c30 is 21 away and c3 only 6, so c30 has to go.
  load(20);
  EXPECT_FALSE(loaded(30));
  EXPECT_TRUE(loaded(3));
  // Five further loads force five more evictions, none of which may touch the window.
  for (int i : {25, 26, 27, 28, 29}) load(i);
  for (int i : {8, 9, 10, 11, 12}) EXPECT_TRUE(loaded(i)) << i;
  EXPECT_EQ(engine->playerCount(), 7u);

  // A cue gone from the playlist ranks ahead of every cue still in it.
  load(35);
  playlist(30, 10);
  EXPECT_EQ(engine->memoryManager().rankEvictionCandidates().front(), id(35));
}

TEST_F(EngineEviction, MemoryPressureLeavesAtLeastThree) {
  // With the needle at the top the window ends at c3, so all four players loaded below may be
  // released.
  playlist(40, 1);
  for (int i : {10, 11, 12, 13}) load(i);
  awaitVoid(engine->handleMemoryPressure(3));
  EXPECT_EQ(engine->playerCount(), 3u);
  EXPECT_FALSE(loaded(10) && loaded(11) && loaded(12) && loaded(13));
  // Already at the floor of three, a second warning of the same level must release nothing.
  awaitVoid(engine->handleMemoryPressure(3));
  EXPECT_EQ(engine->playerCount(), 3u);
}

TEST(AudioMemoryManager, RanksFailedThenGoneThenFarthestAndSkipsBusyPlayers) {
  AudioMemoryManager m;
  std::vector<CueMemoryInfo> infos;
  for (int i = 0; i < 20; ++i) infos.push_back({"c" + std::to_string(i), {"x.wav", 0, 0}, i, true});
  m.analyzePlaylist(infos);
  m.setCurrentIndex(9);
  auto reg = [&](const std::string& id) {
    // Registration hands out a token, and markLoaded needs it to show which registration it speaks
    // for.
    const auto token = m.registerPlayer(id, {id + ".wav", 0, 0});
    m.markLoaded(id, token);
    return token;
  };
  reg("c3");
  reg("c8");   // protected: one behind the needle
  reg("c12");  // protected: three ahead
  reg("c13");
  reg("c19");
  reg("gone");
  reg("c2");
  reg("playing");
  m.markPlaying("playing");
  const auto failedToken = m.registerPlayer("failed", {"f.wav", 0, 0});
  m.markFailed("failed", failedToken);
  m.registerPlayer("loading", {"l.wav", 0, 0});
  reg("paused");
  m.markPaused("paused");
  // From index 9 the distances are 10 for c19, 7 for c2, 6 for c3 and 4 for c13. Playing, paused,
  // loading and protected players do not appear at all.
  EXPECT_EQ(m.rankEvictionCandidates(), (std::vector<std::string>{"failed", "gone", "c19", "c2", "c3", "c13"}));

  // A token of an earlier registration changes nothing.
  const auto old = m.registerPlayer("c4", {"a.wav", 0, 0});
  // Registering the id again replaces the first registration, so the late failure below must not
  // mark the new one, which is still loading.
  m.registerPlayer("c4", {"b.wav", 0, 0});
  m.markFailed("c4", old);
  EXPECT_FALSE(m.states().find("c4")->isStale);
  EXPECT_TRUE(m.states().find("c4")->isLoading);
  m.unregister("c4");
  EXPECT_FALSE(m.states().contains("c4"));
}

TEST(AudioMemoryManager, GroupsCuesThatPlayTheSameStretch) {
  AudioMemoryManager m;
  m.analyzePlaylist({
      {"a", {"s/song.wav", 1.5, 4}, 0, true},
      {"b", {"s/song.wav", 1.5, 4}, 1, true},
      {"c", {"s/song.wav", 1.5, 5}, 2, true},
      {"d", {"", 0, 0}, 3, false},
  });
  // a and b share path, start and end. c differs only in its end and gets a group of its own,
  // while d is not audio and has an index but no fingerprint.
  EXPECT_EQ(m.fingerprintGroups().size(), 2u);
  EXPECT_EQ(m.fingerprintGroups().at(AudioFingerprint{"s/song.wav", 1.5, 4}), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(m.cueIndexes().at("d"), 3);
  EXPECT_FALSE(m.cueFingerprints().count("d"));
  EXPECT_EQ(AudioFingerprint({"music/intro.wav", 0, 2.5}).toString(), "AF(intro.wav, 0.0-2.5)");
}

TEST(CueMemoryInfos, FollowTheCueListInOrder) {
  SimpleCue::Fields sound;
  sound.id = "s";
  sound.type = CueType::audio;
  sound.path = "assets/demo/a.wav";
  sound.startAt = 1.25;
  // A negative end point becomes 0 in the fingerprint, while the start point is kept as it is.
  sound.endAt = -3;
  SimpleCue::Fields silent;
  silent.id = "p";
  silent.type = CueType::audio;
  SimpleCue::Fields stop;
  stop.id = "x";
  stop.type = CueType::stop;
  stop.path = "ignored.wav";
  const auto infos = cueMemoryInfos({SimpleCue(sound), SimpleCue(silent), SimpleCue(stop)});
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0], (CueMemoryInfo{"s", {"assets/demo/a.wav", 1.25, 0}, 0, true}));
  EXPECT_FALSE(infos[1].isAudio);  // no file
  EXPECT_FALSE(infos[2].isAudio);
  // Cues without sound keep their place in the numbering, so an index still matches the position
  // in the cue list.
  EXPECT_EQ(infos[2].index, 2);
}
