#pragma once

#include <functional>

class QWidget;

namespace corvane {

class CorvaneApp;
class CorvaneHomePageState;
class HomeInputRouter;
class LocaleService;
class Loop;
class OnboardingService;
class PreferenceStore;
class RemoteHostController;
class UsageAnalyticsService;

// What the settings sheet reaches from the home screen.
struct HomeSheetContext {
  Loop* loop = nullptr;
  CorvaneApp* app = nullptr;
  QWidget* page = nullptr;
  CorvaneHomePageState* home = nullptr;
  HomeInputRouter* router = nullptr;
  // Process-wide: the preferences the analytics consent is read from, the consent itself and
  // the onboarding record.
  PreferenceStore* preferences = nullptr;
  UsageAnalyticsService* analytics = nullptr;
  OnboardingService* onboarding = nullptr;
  // The interface language the sheet's picker sets.
  LocaleService* locale = nullptr;
  // Null: no remote host on this platform (the mirroring row is hidden).
  RemoteHostController* remote = nullptr;
  // The coach-mark tour again; empty: the row is hidden.
  std::function<void()> replayTutorial;
  // The second device's pairing screen: as a remote control, or as the show's sound output;
  // empty: the entries are not offered.
  std::function<void(bool soundOutput)> openRemotePairing;
  // Whether this device is the sound output of another, and its way out of that role.
  std::function<bool()> isSoundOutput;
  std::function<void()> stopSoundOutput;
};

// Opens the settings sheet over the home page: each change applies at once, a discard puts
// back what the sheet opened with, a save writes the home settings; its rows open the MIDI
// sheet, the physical buttons page, the FAQ and the remote host's pairing screen.
void openHomeSettings(const HomeSheetContext& context);

// The remote-control menu: play the show here (the host's pairing code), mirror and control
// another show, send this show's sound to another device, or receive another's.
void openRemoteControlMenu(const HomeSheetContext& context);

struct HomeScreenHooks;
// The screens the home controller opens (the pre-show check, the FAQ, the settings sheet)
// and its onboarding record and show loads, over the page of `context`.
HomeScreenHooks homeScreenHooks(const HomeSheetContext& context);

}  // namespace corvane
