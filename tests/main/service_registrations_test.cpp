/*
 * Checks what registerDependencies puts into the process-wide service locator, when each object is
 * built and which ones are shared. The fixture empties the locator before and after each case and
 * supplies provider functions that count their calls, so a case can tell registering a type from
 * building it. The fake plug-in likewise counts attempts to open the output and can refuse them.
 */
#include "app/main/service_registrations.h"

#include <gtest/gtest.h>

#include "app/audio/i_audio_engine.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"
#include "base/main_loop.h"
#include "base/service_locator.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/cue_execution_bloc.h"
#include "app/state/i_audio_repository.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/i_show_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/state/show_bloc.h"
#include "app/vision/vision_bloc.h"
#include "platform/api/audio_player.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

class CountingAudioPlugin final : public AudioPlaybackPlugin {
 public:
  bool available() const override { return true; }
  // Counts the attempt before deciding the result, so a refused open is counted too. The error
  // text is written only on failure and only if the caller passed a pointer.
  bool openOutput(const AudioDeviceSettings& settings, std::string* error) override {
    ++opened;
    lastRate = settings.sampleRate;
    if (error && !deviceThere) *error = "no output device";
    return deviceThere;
  }
  std::unique_ptr<PlatformAudioPlayer> createPlayer() override { return nullptr; }
  std::uint64_t underrunCount() const override { return 0; }
  int opened = 0;
  int lastRate = 0;
  bool deviceThere = true;
};

// The state holders built over the main loop may outlive a case, so it lives as long as the
// process. The storage service and the show library are each case's own: a process-wide one
// made here would keep this loop for the cases that come after.
ManualLoop& sharedLoop() {
  static ManualLoop loop;
  return loop;
}

class RegistrationsTest : public ::testing::Test {
 protected:
  // The storage and library members are already built when this body runs, which is why they take
  // the shared loop directly and not through the main loop set here.
  RegistrationsTest() {
    setMainLoop(&sharedLoop());
    sl().resetForTesting();
  }
  // The order matters: the locator lets go of its objects first, then the work still queued runs
  // while the main loop is set and the storage and library members are alive, and only then is the
  // loop taken away.
  ~RegistrationsTest() override {
    sl().resetForTesting();
    sharedLoop().runUntilIdle();
    setMainLoop(nullptr);
  }
  // The providers capture the fixture, so they must not be called after it is gone; the reset in
  // the destructor comes before that.
  RegistrationDeps deps() {
    RegistrationDeps d;
    d.loop = &sharedLoop();
    d.audioPlugin = [this] {
      ++pluginLookups;
      return plugin;
    };
    // Without the written return type the lambda would return by value, giving a copy instead of
    // the fixture's own service.
    d.storage = [this]() -> CorvaneStorageService& {
      ++storageLookups;
      return storage;
    };
    d.showLibrary = [this]() -> ShowManagerService& {
      ++libraryLookups;
      return library;
    };
    return d;
  }

  std::shared_ptr<CountingAudioPlugin> plugin = std::make_shared<CountingAudioPlugin>();
  CorvaneStorageService storage{sharedLoop(), [] { return std::string("/nonexistent/documents"); }};
  // Declared after storage because it is built from it: members are built in declaration order and
  // destroyed in reverse.
  ShowManagerService library{sharedLoop(), storage};
  int pluginLookups = 0;
  int storageLookups = 0;
  int libraryLookups = 0;
};

TEST_F(RegistrationsTest, RegistersTheNineTypesAndBuildsNothingYet) {
  registerDependencies(sl(), deps());
  EXPECT_TRUE(sl().isRegistered<IAudioEngine>());
  EXPECT_TRUE(sl().isRegistered<IAudioRepository>());
  EXPECT_TRUE(sl().isRegistered<IPlaylistRepository>());
  EXPECT_TRUE(sl().isRegistered<AudioPlayerBloc>());
  EXPECT_TRUE(sl().isRegistered<CueExecutionBloc>());
  EXPECT_TRUE(sl().isRegistered<PlaylistBloc>());
  EXPECT_TRUE(sl().isRegistered<IShowRepository>());
  EXPECT_TRUE(sl().isRegistered<ShowBloc>());
  EXPECT_TRUE(sl().isRegistered<VisionBloc>());
  EXPECT_TRUE(isAudioPlayerBlocRegistered(sl()));
  EXPECT_EQ(pluginLookups, 0);
  EXPECT_EQ(plugin->opened, 0);
  // Both counters start at 0 and only go up, so a sum of 0 means neither provider was called.
  EXPECT_EQ(storageLookups + libraryLookups, 0);
}

TEST_F(RegistrationsTest, SingletonsAreSharedAndStateHoldersAreNewEachTime) {
  registerDependencies(sl(), deps());
  {
    // The engine is first built by a type that needs it.
    auto holderA = sl().get<AudioPlayerBloc>();
    // Asking for the state holder alone led to one plug-in lookup and one opened output, so the
    // engine was built on demand.
    EXPECT_EQ(pluginLookups, 1);
    EXPECT_EQ(plugin->opened, 1);
    EXPECT_EQ(plugin->lastRate, 48000);
    auto holderB = sl().get<AudioPlayerBloc>();
    // Both holders are still alive, so different pointers really mean two objects.
    EXPECT_NE(holderA, holderB);
    EXPECT_EQ(sl().get<IAudioEngine>(), sl().get<IAudioEngine>());
    // The repository must wrap the very engine the locator hands out, hence the comparison of
    // addresses.
    EXPECT_EQ(&sl().get<IAudioRepository>()->engine(), sl().get<IAudioEngine>().get());
    EXPECT_EQ(sl().get<IAudioRepository>(), sl().get<IAudioRepository>());
    EXPECT_EQ(pluginLookups, 1);
    EXPECT_EQ(plugin->opened, 1);
  }
  // The repositories are built over the services given, asked for once.
  EXPECT_EQ(sl().get<IPlaylistRepository>(), sl().get<IPlaylistRepository>());
  EXPECT_EQ(sl().get<IShowRepository>(), sl().get<IShowRepository>());
  EXPECT_EQ(storageLookups, 1);
  EXPECT_EQ(libraryLookups, 1);
  // Both temporaries live until the end of the statement, so the second object cannot reuse the
  // address of the first.
  EXPECT_NE(sl().get<PlaylistBloc>(), sl().get<PlaylistBloc>());
  EXPECT_EQ(sl().get<PlaylistBloc>()->repository(), sl().get<IPlaylistRepository>());
  EXPECT_NE(sl().get<ShowBloc>(), sl().get<ShowBloc>());
  EXPECT_NE(sl().get<CueExecutionBloc>(), sl().get<CueExecutionBloc>());
  EXPECT_NE(sl().get<VisionBloc>(), sl().get<VisionBloc>());
}

TEST_F(RegistrationsTest, MissingOutputDeviceStillGivesAnEngine) {
  plugin->deviceThere = false;
  registerDependencies(sl(), deps());
  EXPECT_NE(sl().get<IAudioEngine>(), nullptr);
  // The count of 1 shows the output was tried and refused, not skipped, and the engine was still
  // returned.
  EXPECT_EQ(plugin->opened, 1);
}

TEST_F(RegistrationsTest, ASecondRunFailsAtTheFirstTypeAlreadyThere) {
  // As a retry after a partial first run would: the types before the clash stay registered.
  sl().registerLazySingleton<IPlaylistRepository>([]() -> std::shared_ptr<IPlaylistRepository> { return nullptr; });
  // The engine and its repository go in, then the playlist repository clashes and throws, so the
  // audio state holder is never reached.
  EXPECT_THROW(registerDependencies(sl(), deps()), ServiceLocatorError);
  EXPECT_TRUE(sl().isRegistered<IAudioEngine>());
  EXPECT_TRUE(sl().isRegistered<IAudioRepository>());
  EXPECT_FALSE(isAudioPlayerBlocRegistered(sl()));
  // This run already meets the engine left behind by the previous one.
  EXPECT_THROW(registerDependencies(sl(), deps()), ServiceLocatorError);
}

TEST_F(RegistrationsTest, WithoutTheStorageOrTheShowLibraryNothingIsRegistered) {
  RegistrationDeps noStorage = deps();
  noStorage.storage = nullptr;
  EXPECT_THROW(registerDependencies(sl(), std::move(noStorage)), std::invalid_argument);
  RegistrationDeps noLibrary = deps();
  noLibrary.showLibrary = nullptr;
  EXPECT_THROW(registerDependencies(sl(), std::move(noLibrary)), std::invalid_argument);
  // A run that fails midway leaves the engine registered, as the case above shows, so its absence
  // means both calls threw before registering it.
  EXPECT_FALSE(sl().isRegistered<IAudioEngine>());
}

}  // namespace
}  // namespace corvane
