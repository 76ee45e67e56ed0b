/*
 * Builds the pairing page as a stack of a loading spinner, a connecting spinner and one form, and
 * keeps it in step with a RemotePairingModel. Input from the fields, the camera and pictures goes
 * into the model; the states it publishes come back through render(), which picks the page and
 * fills the widgets. Once the model reports a connected client, handOver() either gives it to the
 * sound output and closes the page, or replaces the page with the remote control screen. The
 * caller's result goes through finish(), at the latest from the destructor.
 */
#include "app/remote/views/remote_pairing_screen.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/remote/views/camera_qr_scanner.h"
#include "app/remote/views/qr_code_image.h"
#include "app/remote/views/remote_control_screen.h"
#include "app/remote/views/remote_view_kit.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/theme_palette.h"
#include "base/async.h"

namespace corvane {

namespace {

// The range 0 to 0 turns the bar into a busy indicator, and the stretches above and below centre
// the content. With a null `text` the page has no label; otherwise the label is handed back
// through it, still owned by the page, so that its text can change later.
QWidget* spinnerPage(QWidget* parent, const char* name, QLabel** text) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->addStretch(1);
  auto* spinner = new QProgressBar(page);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(240);
  layout->addWidget(spinner, 0, Qt::AlignHCenter);
  if (text) {
    *text = plainLabel({}, page, "pairingConnectingText");
    (*text)->setAlignment(Qt::AlignHCenter);
    (*text)->setWordWrap(true);
    layout->addWidget(*text);
  }
  layout->addStretch(1);
  return page;
}

// The disabled colours matter for the connect button, which render() switches off when the stored
// pairing has no host.
QString filledStyle(const ThemeColors& colours) {
  return QString("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 8px 16px; "
                 "font-weight: bold; } QPushButton:disabled { background: %3; color: %4; }")
      .arg(toQColor(colours.primary).name(), themePalette(colours).color(QPalette::HighlightedText).name(),
           themePalette(colours).color(QPalette::Button).name(), remote_colours::grey.name());
}

}  // namespace

RemotePairingScreen::RemotePairingScreen(RemotePairingOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _texts(AppLocalizations::forLanguage(_options.language)) {
  setObjectName("remotePairingScreen");
  auto store = std::make_shared<RemoteIdentityStore>(_options.secrets, _options.preferences);
  Loop* loop = _options.loop;
  auto sockets = _options.sockets;
  RemoteClientOptions clientOptions = _options.clientOptions;
  // The factory captures copies of the loop pointer, the sockets and the options instead of
  // `this`, so it does not reach into the screen. Each call makes a new client.
  _model = std::make_unique<RemotePairingModel>(*loop, store, [loop, sockets, clientOptions] {
    return std::make_shared<RemoteClient>(*loop, sockets, clientOptions);
  });

  const ThemeColors& colours = AppTheme::current().colors;
  applyTheme(this, colours);
  const QColor text = toQColor(colours.textPrimary);
  const AppLocalizations& t = *_texts;

  QVBoxLayout* root = screenColumn(this);
  QWidget* bar = surfaceWidget(this, colours);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 8, 8);
  QToolButton* back = iconButton("arrow_back", qs(t.close()), text, bar, "pairingBack");
  QLabel* title = barTitle(qs(t.mirrorAndControl()), bar, "pairingTitle");
  barLayout->addWidget(back);
  barLayout->addWidget(title, 1);
  root->addWidget(bar);

  _views = new QStackedWidget(this);
  _loading = spinnerPage(_views, "pairingLoading", nullptr);
  _connecting = spinnerPage(_views, "pairingConnecting", &_connectingText);
  _views->addWidget(_loading);
  _views->addWidget(_connecting);

  // Scanning and the stored pairing share the name field, the error and the footer.
  _form = new QWidget(_views);
  _form->setObjectName("pairingForm");
  auto* form = new QVBoxLayout(_form);
  form->setContentsMargins(24, 16, 24, 16);
  form->setSpacing(12);

  _scanner = surfaceWidget(_form, colours, "pairingScanner");
  auto* scanner = new QVBoxLayout(_scanner);
  scanner->setContentsMargins(24, 24, 24, 24);
  _scanIcon = new QLabel(_scanner);
  _scanIcon->setPixmap(materialIconPixmap("qr_code_scanner", 96, toQColor(colours.primary)));
  _scanIcon->setAlignment(Qt::AlignCenter);
  // The stretch of 1 is the same that the camera view gets when render() puts it in the place of
  // this icon.
  scanner->addWidget(_scanIcon, 1);
  auto* pasteRow = new QHBoxLayout();
  _paste = new QLineEdit(_scanner);
  _paste->setObjectName("pairingPaste");
  _paste->setPlaceholderText(qs(t.pasteThePairingCode()));
  _paste->setAccessibleName(qs(t.pasteThePairingCode()));
  auto* use = new QPushButton(qs(t.useThisCode()), _scanner);
  use->setObjectName("pairingUseCode");
  pasteRow->addWidget(_paste, 1);
  pasteRow->addWidget(use);
  scanner->addLayout(pasteRow);
  auto* image = new QPushButton(materialIcon("image", 20, text), qs(t.scanCodeFromImage()), _scanner);
  image->setObjectName("pairingScanImage");
  scanner->addWidget(image, 0, Qt::AlignHCenter);
  _scanner->setMinimumHeight(260);
  form->addWidget(_scanner);

  _stored = surfaceWidget(_form, colours, "pairingStored");
  auto* stored = new QVBoxLayout(_stored);
  stored->setContentsMargins(16, 16, 16, 16);
  auto* card = new QHBoxLayout();
  auto* verified = new QLabel(_stored);
  verified->setPixmap(materialIconPixmap("verified_user", 40, remote_colours::green));
  card->addWidget(verified, 0, Qt::AlignTop);
  auto* cardText = new QVBoxLayout();
  _storedName = plainLabel({}, _stored, "pairingStoredName");
  QFont nameFont = _storedName->font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.15);
  _storedName->setFont(nameFont);
  _storedSubtitle = plainLabel({}, _stored, "pairingStoredSubtitle");
  _storedSubtitle->setWordWrap(true);
  cardText->addWidget(_storedName);
  cardText->addWidget(_storedSubtitle);
  card->addLayout(cardText, 1);
  stored->addLayout(card);
  _connect = new QPushButton(qs(t.connect()), _stored);
  _connect->setObjectName("pairingConnect");
  _connect->setMinimumHeight(44);
  _connect->setStyleSheet(filledStyle(colours));
  auto* scanAnother = new QPushButton(materialIcon("qr_code_scanner", 20, text), qs(t.scanAnotherCode()), _stored);
  scanAnother->setObjectName("pairingScanAnother");
  scanAnother->setMinimumHeight(44);
  stored->addWidget(_connect);
  stored->addWidget(scanAnother);
  form->addWidget(_stored);

  _error = plainLabel({}, _form, "pairingError");
  _error->setWordWrap(true);
  _error->setStyleSheet(QString("color: %1;").arg(remote_colours::red.name()));
  form->addWidget(_error);

  QLabel* nameLabel = plainLabel(qs(t.thisDevicesName()), _form, "pairingNameLabel");
  form->addWidget(nameLabel);
  _name = new QLineEdit(_form);
  _name->setObjectName("pairingName");
  _name->setAccessibleName(qs(t.thisDevicesName()));
  nameLabel->setBuddy(_name);
  form->addWidget(_name);
  form->addWidget(smallGrey(qs(t.thisNameAppearsOn()), _form, "pairingNameHelp"));
  _instruction = plainLabel(qs(t.scanCodeShownOn()), _form, "pairingInstruction");
  _instruction->setWordWrap(true);
  form->addWidget(_instruction);
  form->addWidget(smallGrey(qs(t.bothDevicesMustBe()), _form, "pairingFooter"));
  form->addStretch(1);
  _views->addWidget(_form);
  root->addWidget(_views, 1);

  connect(back, &QToolButton::clicked, this, [this] { leavePage(this); });
  // textEdited fires only for the user's typing, not for setText(), so the text that render()
  // writes into the field does not come back to the model as an edit.
  connect(_name, &QLineEdit::textEdited, this, [this](const QString& value) { _model->setName(value.toStdString()); });
  // "done" on the name field: in the stored view it connects, as the keyboard's action would.
  connect(_name, &QLineEdit::returnPressed, this, [this] {
    if (_model->state().view() == RemotePairingView::storedPairing) _model->reconnectSaved();
  });
  auto usePasted = [this] {
    std::string code = _paste->text().trimmed().toStdString();
    // The state is read right after this call, so the clearing below relies on detect() having set
    // `detected` by the time it returns. A refused code stays in the field, where it can be
    // corrected.
    _model->detect({code});
    // An accepted code carries a live token: it does not stay in the field.
    if (_model->state().detected) _paste->clear();
  };
  connect(use, &QPushButton::clicked, this, usePasted);
  connect(_paste, &QLineEdit::returnPressed, this, usePasted);
  connect(image, &QPushButton::clicked, this, [this] { openImageDialog(); });
  connect(_connect, &QPushButton::clicked, this, [this] { _model->reconnectSaved(); });
  connect(scanAnother, &QPushButton::clicked, this, [this] { _model->startScanner(); });

  // Set before open(), so that a connection cannot be reported while there is nobody to take the
  // client.
  _model->onConnected = [this](std::shared_ptr<RemoteClient> client, std::string deviceName) {
    handOver(std::move(client), std::move(deviceName));
  };
  // The order matters: listen first, draw the present state once, then open the model. Changes
  // that open() sets off then already reach render().
  _subscription = _model->listen([this](const RemotePairingState& state) { render(state); });
  render(_model->state());
  _model->open();
}

// The subscription is cancelled first, so that a state change caused by close() does not call
// render() on a screen that is being destroyed. finish(false) has no effect if a sound output
// hand-over has already reported true.
RemotePairingScreen::~RemotePairingScreen() {
  _subscription.cancel();
  _model->close();
  finish(false);
}

// The first call wins: the flag is set before the callback runs, so a callback that leads back
// here does not report twice.
void RemotePairingScreen::finish(bool result) {
  if (_finished) return;
  _finished = true;
  if (_options.onResult) _options.onResult(result);
}

// Brings all widgets in line with one state and can run any number of times. The scanning and
// stored views are the same stack page; they differ only in which of its parts are visible.
void RemotePairingScreen::render(const RemotePairingState& state) {
  const AppLocalizations& t = *_texts;
  RemotePairingView view = state.view();
  switch (view) {
    case RemotePairingView::loading: _views->setCurrentWidget(_loading); break;
    case RemotePairingView::connecting: {
      // Until the client has reported a state of its own, the text is the one for connecting.
      auto client = state.clientState.value_or(RemoteConnectionState::connecting);
      _connectingText->setText(qs(client == RemoteConnectionState::authenticating ? t.confirmingSecureConnection()
                                  : client == RemoteConnectionState::reconnecting ? t.tryingToConnectAgain()
                                                                                  : t.connectingToDevicePlaying()));
      _views->setCurrentWidget(_connecting);
      break;
    }
    case RemotePairingView::scanning:
    case RemotePairingView::storedPairing: _views->setCurrentWidget(_form); break;
  }
  const bool scanning = view == RemotePairingView::scanning;
  // The camera view is made only when scanning is first shown, so a user who reconnects with the
  // stored pairing never causes it to be created. It goes in above the paste row and takes over
  // from the icon.
  if (scanning && !_camera && _options.camera && _options.loop) {
    _camera = new CameraQrScanner(*_options.loop, _options.camera, _scanner);
    static_cast<QVBoxLayout*>(_scanner->layout())->insertWidget(0, _camera, 1);
    _scanIcon->hide();
    _camera->onCodes = [this](const std::vector<std::optional<std::string>>& codes) { _model->detect(codes); };
    // After a failure the icon comes back, while pasting and reading a picture go on working. The
    // camera object stays, so the condition above does not make a second one.
    _camera->onFailed = [this] {
      _camera->hide();
      _scanIcon->show();
    };
  }
  if (_camera) {
    // The camera runs only while a code is still wanted; a detected code or another view stops it.
    // Since this is decided on each render, start() and stop() can be called several times in a
    // row.
    if (scanning && !state.detected) {
      _camera->start();
    } else {
      _camera->stop();
    }
  }
  _scanner->setVisible(scanning);
  _instruction->setVisible(scanning);
  _stored->setVisible(view == RemotePairingView::storedPairing);
  _storedName->setText(qs(state.pairingName));
  _storedSubtitle->setText(qs(state.pairingHasHost ? t.thisDeviceIsAlready() : t.thisDeviceIsAuthorized()));
  _connect->setEnabled(state.pairingHasHost);
  // Any other error value leaves the string empty, which hides the label.
  QString error;
  if (state.error == RemotePairingError::invalidCode) error = qs(t.thisCodeIsInvalid());
  if (state.error == RemotePairingError::couldNotConnect) error = qs(t.couldNotConnectCheck());
  _error->setText(error);
  _error->setVisible(!error.isEmpty());
  // Writing only a differing text matters while the user types: setText() moves the cursor to the
  // end, so an edit in the middle of the name would lose its place with each key.
  if (_name->text().toStdString() != state.nameText) _name->setText(qs(state.nameText));
}

// The empty string put in for a picture without codes gives detect() one entry to judge, where an
// empty list would hold nothing to refuse.
void RemotePairingScreen::scanImage(const QImage& image) {
  auto codes = scanQrCodes(image);
  // A picture without any code was still meant as one: say the code is not valid.
  if (codes.empty()) codes.emplace_back(std::string());
  _model->detect(codes);
}

void RemotePairingScreen::openImageDialog() {
  QFileDialog* dialog = newFileDialog(this, {.title = qs(_texts->scanCodeFromImage()),
                                             .nameFilter = "*.png *.jpg *.jpeg *.bmp *.gif *.webp",
                                             .objectName = "pairingImageDialog",
                                             .platformDialog = true});
  QPointer<RemotePairingScreen> self = this;
  // Passing `this` as the context drops the connection when the screen is destroyed.
  connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& path) {
    if (!self) return;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A camera photo can be huge: read it no larger than a scanner needs.
    QSize size = reader.size();
    // The larger side is brought down to 4000 with the proportions kept: 8000 x 6000 is read as
    // 4000 x 3000. The size is the one before the automatic rotation, but as the limit is square a
    // turned photo gets the same bound. An invalid size means that the format does not tell it in
    // advance, and the picture is read in full.
    if (size.isValid() && (size.width() > 4000 || size.height() > 4000)) reader.setScaledSize(size.scaled(4000, 4000, Qt::KeepAspectRatio));
    // A file that cannot be decoded gives a null image, which goes on to scanImage() like any
    // other.
    self->scanImage(reader.read());
  });
  dialog->open();
}

// Takes the connected client out of the pairing screen, once: a second call returns at the flag.
// The sound output branch waits for the activation and then closes the page; the other branch
// replaces the page at once.
void RemotePairingScreen::handOver(std::shared_ptr<RemoteClient> client, std::string deviceName) {
  if (_handedOver) return;
  _handedOver = true;
  if (_options.soundOutputMode) {
    QPointer<RemotePairingScreen> self = this;
    auto activate = _options.activateSoundOutput;
    // The lambda captures nothing and gets its values as parameters, because those are kept in the
    // coroutine's frame. Captures would live in the lambda object, which is gone after this
    // statement while the coroutine may still be suspended.
    spawn([](QPointer<RemotePairingScreen> screen, std::function<Task<void>(std::shared_ptr<RemoteClient>, std::string)> run,
             std::shared_ptr<RemoteClient> c, std::string name) -> Task<void> {
      if (run) {
        try {
          Task<void> activating = run(std::move(c), std::move(name));
          co_await std::move(activating);
        } catch (...) {
          // Whether it worked or not, the sound output has the client now: the screen ends.
        }
      }
      // The user can have left the page during the wait; the destructor has then already reported
      // false.
      if (!screen) co_return;
      // Reported before the page is left, since its destructor would otherwise report false.
      screen->finish(true);
      leavePage(screen);
    }(self, activate, std::move(client), std::move(deviceName)));
    return;
  }
  // These options are for a pairing screen opened later from the remote control. Without the
  // callback that screen cannot report to this caller, who gets false when the present screen is
  // destroyed.
  RemotePairingOptions again = _options;
  again.soundOutputMode = false;
  again.onResult = nullptr;
  std::shared_ptr<RemoteIdentityStore> store = _model->store();
  RemoteControlOptions control;
  control.loop = _options.loop;
  control.language = _options.language;
  control.client = std::move(client);
  // The shared pointer keeps the identity store alive after this screen and its model are gone.
  control.clearCredential = [store]() { return store->clearCredential(); };
  control.pairingScreenBuilder = [again]() -> QWidget* { return new RemotePairingScreen(again); };
  // The replacement waits for the next event loop turn. This matters because the call comes from a
  // callback of the model, which the screen owns and destroys.
  replacePage(this, new RemoteControlScreen(std::move(control)));
}

// The screen is made without a parent and pushed afterwards; leavePage() and replacePage() later
// find the navigator through the page's parent.
RemotePairingScreen* openRemotePairingScreen(PageNavigator& navigator, RemotePairingOptions options) {
  auto* screen = new RemotePairingScreen(std::move(options));
  navigator.push(screen);
  return screen;
}

}  // namespace corvane
