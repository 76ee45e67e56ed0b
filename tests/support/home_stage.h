#pragma once

// What a home controller on virtual time stands on when a test or a benchmark drives it whole:
// a real show guardian and real playlist and audio-player state holders, an event log that
// writes no file, idle devices and English texts. The owner adds its playlists, navigation and
// whatever else it fakes, then makes the controller.
#include <memory>
#include <string>

#include "app/execution/show_guardian_service.h"
#include "app/foundation/event_logger.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/idle_devices.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"
#include "tests/support/manual_loop.h"

namespace corvane {

struct HomeStage {
  explicit HomeStage(ManualLoop& on) : loop(on) {}

  // Makes the event log and the audio player's state over `engine`, which the owner keeps
  // alive, and gives the controller's dependencies on this stage.
  HomeDependencies dependencies(IAudioEngine& engine) {
    EventLogger::Options options;
    options.loop = &loop;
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
    d.ostrand = &ostrand;
    d.soundMirror = &mirror;
    d.lamp = &lamp;
    d.eventLog = eventLog.get();
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    return d;
  }

  ManualLoop& loop;
  ShowGuardianService guardian{loop};
  std::unique_ptr<EventLogger> eventLog;
  std::shared_ptr<PlaylistBloc> playlistBloc = std::make_shared<PlaylistBloc>();
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  IdleOstrandClient ostrand;
  IdleSoundMirror mirror;
  IdleLampService lamp;
};

}  // namespace corvane
