#pragma once

// The home page's parts as the composition root wires them; internal to app/main. The logic
// headers come before any Qt header: Qt's keyword macros (`slots`) would break the runtime's
// templates they pull in.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/ostrand_client.h"
#include "app/home/home_input_router.h"
#include "app/home/home_remote_control.h"
#include "app/home/idle_devices.h"
#include "app/main/app_services.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_host.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/mirror/sound_output_engine.h"
#include "app/remote/remote_host_controller.h"
#include "app/storage/home_preferences_service.h"
#include "app/vision/vision_live_controller.h"
#include "base/state_holder.h"

#include <QPointer>

#include "app/home/views/home_dialogs_qt.h"

class QWidget;

namespace corvane {

class CorvaneHomePageState;
struct HomeSheetContext;

// What the product's controller is built over and what is built around it, kept for as long
// as the page lives. The members go in reverse order: what talks through another is declared
// after it.
struct ProductHome {
  HomeServices services;
  std::unique_ptr<HomePreferencesService> prefs;
  IdleOstrandClient ostrand;
  // The controller's client over the platform's Bluetooth LE central; null without one.
  std::unique_ptr<OstrandClient> ostrandClient;
  int ostrandListener = -1;
  IdleSoundMirror mirror;
  IdleLampService lamp;
  // Built before the controller (it is the controller's learn mode) and disposed before it.
  std::shared_ptr<HomeInputRouter> router;
  CorvaneHomePageState* controller = nullptr;
  // The show computer's side of remote control; null where the platform has no sockets.
  std::unique_ptr<RemoteHostController> remote;
  // Declared after the remote host it talks through, so it goes first.
  std::unique_ptr<SoundMirrorHost> mirrorHost;
  std::vector<Subscription> mirrorSubscriptions;
  // This device as the sound output of another show, and what the pairing screen needs.
  std::unique_ptr<SoundMirrorClient> mirrorClient;
  std::unique_ptr<SoundOutputEngine> soundOutput;
  // The mirror's 250-ms work and engine-event reports, while the home screen is attached.
  std::unique_ptr<SoundMirrorReporting> mirrorReporting;
  std::shared_ptr<HomeRemoteShowControl> remoteControl;
  std::vector<Subscription> remoteSubscriptions;
  std::shared_ptr<VisionLiveController> vision;
  QPointer<QWidget> page;
  std::unique_ptr<QtHomeDialogs> dialogs;
};

// --- the remote host, the sound mirror and the second device (product_home_remote.cpp) ---

// The remote host, the sound mirror's host and client and the sound output engine, where the
// platform has sockets, a secret store and network information.
void buildRemoteParts(ProductHome& home);
// The second device's side of the remote menu: its pairing screen (as a remote control or as
// the sound output) and the sound output's way out.
void fillRemoteEntries(HomeSheetContext& context, ProductHome& product);
// The remote host's show control and snapshots over the controller; brings the host back.
void attachRemoteHost(ProductHome& product, CorvaneHomePageState& controller);
// The sound mirror's hooks on the home screen: its notices, its companion's engine events,
// the mute, the mirror's policy over the show, and the periodic work and reports.
void attachSoundMirror(ProductHome& product, CorvaneHomePageState& controller);
// Back in the foreground: the remote host is brought back if the system stopped it.
void restoreRemoteHostOnResume(ProductHome& product, QWidget* page);

// --- vision (product_home_vision.cpp) ---

// The vision setup sheet over the home page, on the process-wide vision services.
void openProductVisionSheet(std::weak_ptr<ProductHome> owner, Loop& loop);

// --- the screens (product_home_screens.cpp) ---

// What the settings sheet and the remote menu reach from the home screen.
HomeSheetContext sheetContext(ProductHome& product, CorvaneHomePageState& controller);
// The home controller's dialogs over its page, and the screens it opens.
void attachScreens(ProductHome& product, CorvaneHomePageState& controller);

}  // namespace corvane
