/*
 * Shows the MIDI sheet as a view over MidiSheetModel, which holds the devices, the mappings and
 * the capture state. The constructor lays out the handle, the header and the scroll area once,
 * hands rebuildList() to the model as its rebuild callback, starts the device load and draws the
 * list. Clicks in the list only call the model; the list changes when the model asks for a
 * rebuild, which reads its state afresh. Closing passes through close(), which shuts the model
 * before the overlay goes.
 */
#include "app/settings/views/midi_config_sheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/views/settings_widgets.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "base/async.h"

namespace corvane {

namespace {

constexpr std::uint32_t kPrimary = 0xFF48ACC0;

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent, 13, true, QColor(255, 255, 255, 170));
  label->setContentsMargins(0, 10, 0, 4);
  return label;
}

// The outlined form serves connecting and cancelling, the filled form serves capturing. The object
// name is set per button, so rows of the same kind can still be told apart.
QPushButton* styledButton(const QString& text, const QString& objectName, bool outlined, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumSize(90, 36);
  if (outlined)
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 8px;"
                                         " background: transparent; padding: 4px 12px; }")
                              .arg(cssColour(kPrimary)));
  else
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 8px; padding: 4px 12px; font-weight: bold; }")
                              .arg(cssColour(kPrimary, 0.35)));
  return button;
}

}  // namespace

// Without a parent nothing is created and `closed` is dropped without being run, so a caller that
// waits for it has to check for null.
MidiConfigSheet* openMidiSheet(QWidget* parent, MidiSheetDeps deps, std::function<void()> closed) {
  if (!parent) return nullptr;
  return new MidiConfigSheet(parent, std::move(deps), std::move(closed));
}

// The 0.65 passed to the overlay has to equal the initial value of _fraction. Dragging starts from
// _fraction, so a difference would make the sheet jump on the first move.
MidiConfigSheet::MidiConfigSheet(QWidget* parent, MidiSheetDeps deps, std::function<void()> closed)
    : SheetOverlay(parent, 0.65, false), _model(std::make_unique<MidiSheetModel>(std::move(deps))),
      _closedCallback(std::move(closed)) {
  setObjectName("midiSheet");
  auto* layout = new QVBoxLayout(panel());
  layout->setContentsMargins(18, 8, 18, 12);
  // Opens at 65% of the height and may be dragged up to 92%; dragged far down, it closes.
  auto* handle = new DragHandle(panel());
  handle->setObjectName("midiDragHandle");
  layout->addWidget(handle, 0, Qt::AlignHCenter);
  // Each dy is subtracted from the running fraction, so it has to be the step since the last call
  // and not the distance from the press. In a parent 800 pixels high, a step of 80 takes 0.65 to
  // 0.55. The height check keeps the division away from zero. The lower bound of 0.2 lies under
  // the closing threshold of 0.35, otherwise a drag could never reach it.
  handle->onDrag = [this](int dy) {
    if (!parentWidget() || parentWidget()->height() <= 0) return;
    _fraction = std::clamp(_fraction - dy / static_cast<double>(parentWidget()->height()), 0.2, 0.92);
    setHeightFraction(_fraction);
  };
  // The decision to close falls on release, so a drag that dips below 0.35 and comes back up keeps
  // the sheet open. Above the threshold the sheet stays at the height where it was let go.
  handle->onReleased = [this] {
    if (_fraction < 0.35) close();
  };
  auto* header = new QHBoxLayout();
  header->addWidget(iconLabel("piano", 26, argb(kPrimary), panel()));
  header->addWidget(plainLabel("Configurar MIDI", panel(), 18, true), 1);
  layout->addLayout(header);
  auto* line = new QFrame(panel());
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(255,255,255,0.12);");
  layout->addWidget(line);
  auto* scroll = new QScrollArea(panel());
  scrollPageOverUnfocusedControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(scrollAreaStyle());
  // The holder and its layout stay for the life of the sheet; rebuildList() replaces only the
  // _list widget inside them, so the scroll area itself is not rebuilt.
  auto* holder = new QWidget();
  _listLayout = new QVBoxLayout(holder);
  _listLayout->setContentsMargins(0, 0, 6, 0);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);

  // The guard turns null when the sheet is destroyed, so a rebuild that the model asks for later
  // does nothing.
  QPointer<MidiConfigSheet> self(this);
  _model->setRebuild([self] {
    if (self) self->rebuildList();
  });
  // A dismissal asked for by the overlay takes the same way as a drag to the bottom, so the model
  // is closed in both cases.
  onDismissRequested = [this] { close(); };
  // The callback is moved into a local first, so it stays alive while it runs even if it deletes
  // the sheet that held it.
  onClosed = [this] {
    auto closedCallback = std::move(_closedCallback);
    if (closedCallback) closedCallback();
  };
  // The rebuild callback is already set here, so a request made during the load reaches the sheet.
  // The direct rebuildList() gives the list its first content whether or not the load has asked
  // for one.
  _model->loadDevices();
  rebuildList();
}

// Covers a sheet deleted without close(), for example together with its parent. After a normal
// close() this is a second call on the model, so MidiSheetModel::close() has to accept being
// repeated.
MidiConfigSheet::~MidiConfigSheet() {
  _model->close();
}

void MidiConfigSheet::close() {
  // A second request while the sheet is already going is ignored.
  if (isClosing()) return;
  // A capture left waiting would turn the next MIDI press of the show into a binding.
  _model->close();
  closeSheet();
}

// Throws away the whole list and builds it again from the model, so no row has to be updated in
// place. Once the sheet is closing it does nothing.
void MidiConfigSheet::rebuildList() {
  if (isClosing()) return;
  // The rebuild may be running inside a click of a button in the old list, so that list is deleted
  // later from the event loop; deleting it here could destroy the sender in the middle of its
  // signal. Hiding it keeps the two lists from showing together until then.
  if (_list) {
    _list->hide();
    _list->deleteLater();
  }
  _list = new QWidget(_listLayout->parentWidget());
  _list->setObjectName("midiList");
  _listLayout->addWidget(_list);
  auto* rows = new QVBoxLayout(_list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  QPointer<MidiConfigSheet> self(this);

  rows->addWidget(sectionTitle("Dispositivo de entrada", _list));
  // Loading is tested before emptiness, so the message about no devices does not appear while the
  // search is still running.
  if (_model->loading()) {
    auto* bar = new QProgressBar(_list);
    bar->setObjectName("midiLoading");
    // A range from 0 to 0 makes Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setFixedHeight(4);
    bar->setTextVisible(false);
    rows->addWidget(bar);
  } else if (_model->devices().empty()) {
    auto* empty = new QWidget(_list);
    empty->setObjectName("midiNoDevices");
    auto* column = new QVBoxLayout(empty);
    column->addWidget(iconLabel("piano_off", 40, QColor(255, 255, 255, 110), empty), 0, Qt::AlignHCenter);
    QLabel* none = plainLabel("Nenhum dispositivo MIDI encontrado.", empty, 14, true);
    none->setAlignment(Qt::AlignHCenter);
    column->addWidget(none);
    QLabel* hint = plainLabel("Conecte um controller MIDI por USB e pressione Atualizar.", empty, 12, false,
                              QColor(255, 255, 255, 150));
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    rows->addWidget(empty);
  } else {
    for (const MidiDevice& device : _model->devices()) {
      const bool connected = _model->isConnected(device);
      auto* tile = new ClickableFrame(_list);
      tile->setObjectName(qs("midiDevice_" + device.id));
      tile->setAccessibleName(qs(device.name));
      tile->setStyleSheet(clickableFrameStyle("background: rgba(255,255,255,0.04); border-radius: 10px;"));
      auto* row = new QHBoxLayout(tile);
      row->setContentsMargins(10, 8, 10, 8);
      row->addWidget(iconLabel("usb", 24, connected ? argb(kPrimary) : QColor(255, 255, 255, 150), tile));
      auto* names = new QVBoxLayout();
      names->setSpacing(0);
      names->addWidget(plainLabel(qs(device.name), tile, 14, true));
      names->addWidget(plainLabel(qs(device.id), tile, 11, false, QColor(255, 255, 255, 130)));
      row->addLayout(names, 1);
      // The handler outlives this loop, and a reload may replace the model's list, so it keeps its
      // own copy of the device.
      const MidiDevice target = device;
      // The tile and its button share this handler. A connected device shows a chip in place of
      // the button, so there a click on the tile is the way to toggle it.
      auto toggle = [self, target] {
        if (self) self->_model->toggleDevice(target);
      };
      if (connected) {
        QLabel* chip = plainLabel("Conectado", tile, 12, true, argb(kPrimary));
        chip->setObjectName("midiConnectedChip");
        chip->setWordWrap(false);
        chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px;")
                                .arg(cssColour(kPrimary), cssColour(kPrimary, 0.16)));
        row->addWidget(chip);
      } else {
        QPushButton* connect = styledButton("Conectar", "midiConnect", true, tile);
        row->addWidget(connect);
        // The local button named connect hides the inherited function of that name, hence the
        // qualified call.
        QObject::connect(connect, &QPushButton::clicked, tile, toggle);
      }
      tile->onClick = toggle;
      rows->addWidget(tile);
    }
  }
  auto* refresh = new QPushButton(materialIcon("refresh", 18, argb(kPrimary)), "Atualizar lista", _list);
  refresh->setObjectName("midiRefresh");
  refresh->setFlat(true);
  refresh->setCursor(Qt::PointingHandCursor);
  refresh->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px; text-align: left; }")
                             .arg(cssColour(kPrimary)));
  connect(refresh, &QPushButton::clicked, this, [self] {
    if (self) self->_model->loadDevices();
  });
  rows->addWidget(refresh, 0, Qt::AlignLeft);

  auto* line = new QFrame(_list);
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(255,255,255,0.12);");
  rows->addWidget(line);
  rows->addWidget(sectionTitle("Mapeamento de ações", _list));
  rows->addWidget(plainLabel("Pressione \"Capturar\" e depois toque a tecla/pedal no seu controller.", _list, 12, false,
                             QColor(255, 255, 255, 150)));

  // While a capture waits, the banner takes the place of all action rows, so no second capture and
  // no removal can be started from here. The device rows above stay usable.
  if (_model->capturing()) {
    auto* banner = new QFrame(_list);
    banner->setObjectName("midiCapturing");
    // The selector names the banner because QLabel derives from QFrame; a bare QFrame rule would
    // put the border around the labels inside too.
    banner->setStyleSheet(QStringLiteral("QFrame#midiCapturing { border: 1px solid %1; border-radius: 12px;"
                                         " background: %2; }")
                              .arg(cssColour(kPrimary, 0.6), cssColour(kPrimary, 0.08)));
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(14, 12, 14, 12);
    auto* top = new QHBoxLayout();
    auto* spinner = new QProgressBar(banner);
    spinner->setRange(0, 0);
    spinner->setFixedSize(22, 6);
    spinner->setTextVisible(false);
    top->addWidget(spinner);
    // With no action set, the quotes stay empty instead of the optional being read without a
    // value.
    QLabel* waiting = plainLabel(
        qs("Aguardando sinal MIDI para \"" + _model->capturingAction().value_or("") + "\"..."), banner, 14, true);
    waiting->setObjectName("midiCapturingText");
    top->addWidget(waiting, 1);
    column->addLayout(top);
    column->addWidget(plainLabel("Pressione a tecla ou pedal no seu controller MIDI agora.", banner, 12, false,
                                 QColor(255, 255, 255, 160)));
    QPushButton* cancel = styledButton("Cancelar", "midiCancelCapture", true, banner);
    column->addWidget(cancel, 0, Qt::AlignLeft);
    connect(cancel, &QPushButton::clicked, this, [self] {
      if (self) self->_model->cancelCapture();
    });
    rows->addWidget(banner);
  } else {
    for (const MidiSheetAction& action : midiSheetActions()) {
      // This one lookup decides the mapping text, whether a remove button exists and whether the
      // capture button offers a first or a new assignment.
      const std::optional<std::string> key = _model->mappedKeyFor(action.id);
      auto* row = new QFrame(_list);
      row->setObjectName(qs("midiAction_" + action.id));
      auto* line2 = new QHBoxLayout(row);
      line2->setContentsMargins(4, 6, 4, 6);
      line2->addWidget(iconLabel(qs(action.icon), 26, QColor(255, 255, 255, 220), row));
      auto* names = new QVBoxLayout();
      names->setSpacing(0);
      names->addWidget(plainLabel(qs(action.label), row, 14, true));
      QLabel* mapped = key ? plainLabel(qs(midiKeyLabel(*key)), row, 12, true, argb(kPrimary))
                           : plainLabel("Não mapeado", row, 12, false, QColor(255, 255, 255, 130));
      mapped->setObjectName(qs("midiMapped_" + action.id));
      names->addWidget(mapped);
      line2->addLayout(names, 1);
      if (key) {
        auto* remove = new QToolButton(row);
        remove->setObjectName(qs("midiRemove_" + action.id));
        remove->setIcon(materialIcon("close", 18, QColor(255, 255, 255, 180)));
        remove->setToolTip("Remover mapeamento");
        remove->setAccessibleName("Remover mapeamento");
        remove->setAutoRaise(true);
        line2->addWidget(remove);
        // Removal needs the raw key, not the label shown, and a copy of it, since the optional
        // ends with this pass of the loop.
        const std::string k = *key;
        connect(remove, &QToolButton::clicked, this, [self, k] {
          if (self) self->_model->removeMapping(k);
        });
      }
      QPushButton* capture = styledButton(key ? "Reatribuir" : "Capturar", qs("midiCapture_" + action.id), false, row);
      line2->addWidget(capture);
      const std::string id = action.id;
      // The capture is handed to spawn() and not waited for here, so the click handler does not
      // depend on its result; the banner and the new mapping appear through later rebuilds.
      connect(capture, &QPushButton::clicked, this, [self, id] {
        if (self) spawn(self->_model->captureAction(id));
      });
      rows->addWidget(row);
    }
  }
  // Takes up the spare height, so a short list stays at the top.
  rows->addStretch(1);
}

}  // namespace corvane
