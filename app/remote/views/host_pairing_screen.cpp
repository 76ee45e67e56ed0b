/*
 * Shows the pairing page of the host: a QR code with its countdown, the list of paired devices and
 * the buttons to add or remove them. The constructor builds the widgets once; after that the
 * model's state flows one way through render(), which updates texts and visibility and lets
 * renderDevices() rebuild the rows. Clicks go to the model and do not change the widgets directly,
 * and removals pass through a confirmation first. Short notices come by a separate callback and
 * appear in the snack bar. The model is opened at the end of construction and closed in the
 * destructor.
 */
#include "app/remote/views/host_pairing_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/remote/views/qr_code_image.h"
#include "app/remote/views/remote_view_kit.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

HostPairingScreen::HostPairingScreen(Loop& loop, RemoteHostController& host, Language language, QWidget* parent)
    : QWidget(parent),
      _texts(AppLocalizations::forLanguage(language)),
      _model(std::make_unique<HostPairingModel>(loop, host)) {
  setObjectName("hostPairingScreen");
  const ThemeColors& colours = AppTheme::current().colors;
  applyTheme(this, colours);
  const QColor text = toQColor(colours.textPrimary);
  const AppLocalizations& t = *_texts;

  QVBoxLayout* root = screenColumn(this);

  QWidget* bar = surfaceWidget(this, colours, "hostPairingTitleBar");
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 8, 8);
  QToolButton* back = iconButton("arrow_back", qs(t.close()), text, bar, "hostPairingBack");
  QLabel* title = barTitle(qs(t.mirroringDevices()), bar, "hostPairingTitle");
  QToolButton* power = iconButton("power_settings_new", qs(t.stopMirroring()), text, bar, "hostPairingStop");
  barLayout->addWidget(back);
  barLayout->addWidget(title, 1);
  barLayout->addWidget(power);
  root->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("hostPairingScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 16, 24, 16);
  column->setSpacing(12);

  // Spinner, error and body share one column, and render() decides which of them are visible.
  _spinner = new QProgressBar(content);
  _spinner->setObjectName("hostPairingSpinner");
  // An equal minimum and maximum put the bar in its busy state, moving without a percentage.
  _spinner->setRange(0, 0);
  _spinner->setTextVisible(false);
  _spinner->setMaximumWidth(240);
  column->addWidget(_spinner, 0, Qt::AlignHCenter);

  _error = plainLabel({}, content, "hostPairingError");
  _error->setWordWrap(true);
  _error->setMargin(12);
  _error->setStyleSheet(
      QString("QLabel { background: %1; color: white; border-radius: 6px; }").arg(remote_colours::red.name()));
  column->addWidget(_error);

  _body = new QWidget(content);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  QLabel* intro = plainLabel(qs(t.authorizedDevicesReconnectWhen()), _body, "hostPairingIntro");
  intro->setWordWrap(true);
  body->addWidget(intro);

  // The QR label, its hint and the countdown start without a code; render() shows all three
  // together when the state has a QR text.
  _qr = new QLabel(_body);
  _qr->setObjectName("hostPairingQr");
  _qr->setAlignment(Qt::AlignCenter);
  body->addWidget(_qr, 0, Qt::AlignHCenter);
  _qrHint = plainLabel(qs(t.onOtherDeviceChoose()), _body, "hostPairingQrHint");
  _qrHint->setWordWrap(true);
  _qrHint->setAlignment(Qt::AlignHCenter);
  body->addWidget(_qrHint);
  _countdown = smallGrey({}, _body, "hostPairingCountdown");
  _countdown->setAlignment(Qt::AlignHCenter);
  body->addWidget(_countdown);

  // Holds the device rows alone, so renderDevices() can empty it without touching the widgets
  // around it.
  _devices = new QVBoxLayout();
  _devices->setSpacing(4);
  body->addLayout(_devices);
  _noDevices = smallGrey(qs(t.noDevicesAddedTap()), _body, "hostPairingNoDevices");
  body->addWidget(_noDevices);

  _add = new QPushButton(_body);
  _add->setObjectName("hostPairingAdd");
  _add->setMinimumHeight(44);
  _add->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                              "padding: 8px 16px; font-weight: bold; }")
                          .arg(toQColor(colours.primary).name(), themePalette(colours).color(QPalette::HighlightedText).name()));
  body->addWidget(_add);
  _removeAll = new QPushButton(qs(t.removeAllDevices()), _body);
  _removeAll->setObjectName("hostPairingRemoveAll");
  _removeAll->setFlat(true);
  body->addWidget(_removeAll);
  body->addWidget(smallGrey(qs(t.bothDevicesMustBe()), _body, "hostPairingFooter"));
  column->addWidget(_body);
  column->addStretch(1);
  scroll->setWidget(content);
  root->addWidget(scroll, 1);

  _snack = new SnackBar(this);

  connect(back, &QToolButton::clicked, this, [this] { leavePage(this); });
  connect(power, &QToolButton::clicked, this, [this] { _model->stopHosting(); });
  connect(_add, &QPushButton::clicked, this, [this] { _model->addDevice(); });
  connect(_removeAll, &QPushButton::clicked, this, [this] { confirmRevokeAll(); });

  // Callbacks and subscription are in place before open(), so nothing it reports is missed. The
  // explicit render() brings the widgets in line with the initial state first.
  _model->onNotice = [this](HostPairingNotice notice, const std::string& name) { showNotice(notice, name); };
  _model->onCloseRequested = [this] { leavePage(this); };
  _subscription = _model->listen([this](const HostPairingState& state) { render(state); });
  render(_model->state());
  _model->open();
}

HostPairingScreen::~HostPairingScreen() {
  // Cancelled before close(), so that a state change caused by closing does not render into a
  // screen being destroyed.
  _subscription.cancel();
  _model->close();
}

void HostPairingScreen::render(const HostPairingState& state) {
  const AppLocalizations& t = *_texts;
  // The text is written only when there is an error; otherwise the label keeps its old text and is
  // just hidden below.
  if (state.error) {
    // A missing address has a translated hint of its own; the other kinds show the detail that
    // came with the error.
    std::string detail = state.error->kind == HostPairingErrorKind::noAddress ? t.couldNotConnectCheck() : state.error->detail;
    _error->setText(qs(t.couldNotStartMirroring(detail)));
  }
  _error->setVisible(state.error.has_value());
  // The spinner covers the time when hosting neither runs nor has failed. The error and the body
  // do not exclude each other: both show when a running state carries an error.
  _spinner->setVisible(!state.running && !state.error);
  _body->setVisible(state.running);

  const bool hasQr = state.qrText.has_value();
  // The code is drawn again only when its text changes, so a state that differs just in the
  // remaining time leaves the picture alone.
  if (hasQr && *state.qrText != _shownQr) {
    _shownQr = *state.qrText;
    _qrImage = qrCodeImage(_shownQr, kQrWidth, kQrMargin);
    _qr->setPixmap(QPixmap::fromImage(_qrImage));
  } else if (!hasQr && !_shownQr.empty()) {
    // Forgetting the text matters as much as clearing the picture: otherwise the same text coming
    // back would count as already shown and the label would stay blank.
    _shownQr.clear();
    _qrImage = QImage();
    _qr->clear();
  }
  _qr->setVisible(hasQr);
  _qrHint->setVisible(hasQr);
  _countdown->setVisible(hasQr);
  // Whole seconds, rounded down: 59,999 ms shows 59, and the last second shows 0.
  _countdown->setText(qs(t.thisCodeIsValid(state.remainingMs / 1000)));

  // One button serves both cases, and its click calls addDevice() either way; only the label and
  // the icon tell a first code from a renewed one.
  _add->setText(qs(hasQr ? t.tryAgain() : t.addDevice()));
  const QColor onPrimary = themePalette(AppTheme::current().colors).color(QPalette::HighlightedText);
  _add->setIcon(materialIcon(hasQr ? "refresh" : "add", 20, onPrimary));

  const bool anyDevice = !state.devices.empty();
  _removeAll->setEnabled(anyDevice);
  // The style sheet sets one colour for all button states, so the grey of the disabled button has
  // to be chosen here.
  _removeAll->setStyleSheet(QString("QPushButton { color: %1; border: none; padding: 8px; }")
                                .arg((anyDevice ? remote_colours::red : remote_colours::grey).name()));
  _noDevices->setVisible(!anyDevice);
  renderDevices(state);
}

void HostPairingScreen::renderDevices(const HostPairingState& state) {
  // Rebuilding replaces every row button, so an unchanged list returns early and keeps keyboard
  // focus or a press in progress intact. The flag lets the first call through even when the list
  // is empty.
  if (_devicesShown && state.devices == _shownDevices) return;
  _devicesShown = true;
  _shownDevices = state.devices;
  while (QLayoutItem* item = _devices->takeAt(0)) {
    // takeAt() hands over the layout item but not its widget, so both need deleting. The widget
    // goes later because the rebuild may have been set off by a click on that very row, whose
    // signal is still running.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AppLocalizations& t = *_texts;
  const QColor text = toQColor(AppTheme::current().colors.textPrimary);
  int index = 0;
  for (const auto& device : state.devices) {
    auto* row = new QPushButton(_body);
    // The object name follows the position in the list and can pass to another device after a
    // rebuild; the deviceId property identifies the device.
    row->setObjectName(QString("pairedDevice_%1").arg(index));
    row->setProperty("deviceId", qs(device.id));
    row->setFlat(true);
    row->setMinimumHeight(56);
    // The button has no text of its own, only labels laid over it, so assistive tools need the
    // name set here.
    row->setAccessibleName(qs(device.name));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 4, 4);
    auto* mark = new QLabel(row);
    mark->setPixmap(materialIconPixmap(device.connected ? "check_circle" : "radio_button_unchecked", 24,
                                       device.connected ? remote_colours::green : remote_colours::grey));
    line->addWidget(mark);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    // The device named itself: its name is shown exactly as typed, never as markup.
    QLabel* name = plainLabel(qs(device.name), row, "pairedDeviceName");
    // Without text interaction the label does not take mouse clicks, so a click on the name
    // reaches the row button beneath.
    name->setTextInteractionFlags(Qt::NoTextInteraction);
    texts->addWidget(name);
    QLabel* status = plainLabel(qs(device.connected ? t.connected() : t.disconnected()), row, "pairedDeviceStatus");
    status->setStyleSheet(
        QString("color: %1;").arg((device.connected ? remote_colours::green : remote_colours::grey).name()));
    texts->addWidget(status);
    line->addLayout(texts, 1);
    // A button inside the row button: it takes its own clicks, so removing a device does not also
    // tap it.
    auto* trash = iconButton("delete", qs(t.remove()), text, row, "pairedDeviceRemove");
    line->addWidget(trash);
    // The handlers run long after this loop, when the state behind `device` may be gone, so each
    // captures its own copy of the id.
    std::string id = device.id;
    connect(row, &QPushButton::clicked, this, [this, id] { _model->tapDevice(id); });
    connect(trash, &QToolButton::clicked, this, [this, id] { confirmRevoke(id); });
    _devices->addWidget(row);
    ++index;
  }
}

void HostPairingScreen::showNotice(HostPairingNotice notice, const std::string& name) {
  const AppLocalizations& t = *_texts;
  // Only couldNotRemove uses `name`. There is no default case, so a compiler can warn when a new
  // notice is left out.
  switch (notice) {
    case HostPairingNotice::connected: return _snack->showMessage(qs(t.connected()));
    case HostPairingNotice::noConnection: return _snack->showMessage(qs(t.noConnectionCheckThat()));
    case HostPairingNotice::couldNotRemove: return _snack->showMessage(qs(t.couldNotRemoveTry(name)), true);
    case HostPairingNotice::allDevicesRemoved: return _snack->showMessage(qs(t.allDevicesWereRemoved()));
    case HostPairingNotice::couldNotRemoveDevices: return _snack->showMessage(qs(t.couldNotRemoveDevices()), true);
  }
}

void HostPairingScreen::confirmRevoke(const std::string& deviceId) {
  // The name serves the question text only. If the id is no longer listed it stays empty and the
  // question still opens.
  std::string name;
  for (const auto& device : _model->state().devices)
    if (device.id == deviceId) name = device.name;
  const AppLocalizations& t = *_texts;
  // QPointer turns null when the screen is destroyed, so an answer that arrives afterwards does
  // nothing.
  QPointer<HostPairingScreen> self = this;
  openRemoteConfirm(this, qs(t.removeDeviceQuestion(name)), qs(t.accessWillEndNow()), qs(t.remove()), qs(t.cancel()),
                    [self, deviceId](bool yes) {
                      // The list may have changed while the question was up: the id decides.
                      if (yes && self) self->_model->revokeDevice(deviceId);
                    });
}

void HostPairingScreen::confirmRevokeAll() {
  const AppLocalizations& t = *_texts;
  QPointer<HostPairingScreen> self = this;
  openRemoteConfirm(this, qs(t.removeAllDevicesQuestion()), qs(t.allDevicesWillLose()), qs(t.removeAllDevices()),
                    qs(t.cancel()), [self](bool yes) {
                      // The model is called only on a yes and while the screen still exists;
                      // otherwise the devices stay as they are.
                      if (yes && self) self->_model->revokeAll();
                    });
}

HostPairingScreen* openHostPairingScreen(PageNavigator& navigator, Loop& loop, RemoteHostController& host,
                                         Language language) {
  // Created without a parent and then handed to the navigator; the model is already open by the
  // time the page is pushed.
  auto* screen = new HostPairingScreen(loop, host, language);
  navigator.push(screen);
  return screen;
}

}  // namespace corvane
