#pragma once

#include <functional>
#include <memory>

#include "base/task.h"

namespace corvane {

class AudioPlaybackPlugin;
class CorvaneStorageService;
class Loop;
class ServiceLocator;
class ShowManagerService;

struct RegistrationDeps {
  // The loop the audio engine and the state holders run on; null: mainLoop().
  Loop* loop = nullptr;
  // The platform's audio plug-in, asked for when the engine is first built; null or empty:
  // the engine runs without a platform (every sound fails to load).
  std::function<std::shared_ptr<AudioPlaybackPlugin>()> audioPlugin;
  // The storage service the playlist repository is built over and the show library the show
  // repository is built over, each asked for when its repository is first built. Required.
  std::function<CorvaneStorageService&()> storage;
  std::function<ShowManagerService&()> showLibrary;
};

// The nine registrations of start-up, in their fixed order: the audio engine and the four
// repositories as lazy singletons, the state holders as factories. Builds nothing itself.
// Registering into a locator that already holds one of the types throws ServiceLocatorError
// at that type, leaving the earlier ones registered. Deps without the storage service or the
// show library throw std::invalid_argument before anything is registered.
void registerDependencies(ServiceLocator& locator, RegistrationDeps deps);
// The same as a start-up step.
Task<void> registerDependenciesStep(ServiceLocator& locator, RegistrationDeps deps);
bool isAudioPlayerBlocRegistered(const ServiceLocator& locator);

}  // namespace corvane
