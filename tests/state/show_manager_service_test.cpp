/*
 * Takes the show library through the home screen's path with real files: playlists are saved, an
 * index is written by hand, the show bloc loads it, and the navigation service finds the next
 * playlist and its first sound. File work runs on other threads while results come back on a
 * manual loop, so each task goes through a helper that waits for both. Every test has its own
 * temporary folder.
 */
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

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the whole text has been handed to
  // the file before the function returns. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary) << text;
}

// The playlists argument is raw JSON placed between the brackets, so each id must bring its own
// quotes, and nothing is escaped. indexJson treats its shows and version in the same way.
std::string showJson(const std::string& id, const std::string& playlists,
                     const std::string& created = "2024-03-01T20:00:00.000") {
  return R"({"id":")" + id + R"(","name":"Name )" + id + R"(","playlist_ids":[)" + playlists + R"(],"created_at":")" +
         created + R"(","notes":""})";
}

std::string indexJson(const std::string& active, const std::string& shows, const std::string& version = "2") {
  return R"({"version":)" + version + R"(,"active_show_id":")" + active + R"(","shows":[)" + shows + "]}";
}

// The show library over a real data folder in a temporary documents folder, on a manual
// loop; file work runs on real threads, which the helpers wait for.
class ShowLibraryTest : public ::testing::Test {
 protected:
  ShowLibraryTest() {
    // mkdtemp replaces the six X in place, so it needs a writable string, and the path may be
    // copied to documents only after the call.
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
    // The overload with an error code does not throw on a file system error, which would end the
    // program if it left a destructor.
    fs::remove_all(documents, ec);
  }

  // The flag is taken by reference because it changes during the wait; a copy would stay false
  // until the timeout. Work that finishes on another thread reaches the loop through
  // waitForExternal, and twenty seconds without any is reported as a failure instead of hanging
  // the run. The last pass handles what the finished task left queued.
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
    // The callback gets an empty pointer on success, which becomes the empty text. It sets done
    // last, so the error is already in place when the wait ends.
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
  // The test writes its index here by hand, so this must be the path from which the library reads,
  // or the load would not see the show.
  fs::path index() const { return data() / "shows_index.json"; }
  fs::path lightCopy() const { return data() / "Backups" / "shows_index_latest.json"; }
  void playlistFolder(const std::string& id, const std::string& content) {
    writeText(data() / "Playlists" / id / "playlist.json", content);
  }
  // A revision that was never stored counts as 0.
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
  // The folder is asked for through a function because documents is still empty when this member
  // is built; the constructor's body fills it in later. The order of these members matters too, as
  // the library takes the storage, the backup service and the loop declared above it.
  CorvaneStorageService storage{loop, [this] { return documents.string(); }};
  ShowManagerService library{loop, storage, &backup};
};

TEST_F(ShowLibraryTest, HomeScreenLoadsShowsThenFindsTheNextPlaylist) {
  auto playlists = std::make_shared<PlaylistRepositoryImpl>(storage);
  const SimpleCue song("s1", CueType::audio, "Overture", "overture.wav");
  EXPECT_EQ(run(playlists->savePlaylist("act1", {SimpleCue("w", CueType::wait, "Hold", "")})), "");
  EXPECT_EQ(run(playlists->savePlaylist("act2", {SimpleCue("w2", CueType::wait, "Curtain", ""), song})), "");
  // The order of the ids in this list is what makes act2 the playlist after act1; the order in
  // which they were saved plays no part.
  writeText(index(), indexJson("s", showJson("s", R"("act1","act2")")));

  auto shows = std::make_shared<ShowBloc>(std::make_shared<ShowRepositoryImpl>(library));
  Completer loaded;
  shows->add(ShowLoadRequested{PlaylistNames{{"act1", "Act 1"}, {"act2", "Act 2"}}, "act1", loaded});
  // The coroutine reaches its captures through the lambda object, so the lambda has a name and
  // outlives the run. The same holds for the one that asks for the ghost cell.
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
  // "Curtain" is the wait cue that opens act2. It gives the ghost cell its title but has no sound,
  // so the first cue to play is the second one, "s1".
  EXPECT_EQ(ghost, (GhostCellData{"Act 2", "Curtain"}));
  ASSERT_TRUE(first.has_value());
  // Cues compare by identity, so one rebuilt from stored data would not equal song. The id is what
  // survives the way to disk and back.
  EXPECT_EQ(first->id(), "s1");
}

}  // namespace
