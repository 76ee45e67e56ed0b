/*
 * Fills a service locator with recipes instead of objects: the lambdas stored here run later, when
 * their types are asked for. A recipe that needs another service fetches it from the same locator,
 * so a request for the player's state holder builds the audio repository, which in turn builds the
 * engine. What the caller supplies is copied into the lambdas, while the locator itself is
 * captured by reference and must still be there when they run. Trouble with the sound device is
 * logged and does not stop the engine from being built.
 */
#include "app/main/service_registrations.h"

#include <stdexcept>
#include <string>

#include "app/audio/simple_audio_players_engine.h"
#include "app/foundation/event_logger.h"
#include "base/main_loop.h"
#include "base/service_locator.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/cue_execution_bloc.h"
#include "app/state/playlist_bloc.h"
#include "app/state/playlist_repository_impl.h"
#include "app/state/show_bloc.h"
#include "app/state/show_repository_impl.h"
#include "app/library/show_manager_service.h"
#include "app/storage/corvane_storage_service.h"
#include "app/vision/vision_bloc.h"
#include "platform/api/audio_player.h"

namespace corvane {

namespace {

// Runs on the first request for the engine. It never returns null: a missing plug-in yields an
// engine built over a null one, and a refused output yields an engine that still holds its
// plug-in.
std::shared_ptr<IAudioEngine> buildAudioEngine(const RegistrationDeps& deps) {
  Loop& loop = deps.loop ? *deps.loop : mainLoop();
  auto plugin = deps.audioPlugin ? deps.audioPlugin() : nullptr;
  if (!plugin) {
    EventLogger::instance().warning("AUDIO", "Plug-in de áudio indisponível: nenhum som será reproduzido");
    return std::make_shared<SimpleAudioPlayersEngine>(loop, nullptr);
  }
  // The engine listens first: the output's answer comes later, as an event on the loop, and
  // the engine logs it and tells the screens.
  auto engine = std::make_shared<SimpleAudioPlayersEngine>(loop, plugin);
  // The output starts opening with the engine, so the first GO never waits for a device;
  // until it answers the players run into silence and the show keeps its timing.
  std::string reason;
  // A false return is a refusal known at once; its reason goes to the log and the engine is handed
  // out all the same.
  if (!plugin->openOutput(AudioDeviceSettings{}, &reason)) {
    EventLogger::instance().warning("AUDIO", "Saída de áudio indisponível: " + reason);
  }
  return engine;
}

}  // namespace

void registerDependencies(ServiceLocator& sl, RegistrationDeps deps) {
  // An empty std::function would otherwise show itself much later, as std::bad_function_call on
  // the first request for a repository.
  if (!deps.storage || !deps.showLibrary) {
    throw std::invalid_argument("registerDependencies: the storage service and the show library are required");
  }
  sl.registerLazySingleton<IAudioEngine>([deps] { return buildAudioEngine(deps); });
  sl.registerLazySingleton<IAudioRepository>(
      [&sl] { return std::make_shared<AudioRepositoryImpl>(sl.get<IAudioEngine>()); });
  sl.registerLazySingleton<IPlaylistRepository>(
      [storage = deps.storage] { return std::make_shared<PlaylistRepositoryImpl>(storage()); });
  // The pointer is captured unresolved, so with a null loop mainLoop() is called when a state
  // holder is built, not while registering.
  sl.registerFactory<AudioPlayerBloc>([&sl, loop = deps.loop] {
    return std::make_shared<AudioPlayerBloc>(sl.get<IAudioRepository>(), loop ? *loop : mainLoop());
  });
  sl.registerFactory<CueExecutionBloc>([] { return std::make_shared<CueExecutionBloc>(); });
  sl.registerFactory<PlaylistBloc>([&sl] { return std::make_shared<PlaylistBloc>(sl.get<IPlaylistRepository>()); });
  sl.registerLazySingleton<IShowRepository>(
      [library = deps.showLibrary] { return std::make_shared<ShowRepositoryImpl>(library()); });
  sl.registerFactory<ShowBloc>([&sl] { return std::make_shared<ShowBloc>(sl.get<IShowRepository>()); });
  sl.registerFactory<VisionBloc>([] { return std::make_shared<VisionBloc>(); });
}

Task<void> registerDependenciesStep(ServiceLocator& locator, RegistrationDeps deps) {
  registerDependencies(locator, std::move(deps));
  co_return;
}

bool isAudioPlayerBlocRegistered(const ServiceLocator& locator) {
  return locator.isRegistered<AudioPlayerBloc>();
}

}  // namespace corvane
