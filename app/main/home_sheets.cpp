/*
 * Opens the settings sheet, the remote-control menu and the pre-show check over the home page, and
 * wires their callbacks to the home controller, the input router and the process-wide services.
 * The callbacks run long after the opening call has returned, so they hold copies of what they
 * need, keep the page weakly and check the controller's lifetime token before reaching into it
 * from a sheet. The settings sheet leads on to the remote menu when the remote parts exist.
 * homeScreenHooks packs the entry points into the hooks the controller calls.
 */
#include "app/audio/i_audio_engine.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_dialogs.h"
#include "app/home/home_input_router.h"
#include "app/storage/onboarding_service.h"
#include "base/one_shot.h"
#include "app/remote/remote_host_controller.h"
#include "app/settings/settings_sheet_model.h"
#include "app/shell/usage_analytics_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/api/preference_store.h"

#include "app/main/home_sheets.h"

#include <QPointer>
#include <QWidget>

#include "app/remote/views/host_pairing_screen.h"
#include "app/settings/views/faq_screen.h"
#include "app/settings/views/help_screens_view.h"
#include "app/settings/views/midi_config_sheet.h"
#include "app/settings/views/physical_buttons_config_sheet.h"
#include "app/settings/views/preflight_sheet_view.h"
#include "app/settings/views/settings_sheet_view.h"
#include "app/settings/views/settings_view_kit.h"
#include "app/shell/views/corvane_app.h"

namespace corvane {

namespace {

// The sheet's refresh throws where the controller's answers none: the sheet reports it.
Task<PreflightReport> refreshedReport(std::function<Task<std::optional<PreflightReport>>()> refresh) {
  Task<std::optional<PreflightReport>> building = refresh();
  std::optional<PreflightReport> report = co_await std::move(building);
  if (!report) throw std::runtime_error("the pre-show check could not be built");
  co_return std::move(*report);
}

// Completes when the sheet closes, or at once without showing anything if the page has already
// gone.
Task<void> showPreflight(Loop* loop, QPointer<QWidget> page, CorvaneHomePageState* home, PreflightReport report,
                         std::function<Task<std::optional<PreflightReport>>()> refresh) {
  if (!page) co_return;
  auto closed = std::make_shared<OneShot<bool>>(*loop);
  PreShowCheckDeps deps;
  deps.report = std::move(report);
  // Each refresh starts a new coroutine with its own copy of the function, so the sheet can ask
  // repeatedly and a refresh under way doesn't depend on this lambda.
  deps.onRefresh = [refresh] { return refreshedReport(refresh); };
  // The sheet says what the home screen's banner says about the sound output.
  const AliveToken alive = home ? home->lifetime() : AliveToken();
  // Asked afresh on each call rather than stored when the sheet opens, so the answer follows the
  // audio engine; with the controller gone it reports no problem.
  deps.outputProblem = [home, alive]() -> std::optional<AudioOutputEvent> {
    if (!home || !alive.alive()) return std::nullopt;
    return home->audio().outputProblem();
  };
  deps.onOutputEvent = [home, alive](std::function<void(const AudioOutputEvent&)> fn) {
    if (!home || !alive.alive()) return Subscription();
    return home->audio().onOutputEvent(std::move(fn));
  };
  // The flag the sheet closes with is dropped: the caller waits only for the closing itself, so
  // the one-shot is settled with true either way.
  openPreShowCheckSheet(page, std::move(deps), [closed](bool) { closed->settle(true); });
  Task<bool> waiting = closed->wait();
  co_await std::move(waiting);
}

}  // namespace

void openHomeSettings(const HomeSheetContext& context) {
  CorvaneHomePageState* home = context.home;
  HomeInputRouter* router = context.router;
  QPointer<QWidget> page(context.page);
  // These five are used without further checks below. The remote host, the app and the loop are
  // optional and are tested where their row is wired.
  if (!home || !router || !page || !context.preferences || !context.analytics) return;
  const AliveToken alive = home->lifetime();
  // Taken before the sheet can change anything: it fills the sheet's starting values and is what a
  // revert puts back.
  const HomeSheetSettings opened = home->sheetSettings();
  const InputLog log = [home, alive](std::string_view tag, std::string_view message) {
    if (alive.alive()) home->logI(tag, message);
  };
  auto refresh = [home, alive] {
    if (alive.alive()) home->refresh();
  };

  SettingsSheetDeps deps;
  deps.values = opened.settings;
  deps.prefs = context.preferences;
  // A preference that was never written reads as false, so analytics shows as off until the user
  // turns it on.
  deps.analyticsEnabled = context.preferences->getBool(UsageAnalyticsService::kEnabledKey).value_or(false);
  deps.onValueChanged = [home, alive](SettingField, const HomeSettings& current) {
    if (!alive.alive()) return;
    // Starts from the controller's present state, not from `opened`: only the `settings` part is
    // replaced, so whatever else the structure holds keeps its current value when one field
    // changes.
    HomeSheetSettings next = home->sheetSettings();
    next.settings = current;
    home->applySheetChange(next);
  };
  UsageAnalyticsService* analytics = context.analytics;
  deps.onAnalyticsChanged = [analytics](bool on) {
    Task<void> setting = analytics->setConsent(on);
    // Runs detached: the switch returns at once and the sheet does not wait for the consent to be
    // stored.
    spawn(std::move(setting));
  };
  deps.onSave = [home, alive]() -> Task<bool> {
    // With the controller gone the save answers false. The inner lambda captures nothing, so its
    // coroutine can outlive the temporary it was called on.
    if (!alive.alive()) return [] () -> Task<bool> { co_return false; }();
    return home->saveFromSheet();
  };
  deps.onRevert = [home, alive, opened] {
    if (alive.alive()) home->discardSheetChanges(opened);
  };
  deps.onOpenPhysicalButtons = [page, home, alive, router, log, refresh] {
    if (!page || !alive.alive()) return;
    ButtonsPageDeps buttons;
    buttons.manager = &router->buttons();
    buttons.cues = home->cues();
    buttons.log = log;
    buttons.changed = refresh;
    buttons.notice = [home, alive](const NoticeText& message, bool isError) {
      if (alive.alive()) home->showNotice(message, NoticeFlags{.isError = isError});
    };
    openPhysicalButtonsPage(page, std::move(buttons), {});
  };
  // Without a MIDI service the callback stays empty. The service is looked up again when the row
  // is tapped.
  if (router->midiService()) {
    deps.onOpenMidi = [page, alive, router, log, refresh] {
      if (!page || !alive.alive()) return;
      openMidiSheet(page, MidiSheetDeps{&router->midi(), router->midiService(), log, refresh}, {});
    };
  }
  deps.onOpenFaq = [page] {
    if (page) openFaqScreen(page, {}, {});
  };
  // The same conditions openRemoteControlMenu tests on entry, so the row is never wired to a menu
  // that would refuse to open. The context is copied because the caller's reference may be gone by
  // the time of the tap.
  if (context.remote && context.app && context.loop) {
    deps.onOpenMirroring = [context] { openRemoteControlMenu(context); };
  }
  deps.onReplayTutorial = context.replayTutorial;
  SettingsSheetViewOptions options;
  options.locale = context.locale;
  openSettingsSheet(page, std::move(deps), {}, std::move(options));
}

// Builds the entries from what the context offers, then acts on the chosen entry's id. The ids are
// plain strings, so each one added here needs a matching branch in the callback at the end;
// headings carry an empty id, which matches none.
void openRemoteControlMenu(const HomeSheetContext& context) {
  if (!context.page || !context.remote || !context.app || !context.loop) return;
  const auto texts = AppLocalizations::current();
  constexpr std::uint32_t kAccent = 0xFFFF6B35;
  const auto q = [](const std::string& text) { return QString::fromStdString(text); };
  std::vector<ChoiceEntry> entries;
  entries.push_back({ChoiceEntry::heading, "", QStringLiteral("CONTROLE DO SHOW"), {}, 0xFF9E9E9E, {}});
  entries.push_back({ChoiceEntry::option, "play", q(texts->playShow()), "cast", kAccent, q(texts->thisDevicePlaysAudio())});
  if (context.openRemotePairing) {
    entries.push_back({ChoiceEntry::option, "mirror", q(texts->mirrorAndControlHome()), "qr_code_scanner", kAccent,
                       q(texts->thisDeviceScansCode())});
  }
  entries.push_back({ChoiceEntry::heading, "", QStringLiteral("SOM EM OUTRO APARELHO"), {}, 0xFF9E9E9E, {}});
  entries.push_back({ChoiceEntry::option, "send", QString::fromUtf8("Enviar o som deste show"), "speaker_group", kAccent,
                     QString::fromUtf8("Você dá GO aqui; os áudios escolhidos tocam no outro celular. Mostre o QR e "
                                       "escolha \"Receber som\" nele.")});
  // Read once as the menu is built; a missing function counts as not being a sound output.
  const bool soundOutput = context.isSoundOutput && context.isSoundOutput();
  // At most one of the two entries appears. A device already receiving is offered the way out, any
  // other the way in. If it is receiving but stopSoundOutput is empty, the test fails and
  // "receive" is offered, provided pairing exists.
  if (soundOutput && context.stopSoundOutput) {
    entries.push_back({ChoiceEntry::option, "stopReceiving", QString::fromUtf8("Parar de receber som"), "speaker_off",
                       kAccent, QString::fromUtf8("Este celular é a saída de som. Toque para parar de receber.")});
  } else if (context.openRemotePairing) {
    entries.push_back({ChoiceEntry::option, "receive", QString::fromUtf8("Receber som de outro aparelho"), "speaker",
                       kAccent,
                       QString::fromUtf8("Este celular toca os áudios enviados pelo outro. Ligue-o à caixa de som e leia "
                                         "o QR de \"Enviar o som\".")});
  }
  // The callback runs after this function has returned, so it works on its own copy of the
  // context.
  HomeSheetContext c = context;
  openChoiceDialog(context.page, QStringLiteral("remoteControlMenu"), q(texts->mirroring()), QString(), entries,
                   [c](const std::optional<std::string>& chosen) {
                     if (!chosen) return;
                     // Both entries lead to the same host pairing screen; they differ only in the
                     // wording of the menu. The language is read at the moment of choice.
                     if (*chosen == "play" || *chosen == "send") {
                       openHostPairingScreen(c.app->navigator(), *c.loop, *c.remote,
                                             AppLocalizations::current()->language());
                     } else if (*chosen == "mirror" && c.openRemotePairing) {
                       // The flag picks the role on the shared pairing screen: false for a remote
                       // control, true below for the sound output.
                       c.openRemotePairing(false);
                     } else if (*chosen == "receive" && c.openRemotePairing) {
                       c.openRemotePairing(true);
                     } else if (*chosen == "stopReceiving" && c.stopSoundOutput) {
                       c.stopSoundOutput();
                     }
                   });
}

// Fills only the hooks listed here; the editors and the show manager are added by
// addEditorAndManagerHooks.
HomeScreenHooks homeScreenHooks(const HomeSheetContext& context) {
  HomeScreenHooks hooks;
  QPointer<QWidget> page(context.page);
  Loop* loop = context.loop;
  CorvaneHomePageState* home = context.home;
  hooks.preflightSheet = [loop, page, home](PreflightReport report,
                                            std::function<Task<std::optional<PreflightReport>>()> refresh) {
    return showPreflight(loop, page, home, std::move(report), std::move(refresh));
  };
  hooks.faq = [page] {
    if (page) openFaqScreen(page, {}, {});
  };
  hooks.settingsPanel = [context] { openHomeSettings(context); };
  OnboardingService* onboarding = context.onboarding;
  // The onboarding record is used unchecked when the hook runs, so it must be set in the context
  // and outlive the hooks.
  hooks.markCoachMarksSeen = [onboarding] { return onboarding->markCoachMarksSeen(); };
  hooks.resetOnboarding = [onboarding] { return onboarding->reset(); };
  hooks.visionLiveRunning = [home] { return home->isVisionLiveActive(); };
  return hooks;
}

}  // namespace corvane
