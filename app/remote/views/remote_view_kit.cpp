/*
 * Supplies the small widgets, the page changes and the confirm dialog that the remote screens are
 * put together from. The widget helpers build on plainLabel() and the fixed colours, and give each
 * new widget to the parent passed in. Page changes are put off to the next event loop turn, so a
 * page can ask for its own removal from one of its own handlers. They use the page navigator when
 * the page is its current one and otherwise work on plain windows.
 */
#include "app/remote/views/remote_view_kit.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

// The format is set before the text, as a QLabel by default guesses whether a text is markup. A
// null name leaves the object name unset.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* objectName) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  if (objectName) label->setObjectName(objectName);
  return label;
}

QVBoxLayout* screenColumn(QWidget* screen) {
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

QLabel* barTitle(const QString& text, QWidget* parent, const char* objectName) {
  QLabel* title = plainLabel(text, parent, objectName);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  return title;
}

QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& colour, QWidget* parent,
                        const char* objectName) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(materialIcon(icon, 24, colour));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  return button;
}

QLabel* smallGrey(const QString& text, QWidget* parent, const char* objectName) {
  QLabel* label = plainLabel(text, parent, objectName);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  label->setStyleSheet(QString("color: %1;").arg(remote_colours::grey.name()));
  return label;
}

// A plain child widget does not paint its own background, so the fill has to be switched on for
// the palette colour to show. Only the window role changes; the other roles stay as they were.
QWidget* surfaceWidget(QWidget* parent, const ThemeColors& colours, const char* objectName) {
  auto* widget = new QWidget(parent);
  if (objectName) widget->setObjectName(objectName);
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, toQColor(colours.surface));
  widget->setPalette(palette);
  return widget;
}

// Starts hidden, so that it does not appear together with its page. The timer is a child of the
// label and goes with it.
SnackBar::SnackBar(QWidget* page) : QLabel(page), _timer(new QTimer(this)) {
  setObjectName("snackBar");
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setMargin(12);
  hide();
  _timer->setSingleShot(true);
  connect(_timer, &QTimer::timeout, this, &QWidget::hide);
}

// The text is set before place(), which measures it. Starting the timer again restarts it, so a
// message that replaces another gets its full time.
void SnackBar::showMessage(const QString& text, bool error) {
  setText(text);
  setStyleSheet(QString("QLabel { background: %1; color: white; border-radius: 6px; }")
                    .arg(error ? remote_colours::red.name() : QString("#323232")));
  place();
  show();
  raise();
  _timer->start(error ? 4000 : 2000);
}

// Keeps 16 px free on each side up to a width of 560: a page 400 wide gives 368 at x 16, a page
// 1000 wide gives 560 at x 220. The width is fixed before adjustSize(), so that the height follows
// from the wrapped text and the lower edge ends 24 px above the bottom.
void SnackBar::place() {
  QWidget* page = parentWidget();
  if (!page) return;
  int width = std::min(page->width() - 32, 560);
  setFixedWidth(width);
  adjustSize();
  move((page->width() - width) / 2, page->height() - height() - 24);
}

namespace {
// Looks only at the direct parent, so a widget nested deeper inside a page does not count as one.
// Null gives null.
PageNavigator* navigatorOf(QWidget* page) {
  return page ? dynamic_cast<PageNavigator*>(page->parentWidget()) : nullptr;
}
}  // namespace

void replacePage(QWidget* current, QWidget* next) {
  QPointer<QWidget> old = current;
  QPointer<QWidget> incoming = next;
  // Either page can be deleted before the timer fires, hence the guarded pointers. Without the new
  // page nothing happens; without the old one the new page is just shown.
  QTimer::singleShot(0, [old, incoming] {
    if (!incoming) return;
    if (!old) {
      incoming->show();
      return;
    }
    if (PageNavigator* navigator = navigatorOf(old); navigator && navigator->currentPage() == old) {
      navigator->maybePop();
      navigator->push(incoming);
      return;
    }
    // Also reached by a navigator page that is not the current one. Without a parent the new page
    // becomes a window, which then has to delete itself on closing.
    incoming->setParent(nullptr);
    incoming->setAttribute(Qt::WA_DeleteOnClose);
    incoming->setGeometry(old->window()->geometry());
    // Shown before the old window closes, so that there is always a visible window and Qt does not
    // quit the application for lack of one.
    incoming->show();
    if (old->isWindow()) old->close();
    old->deleteLater();
  });
}

// A page that is neither the navigator's current one nor a window is left as it is.
void leavePage(QWidget* current) {
  QPointer<QWidget> page = current;
  QTimer::singleShot(0, [page] {
    if (!page) return;
    if (PageNavigator* navigator = navigatorOf(page); navigator && navigator->currentPage() == page) {
      navigator->maybePop();
      return;
    }
    if (page->isWindow()) {
      page->close();
      page->deleteLater();
    }
  });
}

}  // namespace corvane

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

void openRemoteConfirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmLabel,
                       const QString& cancelLabel, std::function<void(bool)> answer) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("remoteConfirmDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(title);
  applyTheme(dialog, AppTheme::current().colors);
  auto* layout = new QVBoxLayout(dialog);
  QLabel* heading = plainLabel(title, dialog, "remoteConfirmTitle");
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  heading->setFont(font);
  heading->setWordWrap(true);
  layout->addWidget(heading);
  QLabel* text = plainLabel(message, dialog, "remoteConfirmMessage");
  text->setWordWrap(true);
  text->setMinimumWidth(360);
  layout->addWidget(text);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(cancelLabel, dialog);
  cancel->setObjectName("remoteConfirmCancel");
  // With auto-default off on both buttons, the Enter key does not pick an answer by itself.
  cancel->setAutoDefault(false);
  auto* confirm = new QPushButton(confirmLabel, dialog);
  confirm->setObjectName("remoteConfirmAccept");
  confirm->setAutoDefault(false);
  confirm->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                                 "padding: 8px 16px; }")
                             .arg(remote_colours::red.name()));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  // Held through a shared pointer so that the handler, whose captures are const, can still empty
  // the function.
  auto done = std::make_shared<std::function<void(bool)>>(std::move(answer));
  QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
    // Escape and closing the window end as a rejection and give false. The function is taken out
    // before it is called, so it runs at most once; an empty one is skipped.
    if (*done) std::exchange(*done, {})(result == QDialog::Accepted);
  });
  dialog->open();
}

}  // namespace corvane
