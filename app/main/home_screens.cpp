/*
 * Puts the cue editors and the show manager over the home page and turns each screen's closing
 * callback into a task the home controller can await. A one-shot links the two sides: the screen
 * settles it, the waiting coroutine takes the answer. The page is held weakly, and a page that has
 * gone yields an empty answer instead of a screen. The audio editor does more before it opens: it
 * first awaits the playlist folder, then ties its preview to the home controller's delay epoch.
 */
#include "app/editors/audio_cue_editor_controller.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_dialogs.h"
#include "app/library/act_manager_service.h"
#include "app/library/show_manager_service.h"
#include "app/manager/show_manager_types.h"
#include "app/storage/corvane_storage_service.h"
#include "app/vision/bundle_pose_library_adapter.h"
#include "base/one_shot.h"
#include "platform/api/audio_player.h"
#include "platform/api/url_launcher.h"

#include "app/main/home_screens.h"

#include <QPointer>
#include <QWidget>

#include "app/editors/views/audio_cue_editor_dialog.h"
#include "app/editors/views/playback_command_editor_dialog.h"
#include "app/editors/views/simple_cue_editor_dialogs.h"
#include "app/manager/views/open_show_manager.h"
#include "app/manager/views/show_manager_screen.h"

namespace corvane {

namespace {

using Edited = std::optional<SimpleCue>;

// Opens a dialog through `open` and completes with what it closed with.
Task<Edited> edited(Loop* loop, std::function<void(std::function<void(Edited)>)> open) {
  // Shared by this coroutine and the callback given to the dialog, so it lives until both have let
  // go.
  auto closed = std::make_shared<OneShot<Edited>>(*loop);
  // The callback may run before open() returns, as when the page has gone and the opener answers
  // none at once; the answer then already waits in the one-shot when take() is called.
  open([closed](Edited cue) { closed->settle(std::move(cue)); });
  Task<Edited> waiting = closed->take();
  Edited cue = co_await std::move(waiting);
  co_return cue;
}

// The hooks below are plain lambdas that return a task, not coroutines, so their early exit needs
// a ready-made task that yields none.
Task<Edited> nothing() { co_return std::nullopt; }

}  // namespace

// Both parameters are taken by value: the coroutine suspends while the folder is found and while
// the dialog is up, and its frame must own them by then. context.home must be set, since its
// lifetime token is read without a check.
Task<Edited> openAudioCueEditor(HomeScreenContext context, AudioEditorRequest request) {
  QPointer<QWidget> page(context.page);
  std::string folder;
  if (request.currentPlaylistDir) {
    Task<std::string> finding = request.currentPlaylistDir();
    folder = co_await std::move(finding);
  }
  // Checked after the wait, because the page can be destroyed while the folder is being found.
  if (!page) co_return std::nullopt;
  AudioCueEditorServices services;
  services.loop = context.loop;
  std::shared_ptr<AudioPlaybackPlugin> audio = context.audio;
  // The factory holds a share of the plugin, so the mixer stays available for as long as the
  // editor can ask for a player.
  if (audio) services.makePlayer = [audio] { return audio->createPlayer(); };
  // A STOP or a panic of the show also silences the preview, which is not one of the
  // engine's players.
  CorvaneHomePageState* home = context.home;
  const AliveToken alive = home->lifetime();
  services.onPanic = [home, alive](std::function<void()> stopPreview) -> Subscription {
    if (!alive.alive()) return {};
    // Holds the last epoch seen, shared so the listener can update it between calls. With 4
    // stored, a notification that still reads 4 is ignored; one that reads 5 stores 5 and stops
    // the preview, and later ones at 5 do nothing.
    auto epoch = std::make_shared<std::int64_t>(home->delayEpoch());
    return home->listen([home, alive, epoch, stopPreview] {
      if (!alive.alive() || home->delayEpoch() == *epoch) return;
      *epoch = home->delayEpoch();
      stopPreview();
    });
  };
  SimpleCue cue = request.cue;
  std::function<void(const std::string&, bool)> notice = request.notice;
  const double showVolume = request.showVolume;
  const double speechVolume = request.speechVolume;
  Task<Edited> editing = edited(context.loop, [page, services, cue, folder, notice, showVolume,
                                               speechVolume](std::function<void(Edited)> done) {
    // Answering none still settles the one-shot; a bare return would leave the co_await below
    // waiting for good.
    if (!page) return done(std::nullopt);
    AudioCueEditorDialog::show(
        page, services, cue, [folder] { return folder; },
        [notice](const std::string& message, bool isError) {
          // The request may carry no notice function, and calling an empty std::function throws.
          if (notice) notice(message, isError);
        },
        showVolume, speechVolume, std::move(done));
  });
  Edited result = co_await std::move(editing);
  co_return result;
}

// Sets five hooks and leaves the rest of `hooks` as it was. The loop and the three stores are
// captured as raw pointers, so they must outlive the hooks; the page is weak and the URL launcher
// shared.
void addEditorAndManagerHooks(HomeScreenHooks& hooks, const HomeScreenContext& context) {
  QPointer<QWidget> page(context.page);
  Loop* loop = context.loop;
  hooks.audioCueEditor = [context](AudioEditorRequest request) { return openAudioCueEditor(context, std::move(request)); };
  hooks.playbackCommandEditor = [loop, page](PlaybackEditorRequest request) -> Task<Edited> {
    if (!page) return nothing();
    return edited(loop, [page, request](std::function<void(Edited)> done) {
      if (!page) return done(std::nullopt);
      PlaybackCommandEditorDialog::show(page, request.cues, request.titlesById, request.cue, std::move(done));
    });
  };
  hooks.volumeCueEditor = [loop, page](std::vector<SimpleCue> targets, SimpleCue cue) -> Task<Edited> {
    if (!page) return nothing();
    return edited(loop, [page, targets, cue](std::function<void(Edited)> done) {
      if (!page) return done(std::nullopt);
      VolumeCueEditorDialog::show(page, targets, cue, std::move(done));
    });
  };
  hooks.waitCueEditor = [loop, page](SimpleCue cue, std::function<std::string(std::int64_t)> formatMs) -> Task<Edited> {
    if (!page) return nothing();
    return edited(loop, [page, cue, formatMs](std::function<void(Edited)> done) {
      if (!page) return done(std::nullopt);
      WaitCueEditorDialog::show(page, cue, formatMs, std::move(done));
    });
  };

  std::shared_ptr<UrlLauncher> urls = context.urls;
  CorvaneStorageService* storage = context.storage;
  ShowManagerService* shows = context.shows;
  ActManagerService* acts = context.acts;
  hooks.showManager = [loop, page, urls, storage, shows, acts](ShowManagerRequest request) -> Task<std::optional<ShowManagerAnswer>> {
    auto closed = std::make_shared<OneShot<std::optional<ShowManagerAnswer>>>(*loop);
    if (!page) {
      closed->settle(std::nullopt);
    } else {
      ShowManagerScreenDeps deps;
      deps.loop = loop;
      deps.storage = storage;
      deps.shows = shows;
      deps.acts = acts;
      deps.urls = urls;
      deps.bundleVision = [] { return BundleVision{processBundlePoseLibrary()}; };
      deps.onRunPreflight = request.runPreflight;
      ShowManagerScreenConfig config;
      config.playlists = request.playlists;
      config.currentPlaylistId = request.currentPlaylistId;
      config.playlistsDir = request.playlistsFolder;
      ShowManagerScreen* screen =
          openShowManager(page, std::move(deps), std::move(config), [closed](ShowManagerResult result) {
            // One of two ways to settle: a result here, or the screen's destruction below, which
            // is why the one-shot is shared between both callbacks.
            closed->settle(ShowManagerAnswer{std::move(result.playlists), std::move(result.activePlaylistId)});
          });
      // A page that goes with its window answers nothing rather than leaving the caller waiting.
      if (screen) QObject::connect(screen, &QObject::destroyed, [closed] { closed->settle(std::nullopt); });
    }
    // Reached on both branches, so a missing page answers through the same one-shot, settled
    // before it is taken.
    return closed->take();
  };
}

}  // namespace corvane
