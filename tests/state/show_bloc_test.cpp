/*
 * Checks the loading of the show library and the search for the playlist that follows the current
 * one. A load request goes through the bloc to a fake repository, the result becomes the published
 * state, and the completer in the request releases the sender, with an error if the load failed.
 * The navigation tests load shows through the same bloc first, then ask a service that reads the
 * active show from it and the cues from a playlist repository. Language sources are set before
 * each of the fixture's tests, because error messages depend on them.
 */
#include "app/state/show_bloc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/state/playlist_navigation_service.h"
#include "app/texts/language_sources.h"
#include "tests/state/state_fakes.h"

using namespace corvane;
using namespace corvane::state_testing;

namespace {

// How a sender's wait on its completer ended.
struct Waited {
  // False means still waiting. Once true, an empty error means the wait ended well, and a text is
  // what it threw.
  bool done = false;
  std::string error;
};

// Both parameters are taken by value so that they live in the coroutine after the caller has
// returned. Copies of a completer share one result, so completing the copy inside the request ends
// the wait here.
Task<void> waitOn(Completer completer, std::shared_ptr<Waited> out) {
  try {
    Task<void> waiting = completer.future();
    co_await std::move(waiting);
  } catch (const std::exception& e) {
    out->error = e.what();
  }
  out->done = true;
}

class ShowBlocTest : public ::testing::Test {
 protected:
  ShowBlocTest() {
    setLanguageSources(
        {[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
    _sub = bloc->listen([this](const ShowState& s) { published.push_back(s); });
  }
  // The sources are not part of the fixture and outlive it, so without this the language set here
  // would carry over into later tests.
  ~ShowBlocTest() override { resetLanguageSources(); }

  // Sends a load with a completer and reports how the wait on it ended.
  std::shared_ptr<Waited> loadAndWait() {
    Completer completer;
    auto waited = std::make_shared<Waited>();
    spawn(waitOn(completer, waited));
    bloc->add(ShowLoadRequested{PlaylistNames{{"default", "Default"}}, "default", completer});
    // The loop also goes idle when the repository holds the load back, so the caller can get a
    // wait that is not done yet.
    loop.runUntilIdle();
    return waited;
  }

  ManualLoop loop;
  std::shared_ptr<FakeShowRepository> repo = std::make_shared<FakeShowRepository>();
  // Shared, so that the navigation service can hold it too and a test can let go of it in the
  // middle of a load.
  std::shared_ptr<ShowBloc> bloc = std::make_shared<ShowBloc>(repo);
  std::vector<ShowState> published;

 private:
  Subscription _sub;
};

TEST_F(ShowBlocTest, LoadPublishesTheLibraryAndCompletesTheSender) {
  repo->nextShows = {makeShow("s1", {"a"}), makeShow("s2", {"b"})};
  repo->nextActiveId = "s2";
  const auto waited = loadAndWait();
  ASSERT_TRUE(waited->done);
  EXPECT_EQ(waited->error, "");
  ASSERT_EQ(repo->loads.size(), 1u);
  EXPECT_EQ(repo->loads[0].first, "default");

  // The load publishes just once, with its result; there is no separate publication to say that it
  // has begun.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(bloc->state().isLoaded());
  EXPECT_EQ(bloc->state().activeShowId(), "s2");
  EXPECT_EQ(bloc->state().shows().size(), 2u);
  EXPECT_EQ(bloc->state().activeShow()->id(), "s2");
}

TEST_F(ShowBlocTest, FailedLoadKeepsTheShowsAndHandsTheErrorToTheSender) {
  repo->nextShows = {makeShow("s1", {"a"})};
  repo->nextActiveId = "s1";
  loadAndWait();
  repo->failWith = "index locked";
  const auto waited = loadAndWait();
  ASSERT_TRUE(waited->done);
  EXPECT_EQ(waited->error, "index locked");
  EXPECT_EQ(bloc->state().errorMessage(), std::optional<std::string>("Failed to load shows: index locked"));
  // The error's own text goes with it, for a notice that must follow a change of language.
  EXPECT_EQ(bloc->state().loadError(), std::optional<std::string>("index locked"));
  // The show comes from the first load. A failure replaces neither the list nor the loaded flag,
  // so the screen keeps what it had.
  EXPECT_EQ(bloc->state().shows().size(), 1u);
  EXPECT_TRUE(bloc->state().isLoaded());

  // Without a completer a successful load keeps the old message; with one it clears it.
  repo->failWith.reset();
  bloc->add(ShowLoadRequested{PlaylistNames{}, "default"});
  loop.runUntilIdle();
  EXPECT_TRUE(bloc->state().errorMessage().has_value());
  loadAndWait();
  EXPECT_FALSE(bloc->state().errorMessage().has_value());
  EXPECT_FALSE(bloc->state().loadError().has_value());
}

TEST_F(ShowBlocTest, ErrorMessageIsInTheLanguageOfTheMoment) {
  setLanguageSources({[] { return std::optional<std::string>("pt"); }, [] { return std::vector<std::string>{"pt"}; }});
  repo->failWith = "x";
  loadAndWait();
  EXPECT_EQ(bloc->state().errorMessage(), std::optional<std::string>("Falha ao carregar shows: x"));
}

TEST_F(ShowBlocTest, ALoadThatEndsAfterTheHolderIsGoneStillReleasesTheSender) {
  // The repository waits on this gate, which keeps the load open while the bloc is closed and
  // released below.
  repo->gate = Completer();
  repo->nextShows = {makeShow("s1", {"a"})};
  const auto waited = loadAndWait();
  EXPECT_FALSE(waited->done);
  bloc->close();
  // The fixture's reference goes while the load is still running. When it ends there may be no
  // bloc to publish to, but the sender must be released all the same, and without an error.
  bloc.reset();
  repo->gate->complete();
  loop.runUntilIdle();
  EXPECT_TRUE(waited->done);
  EXPECT_EQ(waited->error, "");
}

TEST(ShowStateTest, ActiveShowFallsBackToTheFirst) {
  EXPECT_FALSE(ShowState().activeShow().has_value());
  // The active id "gone" matches neither show, so the first is used. Only an empty list gives no
  // active show.
  const ShowState s({makeShow("s1", {}), makeShow("s2", {})}, "gone", true, std::nullopt);
  EXPECT_EQ(s.activeShow()->id(), "s1");
  // errorMessage: not given keeps it, an explicit nothing clears it.
  const ShowState failed = s.copyWith({.errorMessage = std::optional<std::string>("boom")});
  EXPECT_EQ(failed.copyWith({.isLoaded = true}).errorMessage(), std::optional<std::string>("boom"));
  EXPECT_FALSE(failed.copyWith({.errorMessage = std::optional<std::string>()}).errorMessage().has_value());
}

// --- navigation to the next playlist ---

SimpleCue cue(const std::string& id, CueType type, const std::string& path = "") {
  return SimpleCue(id, type, "Title " + id, path);
}

class NavigationTest : public ShowBlocTest {
 protected:
  // The active show is placed second, so a service that simply took the first one would find
  // playlist "z" and fail the tests.
  void activeShowWith(std::vector<std::string> livePlaylists) {
    repo->nextShows = {makeShow("other", {"z"}), makeShow("live", std::move(livePlaylists))};
    repo->nextActiveId = "live";
    loadAndWait();
  }

  std::shared_ptr<FakePlaylistRepository> playlists = std::make_shared<FakePlaylistRepository>();
  PlaylistNavigationService nav{bloc, playlists};
};

TEST_F(NavigationTest, NextPlaylistOfTheActiveShow) {
  activeShowWith({"A", "B", "C"});
  EXPECT_EQ(nav.activeShow()->id(), "live");
  EXPECT_EQ(nav.nextPlaylistId("A"), std::optional<std::string>("B"));
  EXPECT_EQ(nav.nextPlaylistId("C"), std::nullopt);
  EXPECT_EQ(nav.nextPlaylistId("unlisted"), std::nullopt);
  EXPECT_EQ(nav.nextPlaylistId("z"), std::nullopt);  // another show's playlist
  EXPECT_TRUE(nav.hasNextPlaylist("A"));
  EXPECT_FALSE(nav.hasNextPlaylist("C"));
  // An id outside the show is not its last playlist, so the answer is true although nextPlaylistId
  // gives nothing for it. A caller must therefore still check the id it gets.
  EXPECT_TRUE(nav.hasNextPlaylist("unlisted"));
}

TEST_F(NavigationTest, OnePlaylistOrNoShowHasNoNext) {
  EXPECT_FALSE(nav.activeShow().has_value());
  EXPECT_EQ(nav.nextPlaylistId("A"), std::nullopt);
  EXPECT_FALSE(nav.hasNextPlaylist("A"));
  // The outer value belongs to runToEnd and says that the task finished; the empty optional inside
  // is the service's own answer.
  EXPECT_EQ(runToEnd(loop, nav.nextPlaylistGhost("A", {})).value(), std::nullopt);
  EXPECT_EQ(runToEnd(loop, nav.firstCueOfNextPlaylist("A")).value(), std::nullopt);
  // With no next playlist the service answers without reading from the repository.
  EXPECT_TRUE(playlists->loads.empty());

  activeShowWith({"A"});
  EXPECT_FALSE(nav.hasNextPlaylist("A"));
  EXPECT_FALSE(nav.hasNextPlaylist("unlisted"));
}

TEST_F(NavigationTest, GhostCellAndFirstCueOfTheNextPlaylist) {
  activeShowWith({"A", "B"});
  const SimpleCue audio = cue("3", CueType::audio, "/sounds/3.wav");
  playlists->playlists["B"] = std::vector<SimpleCue>{cue("1", CueType::wait), cue("2", CueType::audio), audio};

  const auto ghost = runToEnd(loop, nav.nextPlaylistGhost("A", PlaylistNames{{"B", "Act two"}})).value();
  // The ghost cell shows the title of the very first cue whatever its type, so here it names the
  // wait cue that the search for a sound passes over.
  EXPECT_EQ(ghost, (GhostCellData{"Act two", "Title 1"}));
  // The first audio cue that has a sound: not the wait cue, not the audio cue without a path.
  const auto first = runToEnd(loop, nav.firstCueOfNextPlaylist("A")).value();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, audio);

  // A next playlist missing from the names has no name but keeps its title.
  EXPECT_EQ(runToEnd(loop, nav.nextPlaylistGhost("A", {})).value(), (GhostCellData{std::nullopt, "Title 1"}));
}

TEST_F(NavigationTest, EmptyMissingOrFailingNextPlaylist) {
  activeShowWith({"A", "B"});
  const PlaylistNames names{{"B", "Act two"}};
  struct Case {
    const char* what;
    std::optional<std::vector<SimpleCue>> stored;
    bool failing;
  };
  // The three cases give the same answers: the name stays, as it comes from the caller's map, and
  // the title and first cue are missing. The failing case stores a playable cue, so only the
  // failure can explain its empty result.
  for (const Case& c : {Case{"empty", std::vector<SimpleCue>{}, false}, Case{"unreadable", std::nullopt, false},
                        Case{"failing", std::vector<SimpleCue>{cue("1", CueType::audio, "/x.wav")}, true}}) {
    playlists->playlists["B"] = c.stored;
    // Set anew in each round, so that a failure cannot leak from one case into the next.
    playlists->failing = c.failing ? std::set<std::string>{"B"} : std::set<std::string>{};
    EXPECT_EQ(runToEnd(loop, nav.nextPlaylistGhost("A", names)).value(), (GhostCellData{"Act two", std::nullopt}))
        << c.what;
    EXPECT_EQ(runToEnd(loop, nav.firstCueOfNextPlaylist("A")).value(), std::nullopt) << c.what;
  }
}

}  // namespace
