#pragma once

#include <functional>

class QWidget;

namespace corvane {

class CorvaneApp;
class CorvaneHomePageState;
class HomeInputRouter;
class Loop;
class RemoteHostController;

// What the settings sheet reaches from the home screen.
struct HomeSheetContext {
  Loop* loop = nullptr;
  CorvaneApp* app = nullptr;
  QWidget* page = nullptr;
  CorvaneHomePageState* home = nullptr;
  HomeInputRouter* router = nullptr;
  // Null: no remote host on this platform (the mirroring row is hidden).
  RemoteHostController* remote = nullptr;
  // The coach-mark tour again; empty: the row is hidden.
  std::function<void()> replayTutorial;
};

// Opens the settings sheet over the home page: each change applies at once, a discard puts
// back what the sheet opened with, a save writes the home settings; its rows open the MIDI
// sheet, the physical buttons page, the FAQ and the remote host's pairing screen.
void openHomeSettings(const HomeSheetContext& context);

struct HomeScreenHooks;
// The screens the home controller opens (the pre-show check, the FAQ, the settings sheet)
// and its onboarding record and show loads, over the page of `context`.
HomeScreenHooks homeScreenHooks(const HomeSheetContext& context);

}  // namespace corvane
