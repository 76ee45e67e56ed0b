#pragma once

#include <memory>
#include <optional>

#include "base/task.h"

class QWidget;

namespace corvane {

class ActManagerService;
class AudioPlaybackPlugin;
class CorvaneStorageService;
class ShowManagerService;
class CorvaneHomePageState;
class Loop;
class UrlLauncher;
class SimpleCue;
struct AudioEditorRequest;
struct HomeScreenHooks;

// What the editors and the show manager open over.
struct HomeScreenContext {
  Loop* loop = nullptr;
  QWidget* page = nullptr;
  CorvaneHomePageState* home = nullptr;
  // The mixer's voices for the audio editor's preview; null: no preview.
  std::shared_ptr<AudioPlaybackPlugin> audio;
  // Opens the folder of a saved export; null: the notice offers no button.
  std::shared_ptr<UrlLauncher> urls;
  // The show manager's stores; process-wide.
  CorvaneStorageService* storage = nullptr;
  ShowManagerService* shows = nullptr;
  ActManagerService* acts = nullptr;
};

// The audio cue editor over the page, with the mixer's preview voice; completes with the
// edited cue, or none, once the dialog has closed and cleaned up.
Task<std::optional<SimpleCue>> openAudioCueEditor(HomeScreenContext context, AudioEditorRequest request);

// The four cue editors and the show manager, each completing when its screen closes.
void addEditorAndManagerHooks(HomeScreenHooks& hooks, const HomeScreenContext& context);

}  // namespace corvane
