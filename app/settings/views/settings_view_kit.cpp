/*
 * Supplies styled labels, colour strings, a sheet that overlays its parent, and modal dialogs. The
 * sheet follows its parent's size, reports presses outside its panel, and on closing hides,
 * schedules its own deletion and then runs its callback. openButtonsDialog() is the base of the
 * dialogs: the message and choice forms hand it a body, and askButtonsDialog() wraps the message
 * form in a coroutine. Opening a dialog returns at once and the answer comes later through a
 * callback, with nullopt for a dialog closed without a choice.
 */
#include "app/settings/views/settings_view_kit.h"

#include <exception>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

// Falls back to the current texts both when there is no source and when the source returns null.
std::unique_ptr<AppLocalizations> textsFrom(const TextsSource& source) {
  if (source) {
    if (auto texts = source()) return texts;
  }
  return AppLocalizations::current();
}

// `alpha` scales the colour's own alpha instead of replacing it: 0xFF48ACC0 with 0.14 gives
// rgba(72,172,192,0.140), and a colour already at half alpha would get 0.070. arg() ignores the
// system locale here, so the decimal mark stays a point, as stylesheets need.
QString cssColour(std::uint32_t value, double alpha) {
  QColor c = argb(value);
  c.setAlphaF(c.alphaF() * alpha);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The `QWidget > QWidget` step reaches the viewport's child, the scrolled page, which could
// otherwise paint its own background over the sheet's.
QString scrollAreaStyle() {
  return QStringLiteral(
      "QScrollArea { background: transparent; border: none; }"
      " QScrollArea > QWidget > QWidget { background: transparent; }"
      " QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
      " QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 4px; min-height: 30px; }"
      " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, bool bold, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  return label;
}

// Runs `write`, then the callback that `finished` returns, even if the write failed. `finished` is
// asked only after the write and only while the widget lives, so it can return whatever callback
// is current then, or an empty one for none.
void writeFlagThenFinish(QObject* widget, std::function<Task<void>()> write,
                         std::function<std::function<void()>()> finished) {
  spawn([](QPointer<QObject> self, std::function<Task<void>()> writeFlag,
           std::function<std::function<void()>()> finishedOf) -> Task<void> {
    std::exception_ptr failure;
    try {
      Task<void> marking = writeFlag();
      co_await std::move(marking);
    } catch (...) {
      // Held back so that a failed write doesn't skip the finish step, and rethrown after it so
      // that the failure still leaves the coroutine.
      failure = std::current_exception();
    }
    if (self) {
      auto done = finishedOf();
      if (done) done();
    }
    if (failure) std::rethrow_exception(failure);
  }(QPointer<QObject>(widget), std::move(write), std::move(finished)));
}

QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(materialIconPixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
  label->setFixedSize(size, size);
  label->setStyleSheet(QStringLiteral("background: transparent;"));
  return label;
}

// ----------------------------------------------------------------- SheetOverlay

SheetOverlay::SheetOverlay(QWidget* parent, double heightFraction, bool fullPage, std::uint32_t panelArgb)
    : QWidget(parent), _panel(new QFrame(this)), _fraction(heightFraction), _fullPage(fullPage) {
  setAttribute(Qt::WA_NoSystemBackground);
  _panel->setObjectName("sheetPanel");
  const QString radius = fullPage ? "0px" : "20px";
  // The object name in the selector keeps the background and rounded corners off other frames
  // nested in the panel.
  _panel->setStyleSheet(QStringLiteral("QFrame#sheetPanel { background: %1; border-top-left-radius: %2;"
                                       " border-top-right-radius: %2; }")
                            .arg(cssColour(panelArgb), radius));
  // No layout manages the overlay, so it has to watch its parent to keep the same size.
  if (parent) parent->installEventFilter(this);
  place();
  raise();
  show();
}

void SheetOverlay::setHeightFraction(double fraction) {
  _fraction = fraction;
  place();
}

// Covers the whole parent and stands the panel on its bottom edge. With a parent 1000 high and a
// fraction of 0.9, h is 900 and the panel starts at y = 100; a full page takes the whole height
// and starts at 0.
void SheetOverlay::place() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  const int h = _fullPage ? height() : static_cast<int>(height() * _fraction);
  _panel->setGeometry(0, height() - h, width(), h);
}

bool SheetOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
  return QWidget::eventFilter(watched, event);
}

void SheetOverlay::mousePressEvent(QMouseEvent* event) {
  if (!_panel->geometry().contains(event->position().toPoint())) {
    if (onDismissRequested) onDismissRequested();
  }
  // Accepted inside the panel as well, or a press that no control took would go on to the parent
  // under the sheet.
  event->accept();
}

void SheetOverlay::paintEvent(QPaintEvent*) {
  if (_fullPage) return;
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 140));
}

// Later calls do nothing. The callback is moved to a local and the member cleared before it runs,
// so it cannot run twice. deleteLater() leaves the sheet alive through the callback and for
// callers still on the stack, such as mousePressEvent().
void SheetOverlay::closeSheet() {
  if (_closing) return;
  _closing = true;
  hide();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  auto closedCallback = std::move(onClosed);
  onClosed = nullptr;
  deleteLater();
  if (closedCallback) closedCallback();
}

// ----------------------------------------------------------------- dialogs

namespace {

QPushButton* dialogButton(const DialogButton& spec, QWidget* parent) {
  auto* button = new QPushButton(spec.text, parent);
  button->setObjectName(spec.objectName);
  // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter press
  // one without a deliberate choice.
  button->setAutoDefault(false);
  button->setMinimumHeight(34);
  if (spec.argb != 0) {
    if (spec.filled)
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                           " padding: 6px 16px; font-weight: bold; }")
                                .arg(cssColour(spec.argb)));
    else
      button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                           " padding: 6px 12px; font-weight: bold; }")
                                .arg(cssColour(spec.argb)));
  }
  return button;
}

}  // namespace

// Returns without waiting for an answer. The dialog takes over `body` and deletes itself on
// closing, so the returned pointer must not be used past that. `answered` gets the index of the
// pressed button, or nullopt after Escape or the window's close button.
QDialog* openButtonsDialog(QWidget* parent, const QString& objectName, const QString& icon, const QColor& iconColour,
                           const QString& title, QWidget* body, const std::vector<DialogButton>& buttons,
                           std::function<void(std::optional<int>)> answered) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(title);
  applyTheme(dialog, AppTheme::current().colors);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: #1E1E2C; }"));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 18, 20, 14);
  layout->setSpacing(12);
  auto* titleRow = new QHBoxLayout();
  if (!icon.isEmpty()) titleRow->addWidget(iconLabel(icon, 22, iconColour, dialog));
  titleRow->addWidget(plainLabel(title, dialog, 17, true), 1);
  layout->addLayout(titleRow);
  if (body) {
    body->setParent(dialog);
    layout->addWidget(body, 1);
  }
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // Shared by the button handlers and the finished handler, which outlive this call. The index has
  // to be written before done(), because done() emits finished, whose handler reads it.
  auto answer = std::make_shared<std::optional<int>>();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* button = dialogButton(buttons[i], dialog);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer, i] {
      *answer = static_cast<int>(i);
      dialog->done(QDialog::Accepted);
    });
  }
  layout->addLayout(row);
  dialog->setMinimumWidth(380);
  QObject::connect(dialog, &QDialog::finished, dialog, [answer, answered] {
    if (answered) answered(*answer);
  });
  dialog->open();
  return dialog;
}

QDialog* openMessageDialog(QWidget* parent, const QString& objectName, const QString& icon, const QColor& iconColour,
                           const QString& title, const QString& text, const std::vector<DialogButton>& buttons,
                           std::function<void(std::optional<int>)> answered) {
  QLabel* body = plainLabel(text, nullptr, 14, false, QColor(255, 255, 255, 200));
  body->setObjectName(objectName + "Text");
  body->setMaximumWidth(520);
  return openButtonsDialog(parent, objectName, icon, iconColour, title, body, buttons, std::move(answered));
}

// Shows the entries as a scrolled list where one click picks and closes. There are no bottom
// buttons, so the button index stays empty and is ignored; `picked` carries the chosen id instead,
// and nullopt means closed without a pick.
QDialog* openChoiceDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                          const std::vector<ChoiceEntry>& entries, std::function<void(std::optional<std::string>)> chosen) {
  auto* body = new QWidget();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  if (!text.isEmpty()) layout->addWidget(plainLabel(text, body, 13, false, QColor(255, 255, 255, 170)));
  auto picked = std::make_shared<std::optional<std::string>>();
  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* list = new QWidget();
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  // The dialog doesn't exist yet, so the buttons are kept with their ids and connected once it
  // does.
  std::vector<std::pair<QPushButton*, std::string>> options;
  for (const ChoiceEntry& entry : entries) {
    if (entry.kind == ChoiceEntry::heading) {
      auto* heading = plainLabel(entry.text, list, 12, true, QColor(158, 158, 158));
      heading->setContentsMargins(4, 10, 4, 4);
      listLayout->addWidget(heading);
    } else if (entry.kind == ChoiceEntry::divider) {
      auto* line = new QFrame(list);
      line->setFixedHeight(1);
      line->setStyleSheet("background: rgba(255,255,255,0.12);");
      listLayout->addWidget(line);
    } else {
      auto* button = new QPushButton(list);
      button->setObjectName(QStringLiteral("choice_%1").arg(qs(entry.id)));
      button->setAccessibleName(entry.text);
      button->setFlat(true);
      button->setCursor(Qt::PointingHandCursor);
      button->setMinimumHeight(entry.subtitle.isEmpty() ? 40 : 52);
      button->setStyleSheet("QPushButton { text-align: left; border: none; border-radius: 6px; padding: 4px; }"
                            " QPushButton:hover { background: rgba(255,255,255,0.06); }");
      auto* row = new QHBoxLayout(button);
      row->setContentsMargins(8, 4, 8, 4);
      if (!entry.icon.isEmpty()) row->addWidget(iconLabel(entry.icon, 22, argb(entry.argb), button));
      auto* texts = new QVBoxLayout();
      texts->setSpacing(0);
      QLabel* main = plainLabel(entry.text, button, 14, false,
                                entry.id == "clear" ? argb(entry.argb) : QColor(255, 255, 255));
      main->setAttribute(Qt::WA_TransparentForMouseEvents);
      texts->addWidget(main);
      if (!entry.subtitle.isEmpty()) {
        QLabel* sub = plainLabel(entry.subtitle, button, 11, false, QColor(255, 255, 255, 140));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
      }
      row->addLayout(texts, 1);
      listLayout->addWidget(button);
      options.emplace_back(button, entry.id);
    }
  }
  listLayout->addStretch(1);
  scroll->setWidget(list);
  // 42 pixels for an entry plus 8, up to 540: 5 entries ask for at least 218, while 13 would come
  // to 554 and are capped at 540, leaving the rest to scrolling.
  scroll->setMinimumHeight(std::min<int>(540, static_cast<int>(entries.size()) * 42 + 8));
  layout->addWidget(scroll, 1);
  QDialog* dialog = openButtonsDialog(parent, objectName, QString(), QColor(), title, body, {},
                                      [picked, chosen](std::optional<int>) {
                                        if (chosen) chosen(*picked);
                                      });
  // The dialog is already open, but no click can arrive before control returns to the event loop.
  // Each handler copies its id, since `options` ends with this call.
  for (auto& [button, id] : options) {
    const std::string value = id;
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, picked, value] {
      *picked = value;
      dialog->done(QDialog::Accepted);
    });
  }
  return dialog;
}

namespace {
struct DialogAnswerState {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // read by StateAwaiter
  std::optional<int> answer;
};
}  // namespace

// Takes its arguments by value because the coroutine's frame must own them. Gives the button
// index, or nullopt if the parent is gone, the dialog is closed without a button, or it is
// destroyed first.
Task<std::optional<int>> askButtonsDialog(QPointer<QWidget> parent, QString objectName, QString icon, QColor iconColour,
                                          QString title, QString text, std::vector<DialogButton> buttons) {
  if (!parent) co_return std::nullopt;
  auto state = std::make_shared<DialogAnswerState>();
  QDialog* dialog = openMessageDialog(parent, objectName, icon, iconColour, title, text, buttons,
                                      [state](std::optional<int> answer) {
                                        // A closed dialog is destroyed afterwards, so both
                                        // handlers run; the first to set the flag wins, and the
                                        // coroutine is resumed just once. The answer is stored
                                        // before resume(), which may continue the coroutine on the
                                        // spot.
                                        if (state->finished) return;
                                        state->finished = true;
                                        state->answer = answer;
                                        state->waiter.resume();
                                      });
  // Deleted with its parent before an answer: no answer.
  QObject::connect(dialog, &QObject::destroyed, [state] {
    if (state->finished) return;
    state->finished = true;
    state->waiter.resume();
  });
  detail::StateAwaiter<DialogAnswerState> awaiter{state};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  co_return state->answer;
}

}  // namespace corvane
