/*
 * Builds the controller page once and refills it from the client whenever the client reports a
 * change. Buttons only pass requests to the client; the page keeps no copy of the link state, so
 * what a request did shows up when the client's listener calls render. The chosen row of the
 * device list is the one piece of state that lives in the widgets, and render carries it over each
 * rebuild.
 */
#include "app/devices/views/ostrand_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/devices/ostrand_client.h"
#include "app/devices/ostrand_screen_texts.h"
#include "app/shell/views/material_icon.h"
#include "base/async.h"

namespace corvane {

namespace {

// Item data slot for the device id. Row texts are for display, so choosing and re-selecting go by
// this id.
constexpr int kDeviceIdRole = Qt::UserRole + 1;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const char* icon) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(text);
  button->setIcon(materialIcon(QString::fromLatin1(icon), 20, button->palette().color(QPalette::ButtonText)));
  button->setMinimumHeight(36);
  return button;
}

QLabel* makeSectionTitle(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

OstrandScreen::OstrandScreen(OstrandClient& client, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), _client(client), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("ostrandScreen"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(16, 12, 16, 16);
  page->setSpacing(10);

  auto* bar = new QHBoxLayout();
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("ostrandBack"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setIcon(materialIcon(QStringLiteral("arrow_back"), 24, palette().color(QPalette::WindowText)));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  connect(back, &QToolButton::clicked, this, [this] {
    if (_onClose) _onClose();
  });
  auto* title = new QLabel(QStringLiteral("Ostrand controller"), this);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
  titleFont.setBold(true);
  title->setFont(titleFont);
  bar->addWidget(back);
  bar->addWidget(title, 1);
  page->addLayout(bar);

  _status = new QLabel(this);
  _status->setObjectName(QStringLiteral("ostrandStatus"));
  _status->setTextFormat(Qt::PlainText);  // it carries the device's own name
  _status->setWordWrap(true);
  page->addWidget(_status);

  auto* actions = new QHBoxLayout();
  _scan = makeButton(this, "ostrandScan", QStringLiteral("Search"), "bluetooth_searching");
  _connect = makeButton(this, "ostrandConnect", QStringLiteral("Connect"), "bluetooth_connected");
  _disconnect = makeButton(this, "ostrandDisconnect", QStringLiteral("Disconnect"), "bluetooth_disabled");
  _forget = makeButton(this, "ostrandForget", QStringLiteral("Forget"), "delete");
  for (QPushButton* b : {_scan, _connect, _disconnect, _forget}) actions->addWidget(b);
  actions->addStretch(1);
  page->addLayout(actions);
  // No render call follows these requests: the listener registered at the end of the constructor
  // brings the result back to the page.
  connect(_scan, &QPushButton::clicked, this, [this] { _client.startScan(); });
  connect(_connect, &QPushButton::clicked, this, [this] { connectChosen(); });
  connect(_disconnect, &QPushButton::clicked, this, [this] { _client.disconnect(); });
  connect(_forget, &QPushButton::clicked, this, [this] { _client.forgetDevice(); });

  page->addWidget(makeSectionTitle(this, QStringLiteral("Controllers found")));
  _devices = new QListWidget(this);
  _devices->setObjectName(QStringLiteral("ostrandDevices"));
  _devices->setAccessibleName(QStringLiteral("Controllers found"));
  connect(_devices, &QListWidget::itemDoubleClicked, this, [this] { connectChosen(); });
  // Connect depends on whether a row is chosen, so a change of row has to work out the buttons
  // again.
  connect(_devices, &QListWidget::currentRowChanged, this, [this] { render(); });
  // Both lists have stretch 1 and share the free height equally; while the module list is hidden
  // this one gets all of it.
  page->addWidget(_devices, 1);

  _controlsTitle = makeSectionTitle(this, QStringLiteral("Modules"));
  page->addWidget(_controlsTitle);
  _controls = new QListWidget(this);
  _controls->setObjectName(QStringLiteral("ostrandControls"));
  _controls->setAccessibleName(QStringLiteral("Modules"));
  _controls->setSelectionMode(QAbstractItemView::NoSelection);
  page->addWidget(_controls, 1);

  // Registered last because render uses all the widgets made above. The direct call that follows
  // shows the present state without waiting for a change.
  _listener = _client.addListener([this] { render(); });
  render();
}

// The listener captures this screen, so it must be gone from the client before the screen is. This
// is also why the client has to outlive the page.
OstrandScreen::~OstrandScreen() { _client.removeListener(_listener); }

void OstrandScreen::connectChosen() {
  const QListWidgetItem* item = _devices->currentItem();
  // A double click gets here even while the Connect button is disabled, so the client's permission
  // is checked again, along with a missing row.
  if (!item || !ostrandScreenActions(_client).canConnect) return;
  // The coroutine takes the client and the id as parameters, which are copied into its frame.
  // Lambda captures would be lost with the temporary closure once it suspends. It doesn't hold the
  // screen, so the page may close while the connection is still being made.
  spawn([](OstrandClient* client, std::string id) -> Task<void> {
    Task<bool> choosing = client->chooseDevice(std::move(id));
    co_await std::move(choosing);  // the screen follows through the client's changes
  }(&_client, item->data(kDeviceIdRole).toString().toStdString()));
}

void OstrandScreen::render() {
  _status->setText(QString::fromStdString(ostrandStatusLine(snapshotOf(_client))));

  // Rows are rebuilt (a scan lists a few dozen at most); the chosen one stays chosen.
  const QString chosen = _devices->currentItem() ? _devices->currentItem()->data(kDeviceIdRole).toString() : QString();
  {
    // Clearing the list and setting its current item emit currentRowChanged, which is connected to
    // render; without the blocker render would call itself in the middle of the rebuild.
    const QSignalBlocker quiet(_devices);
    _devices->clear();
    for (const OstrandScanResult& result : _client.scanResults()) {
      auto* item = new QListWidgetItem(QString::fromStdString(ostrandResultRow(result)), _devices);
      const QString id = QString::fromStdString(result.deviceId);
      item->setData(kDeviceIdRole, id);
      item->setToolTip(id);
      // A device that is no longer in the results isn't re-selected.
      if (id == chosen) _devices->setCurrentItem(item);
    }
  }
  _controls->clear();
  for (const OstrandControlRecord& control : _client.controls()) {
    new QListWidgetItem(QString::fromStdString(ostrandControlRow(control)), _controls);
  }
  // Pairing counts as linked here, so the module list is already visible before the link is fully
  // connected.
  const bool linked = _client.connectionState() == OstrandConnectionState::connected ||
                      _client.connectionState() == OstrandConnectionState::pairing;
  _controlsTitle->setVisible(linked);
  _controls->setVisible(linked);

  const OstrandScreenActions actions = ostrandScreenActions(_client);
  _scan->setEnabled(actions.canScan);
  // The client knows nothing of the chosen row, so both conditions are needed. This runs after the
  // rebuild so that it sees the restored selection.
  _connect->setEnabled(actions.canConnect && _devices->currentItem() != nullptr);
  _disconnect->setEnabled(actions.canDisconnect);
  _forget->setEnabled(actions.canForget);
}

QWidget* buildOstrandScreen(OstrandClient& client, std::function<void()> onClose) {
  // Created without a parent: the caller has to take ownership, for instance by placing it in a
  // page stack.
  return new OstrandScreen(client, std::move(onClose));
}

}  // namespace corvane
