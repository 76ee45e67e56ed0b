#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/audio/audio_diagnostics.h"
#include "app/execution/show_guardian_service.h"
#include "app/foundation/event_logger.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "base/background.h"
#include "tests/execution/fake_devices.h"
#include "tests/home/home_fakes.h"
#include "tests/support/manual_loop.h"

namespace corvane {

// A cue built field by field; audio cues get a packaged path, so no file is needed.
inline SimpleCue cueOf(std::string id, CueType type = CueType::audio,
                       const std::function<void(SimpleCue::Fields&)>& edit = {}) {
  SimpleCue::Fields f;
  f.id = id;
  f.type = type;
  f.title = "T-" + id;
  if (type == CueType::audio) f.path = "assets/demo/" + id + ".wav";
  if (edit) edit(f);
  return SimpleCue(f);
}

// What every home fixture stands on: one home controller on virtual time over fakes of its
// neighbours (an engine that answers at once, a scripted dispatcher, playlists in memory,
// idle devices), with a real show guardian and real playlist and audio-player state holders
// in between. The controller's own tests and the views' tests differ only in what they put
// on top and in a few dependencies.
class HomeNeighboursTest : public ::testing::Test {
 protected:
  // The event log and the audio player over the fake engine; first thing in SetUp.
  void makeServices() {
    AudioDiagnostics::instance().resetForTesting();
    EventLogger::Options options;
    options.loop = &loop;
    options.documentsFolder = [] { return std::string(); };
    eventLog = std::make_unique<EventLogger>(options);
    audioPlayerBloc = std::make_shared<AudioPlayerBloc>(
        std::make_shared<AudioRepositoryImpl>(std::shared_ptr<IAudioEngine>(std::shared_ptr<void>(), &engine)), loop);
  }

  // The controller's dependencies, every one of them this fixture's; a new fake dispatcher
  // each time. The playlist index is saved nowhere.
  HomeDependencies neighbours() {
    auto fake = std::make_unique<FakeCueDispatcher>(loop);
    dispatcher = fake.get();
    HomeDependencies d;
    d.loop = &loop;
    d.audio = &engine;
    d.guardian = &guardian;
    d.playlistBloc = playlistBloc;
    d.audioPlayerBloc = audioPlayerBloc;
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.savePlaylistIndex = [](PlaylistIndexSnapshot) -> Task<void> { co_return; };
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
    d.ostrand = &client;
    d.soundMirror = &mirror;
    d.lamp = &lamp;
    d.dispatcher = std::move(fake);
    d.learnMode = &learnMode;
    d.eventLog = eventLog.get();
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    return d;
  }

  // The first half of TearDown: lets go of the cues and the loads the fakes hold back.
  void releaseHeld() {
    if (dispatcher) dispatcher->releaseAll();
    repository.releaseLoads();
  }
  // The second half: stops what plays, drops the controller and lets every timer run out.
  // Lets the worker pool's jobs that the test started (file tests, copies, save texts) come
  // back to the loop before it goes: a task still waiting on one when the loop is destroyed
  // is never resumed, and its frame shows as a leak. Bounded, for a job that never ends.
  void drainBackground() {
    for (int i = 0; i < 200; ++i) {
      const bool idle = ThreadPool::shared().isIdle();
      loop.runUntilIdle();
      if (idle && ThreadPool::shared().isIdle()) return;
      loop.waitForExternal(std::chrono::milliseconds(50));
    }
  }

  void windDown() {
    guardian.cancelAllPlays();
    drainBackground();
    state.reset();
    loop.advanceUntilIdle(120'000);
    drainBackground();
    audioPlayerBloc->close();
    AudioDiagnostics::instance().resetForTesting();
  }

 public:
  ManualLoop loop;
  HomeFakeEngine engine{loop};
  ShowGuardianService guardian{loop};
  std::shared_ptr<PlaylistBloc> playlistBloc = std::make_shared<PlaylistBloc>();
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  std::unique_ptr<EventLogger> eventLog;
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
  FakeOstrandClient client{loop};
  FakeSoundMirror mirror;
  FakeLampService lamp{loop};
  FakeLearnMode learnMode;
  FakeCueDispatcher* dispatcher = nullptr;
  std::unique_ptr<CorvaneHomePageState> state;
};

}  // namespace corvane
