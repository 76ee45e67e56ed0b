// The home page's remote host, sound mirror and second-device entries, built and attached.
#include "app/audio/i_audio_engine.h"
#include "app/foundation/documents_folder.h"
#include "app/home/corvane_home_page_state.h"
#include "app/mirror/sound_mirror_policy.h"
#include "app/remote/remote_identity_store.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/corvane_storage_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/api/camera.h"
#include "platform/api/network_info.h"
#include "platform/api/preference_store.h"
#include "platform/api/secret_store.h"
#include "platform/api/web_socket.h"

#include "app/main/home_sheets.h"
#include "app/main/product_home.h"

#include <QGuiApplication>

#include "app/remote/views/remote_pairing_screen.h"
#include "app/shell/views/corvane_app.h"

namespace corvane {

namespace {

// Brings the remote host back as it was (a paired remote reconnects by itself); a failure is
// only logged, the show does not depend on it.
Task<void> restoreRemoteHost(RemoteHostController* remote, CorvaneHomePageState* home, AliveToken alive,
                             std::string failure) {
  // A failed restore is kept here and looked at after the try block, so nothing it throws leaves
  // this coroutine. Both callers spawn it and wait for no result.
  std::exception_ptr error;
  try {
    Task<void> restoring = remote->restoreRemoteHost();
    co_await std::move(restoring);
  } catch (...) {
    error = std::current_exception();
  }
  // The controller may be gone by the time the restore ends, so the token is asked before home is
  // touched; a failure that late is dropped unlogged.
  if (error && alive.alive()) home->logE("REMOTE", failure + describeException(error));
}

}  // namespace

// All or nothing: with sockets, secrets or network missing, remote, mirrorHost, mirrorClient and
// soundOutput all stay null, and the functions below test those pointers to do nothing. It must
// run before homeDependencies, which chooses between mirrorHost and the idle mirror by the same
// test.
void buildRemoteParts(ProductHome& home) {
  const PlatformServices& platform = home.services.platform;
  if (!platform.webSockets || !platform.secrets || !platform.network) return;
  Loop& loop = *home.services.loop;
  // The preference store lives for the whole process.
  std::shared_ptr<PreferenceStore> preferences = home.services.sharedPreferences();
  home.remote =
      std::make_unique<RemoteHostController>(loop, platform.webSockets, platform.secrets, platform.network, preferences);
  // The order of construction matters: the mirror host is built over the remote, and the sound
  // output further down over the mirror client.
  home.mirrorHost = std::make_unique<SoundMirrorHost>(loop, *home.remote);
  home.mirrorClient = std::make_unique<SoundMirrorClient>(loop, *home.services.storage, preferences,
                                                          std::filesystem::path(documentsFolder()) / "sound_mirror");
  // Set while building, because the attached hook calls restore() on this client later.
  home.mirrorClient->setRestoreSources(std::make_shared<RemoteIdentityStore>(platform.secrets, preferences),
                                       platform.webSockets);
  // As another show's sound output, this device plays what it receives on its own engine.
  home.soundOutput = std::make_unique<SoundOutputEngine>(*home.mirrorClient, *home.services.audio, *home.services.storage);
}

// Without a remote the entries stay empty in the context. The ones set here hold a plain pointer
// to the product, so they may be called only while it lives.
void fillRemoteEntries(HomeSheetContext& context, ProductHome& product) {
  // The remote host stands for the platform's sockets and secret store.
  if (!product.remote) return;
  ProductHome* home = &product;
  Loop* loop = product.services.loop;
  CorvaneApp* app = product.services.app;
  context.openRemotePairing = [home, loop, app](bool soundOutput) {
    RemotePairingOptions options;
    options.loop = loop;
    options.sockets = home->services.platform.webSockets;
    options.secrets = home->services.platform.secrets;
    options.preferences = home->services.sharedPreferences();
    options.language = AppLocalizations::current()->language();
    options.camera = home->services.platform.camera;
    options.soundOutputMode = soundOutput;
    // Only the sound output mode gets an activation callback, which hands the paired client over
    // to the mirror client; an ordinary pairing leaves it unset.
    if (soundOutput && home->mirrorClient) {
      SoundMirrorClient* client = home->mirrorClient.get();
      options.activateSoundOutput = [client](std::shared_ptr<RemoteClient> remote, std::string name) {
        return client->activate(std::move(remote), std::move(name));
      };
    }
    openRemotePairingScreen(app->navigator(), std::move(options));
  };
  context.isSoundOutput = [home] { return home->mirrorClient && home->mirrorClient->isActive(); };
  context.stopSoundOutput = [home] {
    if (!home->mirrorClient) return;
    Task<void> leaving = home->mirrorClient->deactivate();
    spawn(std::move(leaving));
  };
}

// Runs once the controller exists. What it installs is undone by the detaching hook, which clears
// remoteSubscriptions and installs a null show control.
void attachRemoteHost(ProductHome& product, CorvaneHomePageState& controller) {
  RemoteHostController* remote = product.remote.get();
  if (!remote) return;
  // The panic callback shares ownership of the router, so the router lives at least as long as the
  // show control that can call it.
  std::shared_ptr<HomeInputRouter> router = product.router;
  product.remoteControl = std::make_shared<HomeRemoteShowControl>(controller, [router] { router->panicStop(); });
  remote->installShowControl(product.remoteControl);
  // The event itself is ignored: a change in the playlist or in the audio player sends the
  // snapshot again.
  product.remoteSubscriptions.push_back(
      product.services.playlistBloc->listen([remote](const auto&) { remote->broadcastSnapshot(); }));
  product.remoteSubscriptions.push_back(
      product.services.audioPlayerBloc->listen([remote](const auto&) { remote->broadcastSnapshot(); }));
  CorvaneHomePageState* home = &controller;
  const AliveToken alive = controller.lifetime();
  product.remoteSubscriptions.push_back(remote->listen([home, alive] {
    // The token comes first, since even mounted() is read through the plain controller pointer.
    if (alive.alive() && home->mounted()) home->refresh();
  }));
  // Comes last, so the show control and the subscriptions are in place before a remote can be
  // back.
  spawn(restoreRemoteHost(remote, home, alive, "Falha ao retomar: "));
}

void restoreRemoteHostOnResume(ProductHome& product, QWidget* page) {
  if (!product.remote) return;
  ProductHome* home = &product;
  // With page as the context object, Qt drops the connection when the page is destroyed.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, page, [home](Qt::ApplicationState state) {
    // The controller is read at each event, not captured: detaching sets it to null, and a later
    // activation then does nothing. Going inactive and back to active restores once, on the second
    // change.
    if (state != Qt::ApplicationActive || !home->controller) return;
    spawn(restoreRemoteHost(home->remote.get(), home->controller, home->controller->lifetime(),
                            "Falha ao reconectar: "));
  });
}

void attachSoundMirror(ProductHome& product, CorvaneHomePageState& controller) {
  SoundMirrorHost* mirror = product.mirrorHost.get();
  if (!mirror) return;
  CorvaneHomePageState* home = &controller;
  const AliveToken alive = controller.lifetime();
  mirror->attach();
  SoundMirrorReportingHooks reporting;
  if (SoundOutputEngine* output = product.soundOutput.get()) {
    std::shared_ptr<AudioPlayerBloc> players = product.services.audioPlayerBloc;
    // This assignment replaces the whole set of hooks, so activeCueIds and requestState have to be
    // set after it.
    reporting = output->reportingHooks();
    // The player state is read at each call, so the answer follows the cues active at that moment.
    output->countsAsActive = [players](const std::string& cueId) { return players->state().isActive(cueId); };
    reporting.activeCueIds = [players] { return players->state().activeAudioIds(); };
  }
  reporting.requestState = [mirror] { mirror->requestState(); };
  product.mirrorReporting = std::make_unique<SoundMirrorReporting>(*product.services.loop,
                                                                   &product.services.audio->events(), std::move(reporting));
  mirror->onNotice = [home, alive](const std::string& message) {
    if (alive.alive()) home->showTopSnackbar(message, NoticeFlags{.isError = true});
  };
  mirror->onRemoteEvent = [home, alive](const EngineEvent& event) {
    if (alive.alive()) home->onEngineEvent(event);
  };
  // A muted or vanished controller counts as silence: a master volume of 0.8 gives 0.8 unmuted and
  // 0.0 muted.
  mirror->masterVolume = [home, alive] { return alive.alive() && !home->fields().isMuted ? home->masterVolume() : 0.0; };
  SoundMirrorShow show;
  // Only this callback checks the token. The others below use the controller directly, so alive
  // has to be asked before them.
  show.alive = [alive] { return alive.alive(); };
  show.mounted = [home] { return home->mounted(); };
  // The written return type passes the list by reference; a deduced one would copy it at each
  // call.
  show.cues = [home]() -> const std::vector<SimpleCue>& { return home->cues(); };
  show.dispatchCue = [home](int index) {
    Task<void> running = home->dispatchCueAtIndex(index);
    spawn(std::move(running));
  };
  show.refresh = [home] { home->refresh(); };
  // Kept with the product so that detaching can end the policy by clearing the list.
  product.mirrorSubscriptions.push_back(attachSoundMirrorPolicy(*mirror, std::move(show)));
}

}  // namespace corvane
