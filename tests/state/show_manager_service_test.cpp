#include "app/library/show_manager_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/async.h"
#include "app/library/corvane_backup_status_service.h"
#include "app/state/playlist_navigation_service.h"
#include "app/state/playlist_repository_impl.h"
#include "app/state/show_bloc.h"
#include "app/state/show_repository_impl.h"
#include "app/storage/corvane_storage_service.h"
#include "app/texts/language_sources.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string showJson(const std::string& id, const std::string& playlists,
                     const std::string& created = "2024-03-01T20:00:00.000") {
  return R"({"id":")" + id + R"(","name":"Name )" + id + R"(","playlist_ids":[)" + playlists + R"(],"created_at":")" +
         created + R"(","notes":""})";
}

std::string indexJson(const std::string& active, const std::string& shows, const std::string& version = "2") {
  return R"({"version":)" + version + R"(,"active_show_id":")" + active + R"(","shows":[)" + shows + "]}";
}

Task<void> discardValue(Task<bool> task) {
  Task<bool> running = std::move(task);
  co_await std::move(running);
}

// The show library over a real data folder in a temporary documents folder, on a manual
// loop; file work runs on real threads, which the helpers wait for.
class ShowLibraryTest : public ::testing::Test {
 protected:
  ShowLibraryTest() {
    std::string pattern = (fs::temp_directory_path() / "corvane-shows-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    documents = pattern;
    storage.setPreferenceStore(store);
    storage.setBackupStatusService(&backup);
    setLanguageSources(
        {[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
  }
  ~ShowLibraryTest() override {
    resetLanguageSources();
    std::error_code ec;
    fs::remove_all(documents, ec);
  }

  void pumpUntil(const bool& done) {
    loop.runUntilIdle();
    while (!done) {
      if (!loop.waitForExternal(std::chrono::seconds(20))) {
        ADD_FAILURE() << "background work did not finish";
        return;
      }
    }
    loop.runUntilIdle();
  }

  // Runs a task to its end; answers the text of what it threw, "" when it succeeded.
  std::string run(Task<void> task) {
    bool done = false;
    std::string error;
    detail::runDetached(std::move(task), [&](std::exception_ptr e) {
      error = e ? describeException(e) : "";
      done = true;
    });
    pumpUntil(done);
    return error;
  }
  std::string load(const std::string& active = "default", PlaylistNames names = {{"default", "Default"}}) {
    return run(library.load(active, std::move(names)));
  }

  fs::path data() const { return documents / "CorvaneData"; }
  fs::path index() const { return data() / "shows_index.json"; }
  fs::path lightCopy() const { return data() / "Backups" / "shows_index_latest.json"; }
  void playlistFolder(const std::string& id, const std::string& content) {
    writeText(data() / "Playlists" / id / "playlist.json", content);
  }
  std::int64_t revision() const { return store->getInt(CorvaneBackupStatusService::kLocalRevisionKey).value_or(0); }
  std::vector<std::string> showIds() const {
    std::vector<std::string> ids;
    for (const auto& s : library.shows()) ids.push_back(s.id());
    return ids;
  }

  fs::path documents;
  ManualLoop loop;
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  CorvaneBackupStatusService backup{loop, store};
  CorvaneStorageService storage{loop, [this] { return documents.string(); }};
  ShowManagerService library{loop, storage, &backup};
};

TEST(ShowIndexParseTest, StrictReaderRefusesAnyDoubt) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // nullptr: accepted
  };
  const std::string a = showJson("a", R"("p1","p2")");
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
      ASSERT_TRUE(parsed.isFailure()) << c.what;
      EXPECT_EQ(parsed.failure().message, c.message) << c.what;
    }
  }
  EXPECT_TRUE(ShowManagerService::parseIndex("").isFailure());
}

TEST_F(ShowLibraryTest, FirstRunRecoversThePlaylistFolders) {
  playlistFolder("default", "[]");
  playlistFolder("my-show__2", R"({"cues":[]})");
  playlistFolder("broken", "{not json");
  playlistFolder("no_cues", R"({"name":"x"})");
  fs::create_directories(data() / "Playlists" / "empty_folder");

  PlaylistNames names{{"default", "Default"}};
  EXPECT_EQ(run(discardValue(library.reconcile(names, "default"))), "");
  EXPECT_EQ(*names.find("my-show__2"), "my show 2");
  ASSERT_EQ(showIds(), (std::vector<std::string>{"show_recovered"}));
  const Show recovered = library.shows().front();
  EXPECT_EQ(recovered.name(), "Playlists recuperadas");
  EXPECT_EQ(recovered.playlistIds(), (std::vector<std::string>{"default", "my-show__2"}));
  EXPECT_EQ(library.activeShowId(), "show_recovered");

  ShowManagerService fresh{loop, storage, &backup};
  EXPECT_EQ(run(fresh.load("default", {{"default", "Default"}})), "");
  ASSERT_EQ(fresh.shows().size(), 1u);
  EXPECT_EQ(fresh.shows()[0].playlistIds(), recovered.playlistIds());
  EXPECT_EQ(fresh.activeShowId(), "show_recovered");
  EXPECT_EQ(readText(index()), fresh.toIndexJson());
  EXPECT_EQ(readText(lightCopy()), fresh.toIndexJson());
  EXPECT_EQ(revision(), 1);
}

TEST_F(ShowLibraryTest, EmptyDataFolderMakesTheDefaultShow) {
  EXPECT_EQ(load("default", {}), "");
  ASSERT_EQ(showIds(), (std::vector<std::string>{"show_default"}));
  EXPECT_EQ(library.shows()[0].name(), "Show");
  EXPECT_EQ(library.shows()[0].playlistIds(), (std::vector<std::string>{"default"}));
  EXPECT_EQ(library.activeShowId(), "show_default");
  EXPECT_TRUE(fs::exists(index()));
  // "default" has no folder yet: it is reported, never dropped.
  EXPECT_EQ(library.danglingPlaylistIds(), (std::set<std::string>{"default"}));
}

TEST_F(ShowLibraryTest, AnIndexThatAgreesIsNotWrittenAgain) {
  playlistFolder("default", "[]");
  const std::string text = indexJson("a", showJson("a", R"("default","gone")"), "7");
  writeText(index(), text);
  EXPECT_EQ(load(), "");
  EXPECT_EQ(showIds(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(readText(index()), text);
  EXPECT_FALSE(fs::exists(lightCopy()));
  EXPECT_EQ(revision(), 0);
  EXPECT_EQ(library.danglingPlaylistIds(), (std::set<std::string>{"gone"}));

  // The next save writes version 2.
  EXPECT_EQ(run(library.save()), "");
  EXPECT_NE(readText(index()).find(R"("version":2,)"), std::string::npos);
}

TEST_F(ShowLibraryTest, UnreadableIndexIsSetAsideAndRestoredFromItsFallback) {
  playlistFolder("default", "[]");
  const std::string good = indexJson("b", showJson("b", R"("default")"));
  writeText(index(), "");
  writeText(fs::path(index().string() + ".bak"), good);
  EXPECT_EQ(load(), "");
  EXPECT_EQ(showIds(), (std::vector<std::string>{"b"}));
  const fs::path corrupt = index().string() + ".corrupt." + std::to_string(loop.wallNow());
  ASSERT_TRUE(fs::exists(corrupt));
  EXPECT_EQ(readText(corrupt), "");
  EXPECT_EQ(readText(index()), library.toIndexJson());
  EXPECT_EQ(readText(lightCopy()), library.toIndexJson());
}

TEST_F(ShowLibraryTest, LightCopyIsTheLastFallbackAndNothingPassingRebuilds) {
  playlistFolder("default", "[]");
  writeText(index(), indexJson("", showJson("x", R"("default")")));  // fails: no active id
  writeText(lightCopy(), indexJson("c", showJson("c", R"("default")")));
  EXPECT_EQ(load(), "");
  EXPECT_EQ(showIds(), (std::vector<std::string>{"c"}));

  // Every candidate damaged: rebuilt from the playlist folders.
  ShowManagerService other{loop, storage, &backup};
  fs::remove(lightCopy());
  writeText(index(), "{");
  EXPECT_EQ(run(other.load("default", {{"default", "Default"}})), "");
  EXPECT_EQ(other.activeShowId(), "show_recovered");
}

TEST_F(ShowLibraryTest, NewOrphanJoinsTheRenamedRecoveredShow) {
  playlistFolder("default", "[]");
  playlistFolder("later", "[]");
  const std::string renamed =
      R"({"id":"show_recovered","name":"My rescued acts","playlist_ids":["default"],"created_at":"2024-03-01"})";
  writeText(index(), indexJson("show_recovered", renamed));
  EXPECT_EQ(load(), "");
  ASSERT_EQ(library.shows().size(), 1u);
  EXPECT_EQ(library.shows()[0].name(), "My rescued acts");
  EXPECT_EQ(library.shows()[0].playlistIds(), (std::vector<std::string>{"default", "later"}));
}

TEST_F(ShowLibraryTest, ActivePlaylistJoinsTheActiveShow) {
  playlistFolder("default", "[]");
  playlistFolder("p", "[]");
  writeText(index(), indexJson("a", showJson("a", R"("default")") + "," + showJson("b", R"("p")")));
  // "new" is not on disk yet but is the active playlist of the index.
  EXPECT_EQ(load("new", {{"default", "Default"}, {"p", "P"}, {"new", "New"}}), "");
  EXPECT_EQ(library.activeShow()->playlistIds(), (std::vector<std::string>{"default", "new"}));
}

TEST_F(ShowLibraryTest, FailedJournalRecoveryBlocksEveryWrite) {
  writeText(fs::path(index().string() + ".bak"), indexJson("b", showJson("b", R"("default")")));
  library.setJournalRecovery([]() -> Task<void> {
    throw std::runtime_error("journal unreadable");
    co_return;
  });
  EXPECT_EQ(load(), "");
  EXPECT_EQ(library.journalRecoveryError(), std::optional<std::string>("journal unreadable"));
  EXPECT_EQ(showIds(), (std::vector<std::string>{"b"}));  // loaded in memory all the same
  EXPECT_FALSE(fs::exists(index()));
  EXPECT_EQ(run(library.save()), ShowManagerService::kSaveBlockedMessage);
  EXPECT_EQ(revision(), 0);

  library.setJournalRecovery([]() -> Task<void> { co_return; });
  EXPECT_EQ(load(), "");
  EXPECT_FALSE(library.journalRecoveryError().has_value());
  EXPECT_TRUE(fs::exists(index()));
}

TEST_F(ShowLibraryTest, HomeScreenLoadsShowsThenFindsTheNextPlaylist) {
  auto playlists = std::make_shared<PlaylistRepositoryImpl>(storage);
  const SimpleCue song("s1", CueType::audio, "Overture", "overture.wav");
  EXPECT_EQ(run(playlists->savePlaylist("act1", {SimpleCue("w", CueType::wait, "Hold", "")})), "");
  EXPECT_EQ(run(playlists->savePlaylist("act2", {SimpleCue("w2", CueType::wait, "Curtain", ""), song})), "");
  writeText(index(), indexJson("s", showJson("s", R"("act1","act2")")));

  auto shows = std::make_shared<ShowBloc>(std::make_shared<ShowRepositoryImpl>(library));
  Completer loaded;
  shows->add(ShowLoadRequested{PlaylistNames{{"act1", "Act 1"}, {"act2", "Act 2"}}, "act1", loaded});
  auto waitLoaded = [&]() -> Task<void> {
    Task<void> waiting = loaded.future();
    co_await std::move(waiting);
  };
  EXPECT_EQ(run(waitLoaded()), "");
  ASSERT_TRUE(shows->state().isLoaded());
  EXPECT_EQ(shows->state().activeShowId(), "s");

  PlaylistNavigationService nav(shows, playlists);
  EXPECT_EQ(nav.nextPlaylistId("act1"), std::optional<std::string>("act2"));
  std::optional<GhostCellData> ghost;
  std::optional<SimpleCue> first;
  auto ask = [&]() -> Task<void> {
    Task<std::optional<GhostCellData>> ghosting = nav.nextPlaylistGhost("act1", {{"act2", "Act 2"}});
    ghost = co_await std::move(ghosting);
    Task<std::optional<SimpleCue>> finding = nav.firstCueOfNextPlaylist("act1");
    first = co_await std::move(finding);
  };
  EXPECT_EQ(run(ask()), "");
  EXPECT_EQ(ghost, (GhostCellData{"Act 2", "Curtain"}));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id(), "s1");
}


TEST_F(ShowLibraryTest, AModuleUnderANewControlIdMovesItsRosterEntryAndNameAndIsSaved) {
  writeText(index(), indexJson("a", R"({"id":"a","name":"A","playlist_ids":["default"],)"
                                    R"("created_at":"2024-03-01T20:00:00.000","notes":"",)"
                                    R"("module_names":{"7":"Sino"},"module_roster":{"7":2002}})"));
  playlistFolder("default", "[]");
  ASSERT_EQ(load(), "");
  EXPECT_FALSE(library.updateModuleRoster(7, 2, 2, std::nullopt));  // nothing changes
  EXPECT_TRUE(library.updateModuleRoster(9, 2, 2, 7));
  const Show show = *library.activeShow();
  EXPECT_EQ(show.moduleRoster(), (ModuleRoster{{9, 2002}}));
  EXPECT_EQ(show.moduleNames(), (ModuleNames{{9, "Sino"}}));
  // The light copy is the save's last step.
  for (int i = 0; i < 200 && readText(lightCopy()).find(R"("9")") == std::string::npos; ++i) {
    loop.runUntilIdle();
    loop.waitForExternal(std::chrono::milliseconds(50));
  }
  loop.runUntilIdle();
  EXPECT_NE(readText(index()).find(R"("9":2002)"), std::string::npos);
}

}  // namespace
