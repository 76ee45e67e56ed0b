#pragma once

// The benchmarks' home screen: the real controller over idle devices and in-memory playlists.
#include <memory>
#include <string>
#include <vector>

#include "app/execution/show_guardian_service.h"
#include "app/foundation/event_logger.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/idle_devices.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "tests/home/home_fakes.h"
#include "tests/support/manual_loop.h"

namespace corvane {

// A home screen over the given engine and dispatcher with idle devices.
struct BenchHomeScreen {
  BenchHomeScreen(ManualLoop& on, IAudioEngine& engine, std::unique_ptr<ICueDispatcher> dispatcher = nullptr)
      : loop(on) {
    EventLogger::Options options;
    options.loop = &on;
    options.documentsFolder = [] { return std::string(); };
    eventLog = std::make_unique<EventLogger>(options);
    audioPlayerBloc = std::make_shared<AudioPlayerBloc>(
        std::make_shared<AudioRepositoryImpl>(std::shared_ptr<IAudioEngine>(std::shared_ptr<void>(), &engine)), loop);
    HomeDependencies d;
    d.loop = &loop;
    d.audio = &engine;
    d.guardian = &guardian;
    d.playlistBloc = playlistBloc;
    d.audioPlayerBloc = audioPlayerBloc;
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
    d.ostrand = &ostrand;
    d.soundMirror = &mirror;
    d.lamp = &lamp;
    d.dispatcher = std::move(dispatcher);
    d.eventLog = eventLog.get();
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
  }
  ~BenchHomeScreen() {
    state.reset();
    loop.advanceUntilIdle(60'000);
    audioPlayerBloc->close();
  }
  void open(std::vector<SimpleCue> cues) {
    HomeSettings s;
    s.minGoInterval = 0;
    s.masterVolume = 1.0;
    state->applySettings(s);
    state->applyMaster();
    state->markDataLoaded();
    spawn(state->applyLoadedPlaylist("pl1", std::move(cues)));
    loop.runUntilIdle();
  }

  ManualLoop& loop;
  ShowGuardianService guardian{loop};
  std::unique_ptr<EventLogger> eventLog;
  std::shared_ptr<PlaylistBloc> playlistBloc = std::make_shared<PlaylistBloc>();
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
  IdleOstrandClient ostrand;
  IdleSoundMirror mirror;
  IdleLampService lamp;
  std::unique_ptr<CorvaneHomePageState> state;
};

}  // namespace corvane
