// The sheet's sections, in the order they are shown.
#include "app/settings/views/settings_sheet_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/settings/settings_labels.h"
#include "app/settings/views/settings_sheet_style.h"
#include "app/shell/locale_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

using namespace settings_sheet;

// Fills the audio, connectivity, modules and system cards. Each method hands buildSection a
// callback that adds the rows, and since it runs before buildSection returns, it can use the texts
// and dependencies by reference. Sliders and switches are tied to a SettingField, while link rows
// run a handler from the model's dependencies or one defined here. On the way the methods keep
// pointers to some widgets in members: the proximity tuning block, the module link, the analytics
// indicator and the language name.
QWidget* SettingsSheetView::audioSection(QWidget* parent, const AppLocalizations& t) {
  return buildSection(
      parent, "audio", qs(t.audioFeedback()), "graphic_eq", kAccent,
      [&](QVBoxLayout* rows) {
        // The section's body widget, on which buildSection installed this layout; it becomes the
        // parent of the rows.
        QWidget* box = rows->parentWidget();
        rows->addWidget(subheading(box, "volume_up", qs(t.volumes())));
        // Volumes run from 0 to 1 with no fixed divisions, so sliderRow uses its 1000 steps:
        // position 250 stores 0.25. The percent flag is set for the two volume sliders alone.
        rows->addWidget(sliderRow(box, SettingField::volShow, qs(t.showVolume()), qs(t.maximumVolumeForHighlight()),
                                  "campaign", kAccent, 0, 1, 0, true, "", false, false, "volShow"));
        rows->addWidget(divider(box));
        rows->addWidget(sliderRow(box, SettingField::volSpeech, qs(t.speechVolume()), qs(t.reducedVolumeForNarration()),
                                  "record_voice_over", kAccent, 0, 1, 0, true, "", false, false, "volSpeech"));
        rows->addWidget(subheading(box, "security", qs(t.feedbackSafety())));
        rows->addWidget(switchRow(box, SettingField::flashOnGo, qs(t.flashOnGo()), qs(t.screenFlashesWhenTriggered()),
                                  qs(t.instantVisualConfirmationUseful()), "flash_on", kAmber, "flashOnGo"));
        rows->addWidget(divider(box));
        rows->addWidget(switchRow(box, SettingField::scrollHaptic, qs(t.scrollVibration()),
                                  qs(t.hapticFeedbackWhenScrolling()), qs(t.gentleVibrationWhenScrolling()), "vibration",
                                  kAmber, "scrollHaptic"));
        rows->addWidget(divider(box));
        // Twenty divisions over 0 to 10 give steps of half a second, so position 7 stores 3.5.
        rows->addWidget(sliderRow(box, SettingField::globalStopFade, "Fade de saída do STOP",
                                  "Define por quanto tempo o áudio diminui ao usar o STOP global. Em 0 s, o corte é "
                                  "imediato.",
                                  "trending_down", 0xFFFF5252, 0, 10, 20, false, "s", false, false, "globalStopFade"));
        rows->addWidget(divider(box));
        // Forty divisions over 0 to 2 give steps of 0.05 seconds, so position 10 stores 0.5. This
        // is the one slider here that passes a subtitle under its title.
        rows->addWidget(sliderRow(box, SettingField::minGoInterval, qs(t.minimumInterval()),
                                  qs(t.timeBetweenGoCommand()), "timer", kGreen, 0, 2, 40, false, "s", false, false,
                                  "minGoInterval", qs(t.minimumTimeBetweenGo())));
      },
      [this] { _model->resetAudio(); }, qs(t.restoreVolumesFlashAnd()));
}

// Which rows appear depends on the device and on the handlers supplied: the Bluetooth and
// proximity groups need their hardware flag, the Vision and MIDI links a handler.
QWidget* SettingsSheetView::connectivitySection(QWidget* parent, const AppLocalizations& t) {
  const SettingsSheetDeps& d = _model->deps();
  return buildSection(
      parent, "connectivity", qs(t.connectivityHardware()), "settings_input_antenna", kPurple,
      [&](QVBoxLayout* rows) {
        QWidget* box = rows->parentWidget();
        if (d.btWarmupSupported) {
          rows->addWidget(subheading(box, "speaker", qs(t.audioOutput())));
          rows->addWidget(switchRow(box, SettingField::btWarmup, qs(t.keepBluetoothSpeakerActive()),
                                    qs(t.avoidsDelayOnFirst()), qs(t.bluetoothSpeakersAndHeadphones()), "bluetooth_audio",
                                    kPurple, "btWarmup"));
        }
        if (d.hasProximitySensor) {
          // The line separates this group from the Bluetooth one, so it is drawn only if that
          // group was added above it.
          if (d.btWarmupSupported) rows->addWidget(divider(box));
          rows->addWidget(subheading(box, "sensors", qs(t.proximitySensor())));
          rows->addWidget(switchRow(box, SettingField::proximityEnabled, "Hands-Free", qs(t.proximityControl()),
                                    qs(t.usesPhonesProximitySensor()), "back_hand", kPurple, "proximityEnabled"));
          // The divider and the three sliders share a container of their own, so that they can be
          // treated as one block apart from the switch above. Its margins are zero to keep them in
          // line with the other rows.
          auto* tuning = new QWidget(box);
          auto* tuningRows = new QVBoxLayout(tuning);
          tuningRows->setContentsMargins(0, 0, 0, 0);
          tuningRows->addWidget(divider(tuning));
          // Nine divisions over 1 to 10 give whole numbers: position 4 stores 5. This is the one
          // slider that sets the sensitivity flag, which sliderRow passes on in its _sliders
          // entry.
          tuningRows->addWidget(sliderRow(tuning, SettingField::proximityNearThreshold, qs(t.sensorSensitivity()),
                                          qs(t.adjustsThresholdWhenDevice()), "tune", kPurple, 1, 10, 9, false, "", true,
                                          true, "proximityNearThreshold"));
          // Ten divisions over 0.2 to 0.7 give steps of 0.05 seconds, so the middle position 5
          // stores 0.45.
          tuningRows->addWidget(sliderRow(tuning, SettingField::proximityMaxSwipe, qs(t.goGestureSpeed()),
                                          qs(t.maximumTimeForQuick()), "speed", kPurple, 0.2, 0.7, 10, false, "s",
                                          true, false, "proximityMaxSwipe"));
          // Eleven divisions over 0.4 to 1.5 give steps of 0.1 seconds; a changed range needs a
          // matching count to keep round steps.
          tuningRows->addWidget(sliderRow(tuning, SettingField::proximityHold, qs(t.timeToStop()),
                                          qs(t.howLongToHold()), "pan_tool", kPurple, 0.4, 1.5, 11, false, "s", true,
                                          false, "proximityHold"));
          rows->addWidget(tuning);
          // Added only when the device has the sensor, so the list can be empty and code that uses
          // it must allow for that.
          _proximityTuning.push_back(tuning);
        }
        rows->addWidget(divider(box));
        rows->addWidget(subheading(box, "gamepad", qs(t.physicalControls())));
        rows->addWidget(linkRow(box, "Controles do show", "Configure botões de controles, pedais ou teclados",
                                "Grave os botões no Corvane. Se um controle funciona no aparelho, mas não é "
                                "reconhecido aqui, esta versão ainda não recebe um evento compatível desse botão.",
                                "settings_remote", kPurple, "physicalButtons", d.onOpenPhysicalButtons));
        // Without a handler the row is left out altogether, as is the MIDI row below, whereas the
        // button and mirroring rows are always added.
        if (d.onOpenVisionSetup)
          rows->addWidget(linkRow(box, "Corvane Vision", "Configurar gestos e calibração",
                                  "Abra as configurações do Corvane Vision para gravar os gestos de GO, STOP e VOLTAR, "
                                  "calibrar o esqueleto e ajustar reconhecimento.",
                                  "visibility", kPurple, "visionSetup", d.onOpenVisionSetup));
        if (d.onOpenMidi)
          rows->addWidget(linkRow(box, qs(t.configureMidi()), qs(t.mapMidiControllerTo()),
                                  qs(t.connectMidiControllerVia()), "piano", kPurple, "midi", d.onOpenMidi));
        rows->addWidget(linkRow(box, qs(t.mirroring()), qs(t.useAnotherPhoneAs()), qs(t.allowsUsingAnotherDevice()),
                                "cast", kPurple, "mirroring", d.onOpenMirroring));
      },
      [this] { _model->resetConnectivity(); }, qs(t.restoreControlsAndSensors()));
}

// The empty reset action makes buildSection leave out the restore button, so the empty message is
// never shown. The system section does the same.
QWidget* SettingsSheetView::modulesSection(QWidget* parent, const AppLocalizations& t) {
  const SettingsSheetDeps& d = _model->deps();
  return buildSection(
      parent, "modules", qs(t.corvaneModules()), "memory", kOrange,
      [&](QVBoxLayout* rows) {
        QWidget* box = rows->parentWidget();
        rows->addWidget(switchRow(box, SettingField::modulesPanel, qs(t.enableModules()), qs(t.showStatusPanelAnd()),
                                  qs(t.turningThisOffHides()), "developer_board", kOrange, "modulesPanel"));
        // Kept in a member so that the row can be reached after the section is built. The card
        // owns the widget, so the pointer is good only as long as the card exists.
        _moduleLink = linkRow(box, qs(t.moduleConnection()), qs(t.findAndConnectCentral()),
                              qs(t.findAndConnectCentral()), "bluetooth_searching", kOrange, "moduleConnection",
                              d.onOpenOstrand);
        rows->addWidget(_moduleLink);
      },
      {}, QString());
}

// Two rows here need more than a field or a plain handler: the tutorial link has to close the
// sheet first, and the metrics switch has its state outside the SettingField values.
QWidget* SettingsSheetView::systemSection(QWidget* parent, const AppLocalizations& t) {
  const SettingsSheetDeps& d = _model->deps();
  return buildSection(
      parent, "system", qs(t.system()), "settings", 0xFF90A4AE,
      [&](QVBoxLayout* rows) {
        QWidget* box = rows->parentWidget();
        QPointer<SettingsSheetView> self(this);
        rows->addWidget(linkRow(box, qs(t.replayTutorial()), qs(t.reviewTipsOnHow()), qs(t.replaysInitialTutorialAnd()),
                                "school", 0xFF90A4AE, "replayTutorial", [self] {
                                  if (!self) return;
                                  // Copied out before the close starts, because the sheet, and
                                  // with it the way to the model's dependencies, may be gone by
                                  // the time the handler is due.
                                  std::function<void()> replay = self->_model->deps().onReplayTutorial;
                                  // The coroutine takes its values as parameters, not captures:
                                  // parameters are copied into the coroutine's frame, while
                                  // captures would live in this temporary lambda, which is
                                  // destroyed while the coroutine may still be suspended.
                                  spawn([](QPointer<SettingsSheetView> sheet, std::function<void()> then) -> Task<void> {
                                    if (!sheet) co_return;
                                    Task<bool> closing = sheet->_model->requestClose();
                                    const bool closed = co_await std::move(closing);
                                    // The tutorial starts only if the close went through; when
                                    // requestClose yields false, nothing more happens. The sheet
                                    // is not touched after the wait, since it may no longer exist.
                                    if (closed && then) then();
                                  }(self, replay));
                                }));
        // switchRow demands a field, so modulesPanel is passed merely to fill the place. The
        // toggle given at the end replaces the default click, which would otherwise flip the
        // modules panel.
        rows->addWidget(switchRow(box, SettingField::modulesPanel, qs(t.usageMetrics()), qs(t.shareAnonymousStatisticsTo()),
                                  qs(t.whenEnabledCorvaneSends()), "insights", 0xFF90A4AE, "usageMetrics",
                                  [this] { _model->setAnalytics(!_model->analyticsEnabled()); }));
        // The last entry is the one switchRow has just added, so these two lines must directly
        // follow that call. Taking the entry out again keeps this indicator from being tied to the
        // modulesPanel flag, and the member keeps it within reach.
        _analyticsIndicator = _switches.back().indicator;
        _switches.pop_back();  // not a tracked value
        rows->addWidget(linkRow(box, qs(t.frequentlyAskedQuestions()), qs(t.troubleshootingAndTips()),
                                qs(t.answersToMostCommon()), "help_center", 0xFF90A4AE, "faq", d.onOpenFaq));
        // The subtitle names the current language, read from the supplied locale service or else
        // the shared one. The picker uses the same choice, and picking a language there builds the
        // sheet again, which brings this text up to date.
        QWidget* language = linkRow(box, qs(t.languageSettings()),
                                    qs(currentLanguageName(
                                        (_options.locale ? *_options.locale : LocaleService::instance()).value(), t)),
                                    qs(t.chooseDisplayLanguageFor()), "language", 0xFF90A4AE, "language",
                                    [this] { openLanguagePicker(); });
        // The lookup depends on the name linkRow gives its subtitle, "subtitle_" plus the row name
        // "language". If either changes without the other, findChild returns null.
        _languageName = language->findChild<QLabel*>("subtitle_language");
        rows->addWidget(language);
      },
      {}, QString());
}

}  // namespace corvane
