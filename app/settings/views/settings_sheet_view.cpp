#include "app/settings/views/settings_sheet_view.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/settings_labels.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/locale_service.h"
#include "app/shell/views/corvane_branding.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {

constexpr std::uint32_t kAccent = 0xFF48ACC0;
constexpr std::uint32_t kAmber = 0xFFFFC107;
constexpr std::uint32_t kOrange = 0xFFFF9800;
constexpr std::uint32_t kPurple = 0xFF7A5DA8;
constexpr std::uint32_t kGreen = 0xFF66BB6A;

QToolButton* iconButton(const QString& icon, int size, const QColor& colour, const QString& tooltip,
                        const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(materialIcon(icon, size, colour));
  button->setIconSize(QSize(size, size));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QToolButton { border: none; background: transparent; padding: 4px; }"
                        " QToolButton:hover { background: rgba(255,255,255,0.08); border-radius: 14px; }");
  return button;
}

QWidget* tintedIcon(const QString& icon, std::uint32_t accent, int box, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFixedSize(box, box);
  frame->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(cssColour(accent, 0.16)));
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(iconLabel(icon, box - 14, argb(accent), frame), 0, Qt::AlignCenter);
  return frame;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(255,255,255,0.08);");
  return line;
}

}  // namespace

SettingsSheetView* openSettingsSheet(QWidget* parent, SettingsSheetDeps deps, std::function<void()> closed,
                                     SettingsSheetViewOptions options) {
  if (!parent) return nullptr;
  return new SettingsSheetView(parent, std::move(deps), std::move(closed), std::move(options));
}

SettingsSheetView::SettingsSheetView(QWidget* parent, SettingsSheetDeps deps, std::function<void()> closed,
                                     SettingsSheetViewOptions options)
    : SheetOverlay(parent, 0.9, false, 0xFF16161F),
      _model(std::make_unique<SettingsSheetModel>(std::move(deps))),
      _options(std::move(options)),
      _closedCallback(std::move(closed)) {
  setObjectName("settingsSheet");
  SettingsSheetModel::ViewHooks hooks;
  QPointer<SettingsSheetView> self(this);
  hooks.rebuild = [self] {
    if (self) self->refresh();
  };
  hooks.closeSheet = [self] {
    if (!self || self->isClosing()) return;
    self->storeScroll();
    self->_model->markClosed();
    self->closeSheet();
  };
  hooks.askSaveOrDiscard = [self]() -> Task<std::optional<CloseChoice>> {
    if (!self) co_return std::nullopt;
    auto t = textsFrom(self->_options.texts);
    std::vector<DialogButton> buttons = {
        {qs(t->cancel()), "closeCancel", 0xFFB0BEC5, false},
        {qs(t->discardChanges()), "closeDiscard", 0xFFFF8A80, false},
        {qs(t->save()), "closeSave", kAccent, true},
    };
    Task<std::optional<int>> asking = askButtonsDialog(QPointer<QWidget>(self.data()), "unsavedChangesDialog", "save",
                                                       argb(kAmber), qs(t->unsavedChanges()),
                                                       qs(t->saveSettingsBeforeLeaving()), buttons);
    const std::optional<int> answer = co_await std::move(asking);
    if (answer == 1) co_return CloseChoice::discard;
    if (answer == 2) co_return CloseChoice::save;
    co_return std::nullopt;
  };
  _model->setViewHooks(hooks);
  onDismissRequested = [this] { requestClose(); };
  onClosed = [this] {
    auto closedCallback = std::move(_closedCallback);
    if (closedCallback) closedCallback();
  };
  build();
  const double offset = _model->storedScrollOffset();
  QTimer::singleShot(0, this, [self, offset] {
    if (self && self->_scroll) self->_scroll->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
  });
}

SettingsSheetView::~SettingsSheetView() {
  _model->markClosed();
}

void SettingsSheetView::storeScroll() {
  if (_scroll) _model->storeScrollOffset(_scroll->verticalScrollBar()->value());
}

void SettingsSheetView::requestClose() {
  if (isClosing()) return;
  spawn([](QPointer<SettingsSheetView> self) -> Task<void> {
    if (!self) co_return;
    Task<bool> closing = self->_model->requestClose();
    co_await std::move(closing);
  }(QPointer<SettingsSheetView>(this)));
}

void SettingsSheetView::build() {
  _texts = textsFrom(_options.texts);
  const AppLocalizations& t = *_texts;
  _model->setSaveFailureText(t.couldNotSaveYour());
  int keepScroll = _scroll ? _scroll->verticalScrollBar()->value() : -1;
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _sliders.clear();
  _switches.clear();
  _proximityTuning.clear();
  _moduleLink = nullptr;
  _analyticsIndicator = nullptr;

  _content = new QWidget(panel());
  _content->setObjectName("settingsContent");
  if (!panel()->layout()) {
    auto* frame = new QVBoxLayout(panel());
    frame->setContentsMargins(0, 0, 0, 0);
  }
  panel()->layout()->addWidget(_content);
  auto* layout = new QVBoxLayout(_content);
  layout->setContentsMargins(18, 12, 18, 14);
  layout->setSpacing(8);

  // Header.
  auto* header = new QHBoxLayout();
  header->addWidget(CorvaneBranding::logoRow(23, QColor(Qt::white), _content), 0, Qt::AlignLeft | Qt::AlignVCenter);
  header->addStretch(1);
  QToolButton* restore = iconButton("restore", 22, QColor(255, 255, 255, 200), qs(t.restoreDefaults()),
                                    "settingsRestore", _content);
  QToolButton* close = iconButton("close", 22, QColor(255, 255, 255, 200), qs(t.cancel()), "settingsClose", _content);
  header->addWidget(restore);
  header->addWidget(close);
  layout->addLayout(header);
  connect(close, &QToolButton::clicked, this, [this] { requestClose(); });
  connect(restore, &QToolButton::clicked, this, [this] {
    auto texts = textsFrom(_options.texts);
    confirm(qs(texts->restoreSettingsToDefault(texts->settings())),
            [this] { _model->restoreOpening(textsFrom(_options.texts)->settingsRestored()); });
  });

  // Notice line.
  _banner = new QFrame(_content);
  _banner->setObjectName("settingsBanner");
  _banner->setStyleSheet(QStringLiteral("QFrame#settingsBanner { background: %1; border-radius: 8px; }")
                             .arg(cssColour(kAccent, 0.14)));
  auto* bannerRow = new QHBoxLayout(_banner);
  bannerRow->setContentsMargins(10, 6, 6, 6);
  bannerRow->addWidget(iconLabel("check_circle", 18, argb(kAccent), _banner));
  _bannerText = plainLabel("", _banner, 13);
  _bannerText->setObjectName("settingsBannerText");
  bannerRow->addWidget(_bannerText, 1);
  QToolButton* bannerClose = iconButton("close", 16, QColor(255, 255, 255, 180), qs(t.cancel()), "settingsBannerClose",
                                        _banner);
  bannerRow->addWidget(bannerClose);
  connect(bannerClose, &QToolButton::clicked, this, [this] { _model->clearBanner(); });
  layout->addWidget(_banner);

  // Sections.
  _scroll = new QScrollArea(_content);
  _scroll->setObjectName("settingsScroll");
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setStyleSheet(scrollAreaStyle());
  auto* sections = new QWidget();
  auto* sectionsLayout = new QVBoxLayout(sections);
  sectionsLayout->setContentsMargins(0, 0, 6, 0);
  sectionsLayout->setSpacing(12);
  const SettingsSheetDeps& d = _model->deps();

  sectionsLayout->addWidget(buildSection(
      sections, "audio", qs(t.audioFeedback()), "graphic_eq", kAccent,
      [&](QVBoxLayout* rows) {
        QWidget* box = rows->parentWidget();
        rows->addWidget(subheading(box, "volume_up", qs(t.volumes())));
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
        rows->addWidget(sliderRow(box, SettingField::globalStopFade, "Fade de saída do STOP",
                                  "Define por quanto tempo o áudio diminui ao usar o STOP global. Em 0 s, o corte é "
                                  "imediato.",
                                  "trending_down", 0xFFFF5252, 0, 10, 20, false, "s", false, false, "globalStopFade"));
        rows->addWidget(divider(box));
        rows->addWidget(sliderRow(box, SettingField::minGoInterval, qs(t.minimumInterval()),
                                  qs(t.timeBetweenGoCommand()), "timer", kGreen, 0, 2, 40, false, "s", false, false,
                                  "minGoInterval"));
      },
      [this] { _model->resetAudio(); }, qs(t.restoreVolumesFlashAnd())));

  if (d.showConnectivity) {
    sectionsLayout->addWidget(buildSection(
        sections, "connectivity", qs(t.connectivityHardware()), "settings_input_antenna", kPurple,
        [&](QVBoxLayout* rows) {
          QWidget* box = rows->parentWidget();
          if (d.btWarmupSupported) {
            rows->addWidget(subheading(box, "speaker", qs(t.audioOutput())));
            rows->addWidget(switchRow(box, SettingField::btWarmup, qs(t.keepBluetoothSpeakerActive()),
                                      qs(t.avoidsDelayOnFirst()), qs(t.bluetoothSpeakersAndHeadphones()), "bluetooth_audio",
                                      kPurple, "btWarmup"));
          }
          if (d.hasProximitySensor) {
            if (d.btWarmupSupported) rows->addWidget(divider(box));
            rows->addWidget(subheading(box, "sensors", qs(t.proximitySensor())));
            rows->addWidget(switchRow(box, SettingField::proximityEnabled, "Hands-Free", qs(t.proximityControl()),
                                      qs(t.usesPhonesProximitySensor()), "back_hand", kPurple, "proximityEnabled"));
            auto* tuning = new QWidget(box);
            auto* tuningRows = new QVBoxLayout(tuning);
            tuningRows->setContentsMargins(0, 0, 0, 0);
            tuningRows->addWidget(divider(tuning));
            tuningRows->addWidget(sliderRow(tuning, SettingField::proximityNearThreshold, qs(t.sensorSensitivity()),
                                            qs(t.adjustsThresholdWhenDevice()), "tune", kPurple, 1, 10, 9, false, "", true,
                                            true, "proximityNearThreshold"));
            tuningRows->addWidget(sliderRow(tuning, SettingField::proximityMaxSwipe, qs(t.goGestureSpeed()),
                                            qs(t.maximumTimeForQuick()), "speed", kPurple, 0.2, 0.7, 10, false, "s",
                                            true, false, "proximityMaxSwipe"));
            tuningRows->addWidget(sliderRow(tuning, SettingField::proximityHold, qs(t.timeToStop()),
                                            qs(t.howLongToHold()), "pan_tool", kPurple, 0.4, 1.5, 11, false, "s", true,
                                            false, "proximityHold"));
            rows->addWidget(tuning);
            _proximityTuning.push_back(tuning);
          }
          rows->addWidget(divider(box));
          rows->addWidget(subheading(box, "gamepad", qs(t.physicalControls())));
          rows->addWidget(linkRow(box, "Controles do show", "Configure botões de controles, pedais ou teclados",
                                  "Grave os botões no Corvane. Se um controle funciona no aparelho, mas não é "
                                  "reconhecido aqui, esta versão ainda não recebe um evento compatível desse botão.",
                                  "settings_remote", kPurple, "physicalButtons", d.onOpenPhysicalButtons));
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
        [this] { _model->resetConnectivity(); }, qs(t.restoreControlsAndSensors())));
  }

  if (d.onOpenOstrand) {
    sectionsLayout->addWidget(buildSection(
        sections, "modules", qs(t.corvaneModules()), "memory", kOrange,
        [&](QVBoxLayout* rows) {
          QWidget* box = rows->parentWidget();
          rows->addWidget(switchRow(box, SettingField::modulesPanel, qs(t.enableModules()), qs(t.showStatusPanelAnd()),
                                    qs(t.turningThisOffHides()), "developer_board", kOrange, "modulesPanel"));
          _moduleLink = linkRow(box, qs(t.moduleConnection()), qs(t.findAndConnectCentral()),
                                qs(t.findAndConnectCentral()), "bluetooth_searching", kOrange, "moduleConnection",
                                d.onOpenOstrand);
          rows->addWidget(_moduleLink);
        },
        {}, QString()));
  }

  sectionsLayout->addWidget(buildSection(
      sections, "system", qs(t.system()), "settings", 0xFF90A4AE,
      [&](QVBoxLayout* rows) {
        QWidget* box = rows->parentWidget();
        QPointer<SettingsSheetView> self(this);
        rows->addWidget(linkRow(box, qs(t.replayTutorial()), qs(t.reviewTipsOnHow()), qs(t.replaysInitialTutorialAnd()),
                                "school", 0xFF90A4AE, "replayTutorial", [self] {
                                  if (!self) return;
                                  std::function<void()> replay = self->_model->deps().onReplayTutorial;
                                  spawn([](QPointer<SettingsSheetView> sheet, std::function<void()> then) -> Task<void> {
                                    if (!sheet) co_return;
                                    Task<bool> closing = sheet->_model->requestClose();
                                    const bool closed = co_await std::move(closing);
                                    if (closed && then) then();
                                  }(self, replay));
                                }));
        rows->addWidget(switchRow(box, SettingField::modulesPanel, qs(t.usageMetrics()), qs(t.shareAnonymousStatisticsTo()),
                                  qs(t.whenEnabledCorvaneSends()), "insights", 0xFF90A4AE, "usageMetrics",
                                  [this] { _model->setAnalytics(!_model->analyticsEnabled()); }));
        _analyticsIndicator = _switches.back().indicator;
        _switches.pop_back();  // not a tracked value
        rows->addWidget(linkRow(box, qs(t.frequentlyAskedQuestions()), qs(t.troubleshootingAndTips()),
                                qs(t.answersToMostCommon()), "help_center", 0xFF90A4AE, "faq", d.onOpenFaq));
        QWidget* language = linkRow(box, qs(t.languageSettings()),
                                    qs(currentLanguageName(
                                        (_options.locale ? *_options.locale : LocaleService::instance()).value(), t)),
                                    qs(t.chooseDisplayLanguageFor()), "language", 0xFF90A4AE, "language",
                                    [this] { openLanguagePicker(); });
        _languageName = language->findChild<QLabel*>("subtitle_language");
        rows->addWidget(language);
      },
      {}, QString()));
  sectionsLayout->addStretch(1);
  _scroll->setWidget(sections);
  layout->addWidget(_scroll, 1);

  // Unsaved line and save bar.
  _unsaved = new QWidget(_content);
  _unsaved->setObjectName("settingsUnsaved");
  auto* unsavedRow = new QHBoxLayout(_unsaved);
  unsavedRow->setContentsMargins(0, 0, 0, 0);
  unsavedRow->addStretch(1);
  unsavedRow->addWidget(iconLabel("save", 16, argb(kAmber), _unsaved));
  unsavedRow->addWidget(plainLabel(qs(t.unsavedChanges()), _unsaved, 13, true, argb(kAmber)));
  unsavedRow->addStretch(1);
  layout->addWidget(_unsaved);
  _save = new QPushButton(qs(t.saveSettings()), _content);
  _save->setObjectName("settingsSave");
  _save->setMinimumHeight(50);
  _save->setCursor(Qt::PointingHandCursor);
  _save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                      " font-weight: bold; font-size: 15px; letter-spacing: 1px; }")
                           .arg(cssColour(kAccent)));
  connect(_save, &QPushButton::clicked, this, [this] {
    spawn(_model->saveAndClose(textsFrom(_options.texts)->couldNotSaveYour()));
  });
  layout->addWidget(_save);
  refresh();
  if (keepScroll >= 0) {
    QPointer<SettingsSheetView> self(this);
    QTimer::singleShot(0, this, [self, keepScroll] {
      if (self && self->_scroll) self->_scroll->verticalScrollBar()->setValue(keepScroll);
    });
  }
}

QWidget* SettingsSheetView::buildSection(QWidget* parent, const std::string& id, const QString& title,
                                         const QString& icon, std::uint32_t accent,
                                         const std::function<void(QVBoxLayout*)>& rows, std::function<void()> onReset,
                                         const QString& resetMessage) {
  auto* card = new QFrame(parent);
  card->setObjectName(qs("settings_" + id));
  card->setStyleSheet(QStringLiteral("QFrame#settings_%1 { background: #1E1E2C; border: 1px solid %2;"
                                     " border-radius: 14px; }")
                          .arg(qs(id), cssColour(accent, 0.25)));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(4);
  auto* header = new ClickableFrame(card);
  header->setObjectName(qs("section_" + id));
  header->setAccessibleName(title);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 2, 0, 2);
  headerRow->addWidget(tintedIcon(icon, accent, 32, header));
  QLabel* titleLabel = plainLabel(title, header, 14, true);
  titleLabel->setWordWrap(false);
  headerRow->addWidget(titleLabel);
  if (onReset) {
    QToolButton* reset = iconButton("restore", 16, QColor(255, 255, 255, 150), title, qs("reset_" + id), header);
    headerRow->addWidget(reset);
    connect(reset, &QToolButton::clicked, this, [this, onReset, resetMessage] { confirm(resetMessage, onReset); });
  }
  headerRow->addStretch(1);
  QLabel* arrow = iconLabel("expand_more", 22, QColor(255, 255, 255, 160), header);
  headerRow->addWidget(arrow);
  layout->addWidget(header);
  auto* body = new QWidget(card);
  body->setObjectName(qs("sectionBody_" + id));
  auto* bodyRows = new QVBoxLayout(body);
  bodyRows->setContentsMargins(0, 4, 0, 4);
  bodyRows->setSpacing(4);
  rows(bodyRows);
  layout->addWidget(body);
  const bool expanded = _model->sectionStartsExpanded(id);
  body->setVisible(expanded);
  arrow->setPixmap(materialIconPixmap(expanded ? "expand_less" : "expand_more", 22, QColor(255, 255, 255, 160)));
  header->onClick = [this, body, arrow, id] {
    const bool open = !body->isVisible();
    body->setVisible(open);
    arrow->setPixmap(materialIconPixmap(open ? "expand_less" : "expand_more", 22, QColor(255, 255, 255, 160)));
    _model->setSectionExpanded(id, open);
  };
  return card;
}

QPushButton* SettingsSheetView::helpButton(QWidget* parent, const QString& title, const QString& help,
                                           const std::string& name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(qs("help_" + name));
  button->setAccessibleName(title);
  button->setIcon(materialIcon("help_outline", 18, QColor(255, 255, 255, 140)));
  button->setIconSize(QSize(18, 18));
  button->setFixedSize(28, 28);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QPushButton { border: none; background: transparent; border-radius: 14px; }"
                        " QPushButton:hover { background: rgba(255,255,255,0.08); }");
  QPointer<SettingsSheetView> self(this);
  connect(button, &QPushButton::clicked, this, [self, title, help] {
    if (!self) return;
    auto t = textsFrom(self->_options.texts);
    openMessageDialog(self, "settingsHelpDialog", "info", argb(kAccent), title, help,
                      {{qs(t->gotIt()), "helpGotIt", kAccent, true}}, {});
  });
  return button;
}

QWidget* SettingsSheetView::sliderRow(QWidget* parent, SettingField field, const QString& title, const QString& help,
                                      const QString& icon, std::uint32_t accent, double min, double max, int divisions,
                                      bool percent, const std::string& suffix, bool compact, bool sensitivity,
                                      const std::string& name) {
  auto* row = new QWidget(parent);
  row->setObjectName(qs("row_" + name));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->addWidget(tintedIcon(icon, accent, compact ? 30 : 36, row), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* titleLine = new QHBoxLayout();
  QLabel* titleLabel = plainLabel(title, row, compact ? 13 : 14, true);
  titleLine->addWidget(titleLabel, 1);
  titleLine->addWidget(helpButton(row, title, help, name));
  QLabel* value = plainLabel("", row, 13, true, argb(accent));
  value->setObjectName(qs("value_" + name));
  value->setWordWrap(false);
  titleLine->addWidget(value);
  column->addLayout(titleLine);
  auto* slider = new QSlider(Qt::Horizontal, row);
  slider->setObjectName(qs("slider_" + name));
  slider->setAccessibleName(title);
  const int steps = divisions > 0 ? divisions : 1000;
  slider->setRange(0, steps);
  slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: %1px; background: rgba(255,255,255,0.15);"
                                       " border-radius: 2px; }"
                                       " QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                       " QSlider::handle:horizontal { background: %2; width: %3px; margin: -%4px 0;"
                                       " border-radius: %5px; }")
                            .arg(compact ? 3 : 4)
                            .arg(cssColour(accent))
                            .arg(compact ? 12 : 16)
                            .arg(compact ? 5 : 6)
                            .arg(compact ? 6 : 8));
  column->addWidget(slider);
  layout->addLayout(column, 1);
  _sliders.push_back({field, slider, value, min, max, steps, percent, suffix, sensitivity});
  connect(slider, &QSlider::valueChanged, this, [this, field, min, max, steps](int position) {
    if (_refreshing) return;
    _model->setReal(field, min + (max - min) * position / steps);
  });
  return row;
}

QWidget* SettingsSheetView::switchRow(QWidget* parent, SettingField field, const QString& title,
                                      const QString& subtitle, const QString& help, const QString& icon,
                                      std::uint32_t accent, const std::string& name, std::function<void()> toggle) {
  auto* row = new ClickableFrame(parent);
  row->setObjectName(qs("row_" + name));
  row->setAccessibleName(title);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->addWidget(tintedIcon(icon, accent, 36, row));
  auto* column = new QVBoxLayout();
  column->setSpacing(1);
  column->addWidget(plainLabel(title, row, 14, true));
  column->addWidget(plainLabel(subtitle, row, 12, false, QColor(255, 255, 255, 150)));
  layout->addLayout(column, 1);
  layout->addWidget(helpButton(row, title, help, name));
  auto* indicator = new SwitchIndicator(accent, row);
  indicator->setObjectName(qs("switch_" + name));
  layout->addWidget(indicator);
  _switches.push_back({field, indicator});
  row->onClick = toggle ? toggle : [this, field] { _model->setBool(field, !flagOf(field)); };
  return row;
}

QWidget* SettingsSheetView::linkRow(QWidget* parent, const QString& title, const QString& subtitle,
                                    const QString& help, const QString& icon, std::uint32_t accent,
                                    const std::string& name, std::function<void()> tap) {
  auto* row = new ClickableFrame(parent);
  row->setObjectName(qs("link_" + name));
  row->setAccessibleName(title);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->addWidget(tintedIcon(icon, accent, 36, row));
  auto* column = new QVBoxLayout();
  column->setSpacing(1);
  column->addWidget(plainLabel(title, row, 14, true));
  QLabel* sub = plainLabel(subtitle, row, 12, false, QColor(255, 255, 255, 150));
  sub->setObjectName(qs("subtitle_" + name));
  column->addWidget(sub);
  layout->addLayout(column, 1);
  layout->addWidget(helpButton(row, title, help, name));
  layout->addWidget(iconLabel("chevron_right", 22, QColor(255, 255, 255, 140), row));
  row->onClick = [tap] {
    if (tap) tap();
  };
  return row;
}

QWidget* SettingsSheetView::subheading(QWidget* parent, const QString& icon, const QString& text) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 8, 0, 2);
  layout->setSpacing(6);
  layout->addWidget(iconLabel(icon, 14, QColor(255, 255, 255, 130), row));
  QLabel* label = plainLabel(text.toUpper(), row, 11, true, QColor(255, 255, 255, 130));
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  label->setFont(font);
  layout->addWidget(label, 1);
  return row;
}

void SettingsSheetView::confirm(const QString& message, std::function<void()> then) {
  auto t = textsFrom(_options.texts);
  QPointer<SettingsSheetView> self(this);
  openMessageDialog(this, "restoreDialog", "restore", argb(kOrange), qs(t->restoreDefault()), message,
                    {{qs(t->cancel()), "restoreCancel", 0xFFB0BEC5, false},
                     {qs(t->restore()), "restoreConfirm", kOrange, true}},
                    [self, then](std::optional<int> answer) {
                      if (self && answer == 1 && then) then();
                    });
}

double SettingsSheetView::valueOf(SettingField field) const {
  const HomeSettings& v = _model->current();
  switch (field) {
    case SettingField::minGoInterval: return v.minGoInterval;
    case SettingField::globalStopFade: return v.globalStopFadeSeconds;
    case SettingField::volShow: return v.volShow;
    case SettingField::volSpeech: return v.volSpeech;
    case SettingField::proximityMaxSwipe: return v.proximityMaxSwipeS;
    case SettingField::proximityHold: return v.proximityHoldS;
    case SettingField::proximityNearThreshold: return v.proximityNearThresholdCm;
    default: return 0;
  }
}

bool SettingsSheetView::flagOf(SettingField field) const {
  const HomeSettings& v = _model->current();
  switch (field) {
    case SettingField::flashOnGo: return v.flashOnGo;
    case SettingField::btWarmup: return v.btWarmupEnabled;
    case SettingField::scrollHaptic: return v.scrollHaptic;
    case SettingField::proximityEnabled: return v.proximityEnabled;
    case SettingField::modulesPanel: return v.modulesEnabled;
    default: return false;
  }
}

void SettingsSheetView::refresh() {
  if (isClosing()) return;
  _refreshing = true;
  for (const SliderRow& row : _sliders) {
    const double value = valueOf(row.field);
    const int position = static_cast<int>(std::lround((value - row.min) / (row.max - row.min) * row.steps));
    if (row.slider->value() != position) row.slider->setValue(position);
    row.value->setText(qs(row.sensitivity ? sensitivityLabel(value) : sliderValueLabel(value, row.percent, row.suffix)));
  }
  for (const SwitchRow& row : _switches) static_cast<SwitchIndicator*>(row.indicator)->setOn(flagOf(row.field));
  if (_analyticsIndicator) static_cast<SwitchIndicator*>(_analyticsIndicator)->setOn(_model->analyticsEnabled());
  for (QWidget* w : _proximityTuning) w->setVisible(_model->current().proximityEnabled);
  if (_moduleLink) _moduleLink->setVisible(_model->current().modulesEnabled);
  _banner->setVisible(_model->bannerText().has_value());
  _bannerText->setText(qs(_model->bannerText().value_or("")));
  _unsaved->setVisible(_model->hasChanges() || _model->isSaving());
  panel()->setAttribute(Qt::WA_TransparentForMouseEvents, _model->isSaving());
  _refreshing = false;
}

void SettingsSheetView::openLanguagePicker() {
  auto t = textsFrom(_options.texts);
  LocaleService& locale = _options.locale ? *_options.locale : LocaleService::instance();
  auto* picker = new SheetOverlay(parentWidget(), 0.62, false, 0xFF1E1E2C);
  picker->setObjectName("languagePicker");
  auto* layout = new QVBoxLayout(picker->panel());
  layout->setContentsMargins(18, 10, 18, 16);
  auto* handle = new QFrame(picker->panel());
  handle->setFixedSize(40, 4);
  handle->setStyleSheet("background: rgba(255,255,255,0.3); border-radius: 2px;");
  layout->addWidget(handle, 0, Qt::AlignHCenter);
  layout->addWidget(plainLabel(qs(t->selectLanguage()), picker->panel(), 17, true));
  layout->addWidget(divider(picker->panel()));
  QPointer<SettingsSheetView> self(this);
  QPointer<SheetOverlay> pickerRef(picker);
  for (const LanguageOption& option : languageOptions()) {
    auto* row = new ClickableFrame(picker->panel());
    row->setObjectName(qs("language_" + option.code.value_or("system")));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(6, 8, 6, 8);
    const QString name = option.code ? qs(option.name) : qs(t->systemDefault());
    row->setAccessibleName(name);
    rowLayout->addWidget(plainLabel(name, row, 15), 1);
    if (languageOptionSelected(option, locale.value()))
      rowLayout->addWidget(iconLabel("check", 20, argb(kAccent), row));
    layout->addWidget(row);
    const std::optional<std::string> code = option.code;
    LocaleService* localePtr = &locale;
    row->onClick = [self, pickerRef, code, localePtr] {
      if (pickerRef) pickerRef->closeSheet();
      localePtr->setValue(code);
      if (!self) return;
      PreferenceStore& prefs = self->_model->deps().prefs ? *self->_model->deps().prefs : PreferenceStore::instance();
      if (code)
        prefs.setText(LocaleService::kKey, *code);
      else
        prefs.remove(LocaleService::kKey);
      // The whole sheet speaks the new language at once.
      QTimer::singleShot(0, self, [self] {
        if (self && !self->isClosing()) self->build();
      });
    };
  }
  layout->addStretch(1);
  picker->onDismissRequested = [pickerRef] {
    if (pickerRef) pickerRef->closeSheet();
  };
}

}  // namespace corvane
