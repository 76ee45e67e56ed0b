#pragma once

#include <memory>

class QWidget;

namespace corvane {

class AudioPlaybackPlugin;
class CorvaneHomePageState;
class Loop;
class UrlLauncher;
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
};

// The four cue editors and the show manager, each completing when its screen closes.
void addEditorAndManagerHooks(HomeScreenHooks& hooks, const HomeScreenContext& context);

}  // namespace corvane
