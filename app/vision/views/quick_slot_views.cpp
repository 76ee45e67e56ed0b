/*
 * Draws the three quick slot cards and runs the edit and clear dialogs behind them. A card keeps
 * its own copy of the pose and redraws from it in restyle(), while button clicks travel outwards
 * through std::function callbacks, from card to row to whoever owns the row. The edit dialog
 * changes a model held inside it and hands over one answer when it ends. Two coroutines wrap the
 * dialogs: the dialog's callback and its destroyed signal both try to settle a shared state, the
 * first one wins, and the waiting coroutine then resumes with that result.
 */
#include "app/vision/views/quick_slot_views.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "app/vision/views/action_config_panels.h"
#include "app/vision/views/vision_panel_kit.h"
#include "app/vision/vision_quick_slots.h"
#include "base/async.h"

namespace corvane {

using namespace vision_kit;

namespace {

QColor dim() { return darkTheme() ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61); }

// A filled button spends `colour` on the background and turns text and icon white; otherwise
// `colour` tints the text and icon over a transparent background. The icon is tinted here because
// the style sheet's color rule does not reach a pixmap icon.
QPushButton* button(const QString& text, const QString& icon, const QColor& colour, bool filled, bool outlined,
                    QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setAccessibleName(text);
  const QColor fg = filled ? QColor(Qt::white) : colour;
  if (!icon.isEmpty()) {
    b->setIcon(materialIcon(icon, 16, fg));
    b->setIconSize(QSize(16, 16));
  }
  // The four values go through a single arg() call, so a % inside an inserted value is not taken
  // for another placeholder. The focus rule is needed because a styled border replaces the native
  // look, focus frame included.
  b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:%3;border-radius:8px;padding:6px 12px;"
                                  "font-weight:bold;}QPushButton:focus{border:2px solid %4;}")
                       .arg(css(fg), filled ? css(colour) : QStringLiteral("transparent"),
                            outlined ? QStringLiteral("1px solid ") + css(colour) : QStringLiteral("none"),
                            css(textColour(), 0.7)));
  return b;
}

// Dark whatever darkTheme() says, which is why the dialogs give their labels fixed white and grey
// colours.
void styleDarkDialog(QDialog* dialog) {
  dialog->setStyleSheet(QStringLiteral("QDialog{background:#1E1E2C;border:1px solid rgba(255,255,255,30);"
                                       "border-radius:16px;}"));
}

}  // namespace

// ===== card =====

class QuickSlotCard::Preview : public QWidget {
 public:
  explicit Preview(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }
  // Points into the card's own _pose and is not owned. Null means an empty slot; restyle() sets it
  // again after each change of pose.
  const PoseGesture* pose = nullptr;
  QColor colour;
  SnapshotPainter painter;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the antialiased outline is not cut at the widget's edge: of 96 pixels
    // the box takes 1 to 95, with its centre at 48.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(QColor(128, 128, 128, 70), 1));
    p.setBrush(QColor(0, 0, 0, darkTheme() ? 60 : 12));
    p.drawRoundedRect(box, 10, 10);
    if (!pose) {
      paintMaterialIcon(p, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32), QStringLiteral("add"),
                        QColor(0x9E, 0x9E, 0x9E));
      return;
    }
    // Leaves 78 by 78 pixels, from 9 to 87, for the pose.
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    // A painter that has been set replaces the dots entirely; it gets the inner square and must
    // scale the landmarks itself.
    if (painter) {
      painter(p, inner, *pose, colour);
      return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const auto& point : pose->landmarkSnapshot) {
      // Both coordinates are read below, so an entry with fewer than two numbers is skipped.
      if (point.size() < 2) continue;
      // Snapshot coordinates are fractions of the square. With x = 0.5 the dot lands at 9 + 0.5 *
      // 78 = 48; x = 1.2 is held at 1 and lands at 87, where its radius of 2.5 still fits inside
      // the outline.
      const double x = std::clamp(point[0], 0.0, 1.0);
      const double y = std::clamp(point[1], 0.0, 1.0);
      p.drawEllipse(QPointF(inner.left() + x * inner.width(), inner.top() + y * inner.height()), 2.5, 2.5);
    }
  }
};

QuickSlotCard::QuickSlotCard(VisionSlot slot, QWidget* parent) : QFrame(parent), _slot(slot) {
  const QuickSlotLook look = quickSlotLook(slot);
  const QColor colour = argb(look.colour);
  // Must be set before restyle() runs, which builds its style sheet selector from this name.
  setObjectName(QStringLiteral("quickSlotCard_") + qs(memberName(slot)));
  setMinimumWidth(170);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(iconLabel(qs(look.icon), 20, colour, this));
  header->addWidget(textLabel(qs(look.title), this, 15, true, colour));
  header->addStretch(1);
  layout->addLayout(header);
  _source = textLabel(QString(), this, 11, false, dim());
  // An empty card keeps the line, so the three titles stay level.
  QSizePolicy keep = _source->sizePolicy();
  // Hidden widgets normally give up their place in a layout; this makes _source hold its height
  // while setVisible(false) is in force.
  keep.setRetainSizeWhenHidden(true);
  _source->setSizePolicy(keep);
  layout->addWidget(_source);
  _preview = new Preview(this);
  _preview->colour = colour;
  layout->addWidget(_preview, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  _edit = button(QStringLiteral("Editar"), QString(), colour, false, true, this);
  _edit->setObjectName(QStringLiteral("quickSlotEdit_") + qs(memberName(slot)));
  _clear = button(QStringLiteral("Limpar"), QString(), QColor(0x9E, 0x9E, 0x9E), false, false, this);
  _clear->setObjectName(QStringLiteral("quickSlotClear_") + qs(memberName(slot)));
  _record = button(QStringLiteral("Gravar"), QStringLiteral("fiber_manual_record"), colour, true, false, this);
  _record->setObjectName(QStringLiteral("quickSlotRecord_") + qs(memberName(slot)));
  _record->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(_edit, 1);
  buttons->addWidget(_clear);
  buttons->addWidget(_record, 1);
  layout->addLayout(buttons);
  // The callback is looked up at click time, not now, so the owner can assign or replace it after
  // building the card. An unset one makes the click do nothing. The two buttons below work the
  // same way.
  QObject::connect(_edit, &QPushButton::clicked, this, [this] {
    if (onEdit) onEdit(_slot);
  });
  QObject::connect(_clear, &QPushButton::clicked, this, [this] {
    if (onClear) onClear(_slot);
  });
  QObject::connect(_record, &QPushButton::clicked, this, [this] {
    if (onRecord) onRecord(_slot);
  });
  // Comes last because it touches the label, the preview and all three buttons; with no pose yet,
  // the card starts out empty.
  restyle();
}

// Passing nullopt empties the card. Assigning _pose can invalidate what the preview points to, so
// restyle() has to follow before control returns to the event loop and a paint can happen.
void QuickSlotCard::setPose(std::optional<PoseGesture> pose) {
  _pose = std::move(pose);
  restyle();
}

void QuickSlotCard::setSnapshotPainter(SnapshotPainter painter) {
  _preview->painter = std::move(painter);
  _preview->update();
}

// Brings the whole card in line with _pose: an assigned slot shows source, "Editar" and "Limpar"
// in the slot's colour, an empty one shows "Gravar" on grey.
void QuickSlotCard::restyle() {
  const QColor colour = argb(quickSlotLook(_slot).colour);
  const bool assigned = _pose.has_value();
  _source->setVisible(assigned);
  _source->setText(assigned ? qs(poseSourceText(_pose->poseSource)) : QString());
  // The address stays good as long as _pose is neither reset nor replaced, hence the null for an
  // empty slot.
  _preview->pose = assigned ? &*_pose : nullptr;
  _preview->update();
  _edit->setVisible(assigned);
  _clear->setVisible(assigned);
  _record->setVisible(!assigned);
  // The selector names this one frame. A bare QFrame rule would also match the labels inside,
  // since QLabel derives from QFrame, and give them the border and background too.
  const QString name = objectName();
  setStyleSheet(assigned ? QStringLiteral("QFrame#%1{background:%2;border:1.5px solid %3;border-radius:14px;}")
                               .arg(name, css(colour, 0.12), css(colour))
                         : QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                               .arg(name, css(QColor(128, 128, 128), 0.06), css(QColor(0x9E, 0x9E, 0x9E), 0.5)));
}

QuickSlotCardsRow::QuickSlotCardsRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("quickSlotCards"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  // This order is the order on screen. The place in _cards comes from the enum value instead, so
  // the three values must stay within 0 to 2 and differ from one another.
  for (VisionSlot slot : {VisionSlot::go, VisionSlot::stop, VisionSlot::back}) {
    auto* card = new QuickSlotCard(slot, this);
    // Forwards to the row's own callback, read at click time, so the owner may set it after the
    // row and its cards exist.
    card->onRecord = [this](VisionSlot s) {
      if (onRecord) onRecord(s);
    };
    card->onEdit = [this](VisionSlot s) {
      if (onEdit) onEdit(s);
    };
    card->onClear = [this](VisionSlot s) {
      if (onClear) onClear(s);
    };
    layout->addWidget(card, 1);
    _cards[static_cast<std::size_t>(slot)] = card;
  }
}

// The constructor filled all three entries, so no null check is needed. A slot without a pose
// turns its card back to the empty look.
void QuickSlotCardsRow::refresh(const VisionQuickSlots& quickSlots) {
  for (QuickSlotCard* card : _cards) card->setPose(quickSlots.pose(card->slot()));
}

// The painter is copied into each card, so anything it captures by reference or pointer must
// outlive the row.
void QuickSlotCardsRow::setSnapshotPainter(const SnapshotPainter& painter) {
  for (QuickSlotCard* card : _cards) card->setSnapshotPainter(painter);
}

// ===== edit dialog =====

QuickSlotEditDialog::QuickSlotEditDialog(VisionSlot slot, PoseGesture pose, QWidget* parent)
    : QDialog(parent), _model(slot, std::move(pose)) {
  setObjectName(QStringLiteral("quickSlotEditDialog"));
  // Closing the dialog also deletes it, through the event loop rather than at once. Callers must
  // not delete it themselves or keep a plain pointer past the answer.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setWindowTitle(qs(_model.title()));
  styleDarkDialog(this);
  setMaximumWidth(420);
  setMinimumWidth(360);
  const QColor white(Qt::white);
  const QColor grey(0xBD, 0xBD, 0xBD);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(18, 14, 18, 14);
  outer->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(iconLabel(QStringLiteral("tune"), 22, argb(kAmber), this));
  header->addWidget(textLabel(qs(_model.title()), this, 16, true, white), 1);
  auto* close = new QPushButton(this);
  close->setObjectName(QStringLiteral("quickSlotEditClose"));
  close->setAccessibleName(QStringLiteral("Fechar"));
  close->setIcon(materialIcon(QStringLiteral("close"), 20, grey));
  close->setFlat(true);
  close->setFixedSize(30, 30);
  header->addWidget(close);
  outer->addLayout(header);
  outer->addWidget(divider(this));

  auto* scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
  auto* content = new QWidget(scroll);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 4, 0);
  body->setSpacing(10);
  // Called after the layout is installed on `content`; a layout added later would leave the
  // content without a proper size.
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* holdHeader = new QHBoxLayout;
  holdHeader->addWidget(textLabel(QStringLiteral("Tempo de confirmação"), content, 13, true, white));
  holdHeader->addStretch(1);
  _band = textLabel(QString(), content, 12, true);
  _band->setObjectName(QStringLiteral("holdTimeBand"));
  holdHeader->addWidget(_band);
  body->addLayout(holdHeader);
  _hold = new StepSlider(static_cast<double>(QuickSlotEditModel::kMinHoldMs),
                         static_cast<double>(QuickSlotEditModel::kMaxHoldMs), 28, argb(kAmber), false, content);
  _hold->slider()->setObjectName(QStringLiteral("holdTimeSlider"));
  // Set before onChanged is assigned, so placing the slider at its start cannot write back into
  // the model.
  _hold->setValue(static_cast<double>(_model.sliderHoldMs()));
  // Dragging changes the model first and then redraws, so the band text is read from the value
  // just stored.
  _hold->onChanged = [this](double ms) {
    _model.setHoldTimeMs(ms);
    refresh();
  };
  body->addWidget(_hold);

  // When the model wants no detection row, the _hands entries stay null and refresh() skips them.
  if (_model.showsDetectionRow()) {
    body->addWidget(textLabel(QStringLiteral("Detectar com"), content, 13, true, white));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(6);
    // The order must match the array in refresh(), which pairs chips and modes by index alone. A
    // swap in one place would highlight the wrong chip.
    const std::array<std::pair<HandDetectionMode, QString>, 3> modes = {{
        {HandDetectionMode::leftOnly, QStringLiteral("Esq.")},
        {HandDetectionMode::both, QStringLiteral("Ambas")},
        {HandDetectionMode::rightOnly, QStringLiteral("Dir.")},
    }};
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const HandDetectionMode mode = modes[i].first;
      auto* chip = new ChoiceChip(modes[i].second, QString(), argb(kAmber), content);
      chip->setObjectName(QStringLiteral("detectHands_") + qs(memberName(mode)));
      chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      segments->addWidget(chip, 1);
      _hands[i] = chip;
      // The chip does not decide its own look: the click stores the mode, and refresh() then marks
      // the chip that matches the model and unmarks the others.
      QObject::connect(chip, &QPushButton::clicked, this, [this, mode] {
        _model.setDetectionMode(mode);
        refresh();
      });
    }
    body->addLayout(segments);
  }

  if (_model.showsStopPanel()) {
    // The panel starts from the model's action and reports changes back into it, so they are in
    // the model when "Salvar" asks for saved().
    auto* stop = new StopActionConfigPanel(
        _model.action(), [this](const PoseAction& action) { _model.setAction(action); }, content);
    body->addWidget(stop);
  }

  auto* rerecord = button(QStringLiteral("Regravar gesto"), QStringLiteral("fiber_manual_record"), argb(kOrange), false,
                          true, content);
  rerecord->setObjectName(QStringLiteral("quickSlotRerecord"));
  body->addWidget(rerecord);
  body->addStretch(1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = button(QStringLiteral("Cancelar"), QString(), grey, false, false, this);
  cancel->setObjectName(QStringLiteral("quickSlotEditCancel"));
  auto* save = button(QStringLiteral("Salvar"), QStringLiteral("save"), argb(kAmber), true, false, this);
  save->setObjectName(QStringLiteral("quickSlotEditSave"));
  // Enter presses this button as long as no other push button has the focus.
  save->setDefault(true);
  actions->addWidget(cancel);
  actions->addWidget(save);
  outer->addLayout(actions);

  // The answer has three forms: monostate for leaving without a result, the rerecord marker, and
  // the edited pose from saved().
  QObject::connect(close, &QPushButton::clicked, this, [this] { answer(std::monostate{}); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { answer(std::monostate{}); });
  QObject::connect(rerecord, &QPushButton::clicked, this, [this] { answer(QuickSlotEditResult::rerecord); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { answer(_model.saved()); });
  // Escape or a close by the window system: no answer.
  QObject::connect(this, &QDialog::finished, this, [this](int) {
    // Closing from within answer() also emits finished, but by then _answered is set and nothing
    // more is sent.
    if (!_answered) answer(std::monostate{});
  });
  // Fills the band label, created empty above, and marks the starting chip.
  refresh();
}

// Sends no answer of its own. If a parent deletes the dialog while it is open, askQuickSlotEdit()
// learns of it from the destroyed signal.
QuickSlotEditDialog::~QuickSlotEditDialog() = default;

void QuickSlotEditDialog::refresh() {
  const HoldTimeBand band = _model.band();
  _band->setText(qs(band.text));
  _band->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(argb(band.colour))));
  const std::array<HandDetectionMode, 3> modes = {HandDetectionMode::leftOnly, HandDetectionMode::both,
                                                  HandDetectionMode::rightOnly};
  for (std::size_t i = 0; i < _hands.size(); ++i) {
    if (_hands[i]) _hands[i]->setChosen(_model.detectionMode() == modes[i]);
  }
}

// Every way out ends here, and the first call wins. The flag is set before close(), because
// close() emits finished and comes back in while this call is still running.
void QuickSlotEditDialog::answer(QuickSlotEditAnswer value) {
  if (_answered) return;
  _answered = true;
  // Taken out of the member so that it runs once and its captures are released on return. A
  // moved-from std::function has no guaranteed state, hence the explicit null.
  auto answered = std::move(onAnswered);
  onAnswered = nullptr;
  // The dialog is gone from the screen before the callback runs, as that may resume a flow that
  // opens something else. When finished led here it is already hidden and needs no second close.
  if (isVisible()) close();
  if (answered) answered(value);
}

// ===== awaited dialogs =====

namespace {

// Meeting point of a dialog and the coroutine waiting for it. `answer` starts value-initialised,
// and `finished` marks that it has been decided.
template <typename T>
struct AnswerState {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // read by StateAwaiter
  T answer{};
};

// The first value is kept and later ones are dropped. That is the normal course, not a rarity: a
// dialog that answered is deleted soon after, and its destroyed signal then calls this again with
// the "no answer" value.
template <typename T>
void settle(const std::shared_ptr<AnswerState<T>>& state, const T& value) {
  if (state->finished) return;
  // Flag and answer are written before resume(), since the coroutine may run on and read the
  // answer inside that call.
  state->finished = true;
  state->answer = value;
  state->waiter.resume();
}

// Builds and opens the confirmation, then returns while it is still on screen. `answered` gets
// true for "Limpar" and false for "Cancelar", Escape or a close by the window system.
QDialog* openClearDialog(QWidget* parent, VisionSlot slot, std::function<void(bool)> answered) {
  const ClearSlotTexts texts = clearSlotTexts(slot);
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("quickSlotClearDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(qs(texts.title));
  styleDarkDialog(dialog);
  dialog->setMinimumWidth(340);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 16, 20, 14);
  layout->setSpacing(10);
  layout->addWidget(textLabel(qs(texts.title), dialog, 16, true, QColor(Qt::white)));
  QLabel* text = textLabel(qs(texts.text), dialog, 13, false, QColor(0xBD, 0xBD, 0xBD));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = button(QStringLiteral("Cancelar"), QString(), QColor(0xBD, 0xBD, 0xBD), false, false, dialog);
  cancel->setObjectName(QStringLiteral("quickSlotClearCancel"));
  auto* confirm = button(QStringLiteral("Limpar"), QString(), argb(kRed), true, false, dialog);
  confirm->setObjectName(QStringLiteral("quickSlotClearConfirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  // `finish` is copied into three connections, so the flag lives behind a shared pointer; a plain
  // captured bool would give each copy its own.
  auto done = std::make_shared<bool>(false);
  auto finish = [dialog, done, answered = std::move(answered)](bool yes) {
    if (*done) return;
    *done = true;
    // Emits finished, which calls finish(false) from inside this call. The flag set just above
    // turns that away, so a "yes" is not overtaken by a "no".
    dialog->close();
    if (answered) answered(yes);
  };
  QObject::connect(cancel, &QPushButton::clicked, dialog, [finish] { finish(false); });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [finish] { finish(true); });
  QObject::connect(dialog, &QDialog::finished, dialog, [finish](int) { finish(false); });
  // open() returns at once, unlike exec(), so no nested event loop runs while the coroutine waits.
  dialog->open();
  return dialog;
}

}  // namespace

Task<QuickSlotEditAnswer> askQuickSlotEdit(QPointer<QWidget> parent, VisionSlot slot, PoseGesture pose) {
  // The QPointer turns null when the widget is destroyed, so a parent lost before this point gives
  // an empty answer instead of a dialog without a parent.
  if (!parent) co_return QuickSlotEditAnswer{};
  // Shared because the dialog is deleted later than it answers: its destroyed handler can run
  // after this coroutine has finished and still needs a state to look at.
  auto state = std::make_shared<AnswerState<QuickSlotEditAnswer>>();
  auto* dialog = new QuickSlotEditDialog(slot, std::move(pose), parent);
  dialog->onAnswered = [state](const QuickSlotEditAnswer& value) { settle(state, value); };
  // Deleted with its parent before an answer: no answer.
  QObject::connect(dialog, &QObject::destroyed, [state] { settle(state, QuickSlotEditAnswer{}); });
  dialog->open();
  detail::StateAwaiter<AnswerState<QuickSlotEditAnswer>> awaiter{state};  // named for g++ 12
  co_await awaiter;
  // Moving the pose out is fine here: `finished` is set, so a late settle() returns without
  // touching the answer.
  co_return std::move(state->answer);
}

Task<bool> askClearQuickSlot(QPointer<QWidget> parent, VisionSlot slot) {
  if (!parent) co_return false;
  auto state = std::make_shared<AnswerState<bool>>();
  // The dialog is already open when the destroyed handler is attached below. Nothing slips between
  // the two, as clicks arrive through the event loop, which does not run here.
  QDialog* dialog = openClearDialog(parent, slot, [state](bool yes) { settle(state, yes); });
  QObject::connect(dialog, &QObject::destroyed, [state] { settle(state, false); });
  detail::StateAwaiter<AnswerState<bool>> awaiter{state};  // named for g++ 12
  co_await awaiter;
  co_return state->answer;
}

// Fills in two steps of the host and leaves the rest to the caller. The lambdas hold a QPointer,
// not a raw pointer, so a host that outlives the widget gets "no" or an empty answer from them.
QuickSlotFlowHost quickSlotDialogsHost(QPointer<QWidget> parent) {
  QuickSlotFlowHost host;
  host.confirmClear = [parent](VisionSlot slot) { return askClearQuickSlot(parent, slot); };
  host.editPose = [parent](VisionSlot slot, PoseGesture pose) {
    return askQuickSlotEdit(parent, slot, std::move(pose));
  };
  return host;
}

}  // namespace corvane
