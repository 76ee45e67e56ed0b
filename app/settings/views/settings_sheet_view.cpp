/*
 * Builds the settings sheet's widgets in code and keeps them in step with its model. Clicks go to
 * the model, and the model answers through the three hooks set in the constructor, which redraw,
 * close or ask about unsaved changes. build() makes the widgets and then calls refresh(), which
 * copies the model's values into the rows listed in _sliders and _switches. Those lists hold raw
 * pointers into _content, so a rebuild has to empty them before the old content goes. Deferred
 * work holds a QPointer to the sheet.
 */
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
#include "app/settings/views/settings_sheet_style.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/views/corvane_branding.h"
#include "app/shell/views/page_wheel.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

using namespace settings_sheet;

SettingsSheetView* openSettingsSheet(QWidget* parent, SettingsSheetDeps deps, std::function<void()> closed,
                                     SettingsSheetViewOptions options) {
  if (!parent) return nullptr;
  return new SettingsSheetView(parent, std::move(deps), std::move(closed), std::move(options));
}

// The model is built before the body runs because build() reads its deps and values. The 0.9 makes
// the panel cover the lower nine tenths of the parent.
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
    // The isClosing() test keeps a second call from storing and closing again. The scroll offset
    // goes to the model first, since closeSheet() runs the closed callback, which counts on it
    // being stored.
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
    // The answer is the index in `buttons`: 0 cancel, 1 discard, 2 save. Reordering the list
    // changes what the tests below mean. Cancel and a dialog dismissed without a button both end
    // as nullopt, so no choice is reported.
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
  // The scroll bar has no proper range until the layout has run, and setValue() would clamp the
  // offset to the range it has now. A zero timer waits for the event loop to get there.
  QTimer::singleShot(0, this, [self, offset] {
    if (self && self->_scroll) self->_scroll->verticalScrollBar()->setValue(static_cast<int>(std::lround(offset)));
  });
}

SettingsSheetView::~SettingsSheetView() {
  // Covers a sheet deleted along with its parent, where the closeSheet hook has not run.
  _model->markClosed();
}

void SettingsSheetView::storeScroll() {
  if (_scroll) _model->storeScrollOffset(_scroll->verticalScrollBar()->value());
}

void SettingsSheetView::requestClose() {
  if (isClosing()) return;
  // The sheet is passed as an argument, not captured: a coroutine's arguments are copied into its
  // frame, while captures live in the lambda object, which is gone once this statement ends, when
  // the task may still be waiting.
  spawn([](QPointer<SettingsSheetView> self) -> Task<void> {
    if (!self) co_return;
    Task<bool> closing = self->_model->requestClose();
    co_await std::move(closing);
  }(QPointer<SettingsSheetView>(this)));
}

void SettingsSheetView::build() {
  _texts = textsFrom(_options.texts);
  const AppLocalizations& t = *_texts;
  _model->setSaveFailureText(NoticeText::of(&AppLocalizations::couldNotSaveYour));
  // -1 stands for a first build with nothing to restore. 0 is a real position, the top, hence the
  // >= 0 test at the end.
  int keepScroll = _scroll ? _scroll->verticalScrollBar()->value() : -1;
  if (_content) {
    // deleteLater() leaves the old widgets alive until control is back in the event loop, because
    // the rebuild may have been started by a signal from one of them. Hiding them frees their
    // space in the layout meanwhile.
    _content->hide();
    _content->deleteLater();
  }
  // These point into the content being retired. refresh() walks the lists and tests the two
  // pointers, so stale entries would be used after deletion.
  _sliders.clear();
  _switches.clear();
  _proximityTuning.clear();
  _moduleLink = nullptr;
  _analyticsIndicator = nullptr;

  _content = new QWidget(panel());
  _content->setObjectName("settingsContent");
  // The panel outlives rebuilds and a widget can have just one layout, so the frame is made once.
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
            [this] { _model->restoreOpening(NoticeText::of(&AppLocalizations::settingsRestored)); });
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
  scrollPageOverUnfocusedControls(_scroll);
  _scroll->setObjectName("settingsScroll");
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setStyleSheet(scrollAreaStyle());
  auto* sections = new QWidget();
  auto* sectionsLayout = new QVBoxLayout(sections);
  sectionsLayout->setContentsMargins(0, 0, 6, 0);
  sectionsLayout->setSpacing(12);
  const SettingsSheetDeps& d = _model->deps();

  sectionsLayout->addWidget(audioSection(sections, t));
  if (d.showConnectivity) sectionsLayout->addWidget(connectivitySection(sections, t));
  if (d.onOpenOstrand) sectionsLayout->addWidget(modulesSection(sections, t));
  sectionsLayout->addWidget(systemSection(sections, t));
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
    spawn(_model->saveAndClose(NoticeText::of(&AppLocalizations::couldNotSaveYour)));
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

// Asks before running `then`. Answer 1 is the restore button; 0 is cancel and nullopt a dialog
// closed without a button, and both change nothing. `then` may capture the sheet, so it is skipped
// if the sheet has gone.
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

// Maps a slider's field to the model's current number. A field missing here reads as 0, so a new
// slider row needs its case added or refresh() will move it to the position for 0.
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

// The switch counterpart of valueOf(): a field without a case reads as off, whatever the model
// holds.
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
  // setValue() below emits valueChanged just as a drag does; the flag marks changes that come from
  // the model.
  _refreshing = true;
  for (const SliderRow& row : _sliders) {
    const double value = valueOf(row.field);
    // Maps the value onto whole slider steps, so max has to differ from min. With min 0, max 2 and
    // 20 steps, 0.5 gives 0.5 / 2 * 20 = 5. lround() keeps a result such as 4.9999999 from being
    // cut to 4.
    const int position = static_cast<int>(std::lround((value - row.min) / (row.max - row.min) * row.steps));
    if (row.slider->value() != position) row.slider->setValue(position);
    row.value->setText(qs(row.sensitivity ? sensitivityLabel(value) : sliderValueLabel(value, row.percent, row.suffix)));
  }
  for (const SwitchRow& row : _switches) static_cast<SwitchIndicator*>(row.indicator)->setOn(flagOf(row.field));
  if (_analyticsIndicator) static_cast<SwitchIndicator*>(_analyticsIndicator)->setOn(_model->analyticsEnabled());
  for (QWidget* w : _proximityTuning) w->setVisible(_model->current().proximityEnabled);
  if (_moduleLink) _moduleLink->setVisible(_model->current().modulesEnabled);
  // Said in the language of the last build, which a change of language in the sheet redoes.
  const std::optional<std::string> banner = _model->bannerText(*_texts);
  _banner->setVisible(banner.has_value());
  _bannerText->setText(qs(banner.value_or("")));
  _unsaved->setVisible(_model->hasChanges() || _model->isSaving());
  // While saving, presses pass through the panel to the overlay, which swallows those inside the
  // panel's area, so no control in it reacts to the mouse.
  panel()->setAttribute(Qt::WA_TransparentForMouseEvents, _model->isSaving());
  _refreshing = false;
}

}  // namespace corvane
