/*
 * Builds the update offer and turns its outcome into an awaitable bool. The constructor only lays
 * out texts and buttons and wires these to accept and reject; show() creates the dialog, opens it
 * and suspends until an answer arrives. Two signals can bring that answer, the dialog finishing or
 * being destroyed, and both go through one settle function on a shared state.
 */
#include "app/shell/views/update_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "base/async.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// Puts a blank line between the headline and the notes; with empty notes the headline stands
// alone, without trailing line breaks.
QString UpdateDialog::messageFor(const WindowsUpdate& update, const AppLocalizations& texts) {
  QString message = QString::fromStdString(texts.versionIsAvailableFor(update.version));
  if (!update.releaseNotes.empty()) message += "\n\n" + QString::fromStdString(update.releaseNotes);
  return message;
}

UpdateDialog::UpdateDialog(const WindowsUpdate& update, const AppLocalizations& texts, QWidget* parent)
    : QDialog(parent) {
  setObjectName("updateDialog");
  setWindowTitle(QString::fromStdString(texts.corvaneUpdateAvailable()));
  applyTheme(this, AppTheme::current().colors);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QString::fromStdString(texts.corvaneUpdateAvailable()), this);
  title->setTextFormat(Qt::PlainText);
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  title->setFont(titleFont);
  layout->addWidget(title);

  _message = new QLabel(this);
  _message->setObjectName("updateMessage");
  // Release notes are the manifest's text: shown as typed, never interpreted as markup.
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setText(messageFor(update, texts));
  _message->setMinimumWidth(360);
  layout->addWidget(_message);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  _notNow = new QPushButton(QString::fromStdString(texts.notNowUpdate()), this);
  _notNow->setObjectName("updateNotNow");
  _notNow->setFlat(true);
  // An auto-default button becomes the dialog's default while it has the focus. Switching that off
  // keeps Enter on the download button.
  _notNow->setAutoDefault(false);
  _download = new QPushButton(QString::fromStdString(texts.downloadUpdate()), this);
  _download->setObjectName("updateDownload");
  _download->setDefault(true);
  buttons->addWidget(_notNow);
  buttons->addWidget(_download);
  layout->addLayout(buttons);
  connect(_notNow, &QPushButton::clicked, this, &QDialog::reject);
  connect(_download, &QPushButton::clicked, this, &QDialog::accept);
}

namespace {
// The state shared by the waiting coroutine and the dialog's callbacks. Each lambda holds its own
// shared_ptr, because the queued one can still run after the coroutine has finished.
struct DialogAnswer {
  detail::Waiter waiter;
  bool finished = false;
  bool timedOut = false;  // read by StateAwaiter
  bool accepted = false;
};
}  // namespace

Task<bool> UpdateDialog::show(QWidget* parent, WindowsUpdate update, Language language) {
  auto answer = std::make_shared<DialogAnswer>();
  auto texts = AppLocalizations::forLanguage(language);
  auto* dialog = new UpdateDialog(update, *texts, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  // The first answer wins. After a click on download, finished settles true; closing then deletes
  // the dialog, and the later settle(false) from destroyed stops at the first check. The result is
  // stored before resume(), since the coroutine reads it as soon as it continues.
  auto settle = [answer](bool accepted) {
    if (answer->finished) return;
    answer->finished = true;
    answer->accepted = accepted;
    answer->waiter.resume();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, [settle](int result) { settle(result == QDialog::Accepted); });
  // Deleted without an answer (its parent went away): the question counts as declined.
  // Answered from the loop, not from inside the dialog's destructor.
  QObject::connect(dialog, &QObject::destroyed, [settle] {
    // The application object is the receiver because the dialog is already being destroyed and
    // could not take a queued call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [settle] { settle(false); }, Qt::QueuedConnection);
  });
  // Unlike exec(), open() returns at once and starts no nested event loop; the wait happens in the
  // co_await below.
  dialog->open();
  detail::StateAwaiter<DialogAnswer> awaiter{answer};  // named: g++ 12 mishandles braced temporaries in co_await
  co_await awaiter;
  co_return answer->accepted;
}

}  // namespace corvane
