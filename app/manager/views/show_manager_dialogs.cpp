// The dialogs of the show manager page. Each opens with open() and answers through a one-shot
// result when it finishes; a dialog destroyed with its page answers "nothing". Texts from
// outside are shown as plain text.

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/manager/views/show_manager_screen.h"
#include "app/manager/views/show_manager_style.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/file_dialog_start.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "base/one_shot.h"

namespace corvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Takes the shot by value, so the coroutine's frame keeps a copy for as long as it waits. The
// dialog functions that return this task are plain functions: they have built and opened the
// dialog before the caller gets the task.
template <typename T>
Task<T> answerOf(OneShot<T> shot) {
  Task<T> waiting = shot.take();
  T value = co_await std::move(waiting);
  co_return value;
}

// The dialog deletes itself once it is closed, so handlers must read its fields before calling
// accept().
QDialog* newDialog(QWidget* parent, const std::string& title, const QString& objectName) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowTitle(q(title));
  applyTheme(dialog, AppTheme::current().colors);
  // Set after the theme, because setStyleSheet replaces whatever sheet the widget had.
  dialog->setStyleSheet(manager_style::dialogStyleSheet(AppTheme::current().colors));
  return dialog;
}

// Titles can contain names from outside, hence the plain text format. The size is 1.2 times the
// dialog's, for example 12 points for 10.
QLabel* titleLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  label->setObjectName("managerDialogTitle");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  label->setFont(f);
  return label;
}

// Leads to the rejected signal, where each dialog gives its "nothing" answer. Push buttons in a
// QDialog are auto-default unless told otherwise; switching that off keeps Enter from cancelling.
QPushButton* cancelButton(QDialog* dialog, const std::string& text) {
  auto* cancel = new QPushButton(q(text), dialog);
  cancel->setObjectName("managerDialogCancel");
  cancel->setFlat(true);
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return cancel;
}

// The fallback for a dialog deleted without being finished, for example along with its page;
// without it the waiting task would never resume. It also runs after a normal close, so it relies
// on the shot keeping its first answer. Copies of a shot must share one result, as each handler
// settles its own copy.
template <typename T>
void answerOnClose(QDialog* dialog, OneShot<T> shot, T dismissed) {
  QObject::connect(dialog, &QObject::destroyed, [shot, dismissed]() mutable { shot.settle(dismissed); });
}

// The files a dialog was accepted with, as its filesSelected signal handed them over.
std::shared_ptr<QStringList> rememberSelection(QFileDialog* dialog) {
  // Shared by two handlers: this one fills the list, and the caller's finished handler reads it.
  // That works because QFileDialog emits filesSelected before it finishes.
  auto chosen = std::make_shared<QStringList>();
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen](const QStringList& files) {
    chosen->clear();
    for (const auto& file : files) {
      if (!file.isEmpty()) *chosen << file;
    }
  });
  return chosen;
}

// The page draws its file dialogs itself: the platform's own would run a loop of its own.
// It opens where the last file of its kind was picked and remembers the folder of the next.
QFileDialog* newFileDialog(QWidget* parent, const QString& title, FileDialogKind kind, const QString& filter,
                           const QString& objectName) {
  // The qualifier is needed: an unqualified name would find only the function being defined here,
  // which hides the shared helper of the enclosing namespace.
  return corvane::newFileDialog(parent,
                                {.title = title, .nameFilter = filter, .objectName = objectName, .kind = kind});
}

// Answers the first file the dialog was accepted with, or nothing.
void answerFirstFile(QFileDialog* dialog, OneShot<std::optional<std::string>> shot) {
  auto chosen = rememberSelection(dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, shot](int result) mutable {
    const QStringList paths = *chosen;
    // Accepted without a usable path counts as nothing, the same as a cancel.
    if (result == QDialog::Accepted && !paths.isEmpty()) {
      shot.settle(paths.front().toStdString());
    } else {
      shot.settle(std::nullopt);
    }
  });
  answerOnClose<std::optional<std::string>>(dialog, shot, std::nullopt);
}

// A dialog that only tells: one OK at its foot, and the wait until it has gone.
Task<void> openWithOk(QDialog* dialog, QVBoxLayout* layout, const std::string& okText, Loop& loop) {
  // The value carries no meaning; it only marks the end. The button, Escape, closing the window
  // and deletion of the dialog all settle it, so the wait ends in each case.
  OneShot<bool> shot(loop);
  auto* ok = new QPushButton(q(okText), dialog);
  ok->setObjectName("managerDialogConfirm");
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  QObject::connect(dialog, &QDialog::finished, dialog, [shot](int) mutable { shot.settle(true); });
  answerOnClose<bool>(dialog, shot, true);
  dialog->open();
  Task<bool> waiting = answerOf(shot);
  co_await std::move(waiting);
}

}  // namespace

// Answers the trimmed text, or nullopt when the dialog is dismissed. Confirming a blank field
// gives an empty string, not nullopt, so the caller has to handle both.
Task<std::optional<std::string>> ShowManagerScreen::askName(NameRequest request) {
  OneShot<std::optional<std::string>> shot(_state->loop());
  QDialog* dialog = newDialog(this, request.title, "managerNameDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(titleLabel(request.title, dialog));
  auto* label = new QLabel(q(request.label), dialog);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* field = new QLineEdit(dialog);
  field->setObjectName("managerNameField");
  field->setText(q(request.initial));
  field->setPlaceholderText(q(request.hint));
  field->setMinimumWidth(360);
  // Typing replaces the suggested name straight away.
  field->selectAll();
  layout->addWidget(field);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cancelButton(dialog, _state->texts().cancel()));
  buttons->addStretch(1);
  auto* confirm = new QPushButton(q(request.confirmText), dialog);
  confirm->setObjectName("managerDialogConfirm");
  // Enter in the text field presses this button.
  confirm->setDefault(true);
  buttons->addWidget(confirm);
  layout->addLayout(buttons);
  QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, field, shot]() mutable {
    // Settled before accept(), so the answer is in place before closing can trigger the fallback.
    // "  Act 1 " is answered as "Act 1".
    shot.settle(field->text().trimmed().toStdString());
    dialog->accept();
  });
  // Covers the cancel button, Escape and the window's close button alike.
  QObject::connect(dialog, &QDialog::rejected, dialog, [shot]() mutable { shot.settle(std::nullopt); });
  answerOnClose<std::optional<std::string>>(dialog, shot, std::nullopt);
  dialog->open();
  field->setFocus();
  return answerOf(shot);
}

// True comes only from the confirm button; each way of dismissing the dialog answers false.
Task<bool> ShowManagerScreen::confirm(std::string title, std::string text, std::string confirmText, ConfirmStyle style) {
  OneShot<bool> shot(_state->loop());
  QDialog* dialog = newDialog(this, title, "managerConfirmDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(titleLabel(title, dialog));
  auto* body = new QLabel(q(text), dialog);
  body->setObjectName("managerConfirmText");
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  // The wrapped text stays between 420 and 560 pixels wide, so a long message grows in height.
  body->setMinimumWidth(420);
  body->setMaximumWidth(560);
  layout->addWidget(body);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cancelButton(dialog, _state->texts().cancel()));
  buttons->addStretch(1);
  auto* ok = new QPushButton(q(confirmText), dialog);
  ok->setObjectName("managerDialogConfirm");
  // Accent fills the button, destructive only colours its text, and any other style keeps the
  // theme's look.
  if (style == ConfirmStyle::accent) {
    ok->setStyleSheet(QStringLiteral("background: %1; color: black; font-weight: 600; padding: 6px 14px; border-radius: 6px;")
                          .arg(manager_style::accent().name()));
  } else if (style == ConfirmStyle::destructive) {
    ok->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(manager_style::danger().name()));
  }
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, shot]() mutable {
    shot.settle(true);
    dialog->accept();
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [shot]() mutable { shot.settle(false); });
  answerOnClose<bool>(dialog, shot, false);
  dialog->open();
  return answerOf(shot);
}

// Shows positions from 1 but answers from 0: with a count of 3 the list reads 1, 2, 3, and a click
// on 2 answers 1. A single click chooses and closes. With a count of 0 the list is empty and only
// dismissal is left.
Task<std::optional<int>> ShowManagerScreen::pickPosition(std::string title, int count) {
  OneShot<std::optional<int>> shot(_state->loop());
  QDialog* dialog = newDialog(this, title, "managerPositionDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(titleLabel(title, dialog));
  auto* list = new QListWidget(dialog);
  list->setObjectName("managerPositionList");
  for (int i = 0; i < count; ++i) list->addItem(QString::number(i + 1));
  list->setMinimumWidth(280);
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cancelButton(dialog, _state->texts().cancel()));
  buttons->addStretch(1);
  layout->addLayout(buttons);
  QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, shot](QListWidgetItem* item) mutable {
    shot.settle(list->row(item));
    dialog->accept();
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [shot]() mutable { shot.settle(std::nullopt); });
  answerOnClose<std::optional<int>>(dialog, shot, std::nullopt);
  dialog->open();
  return answerOf(shot);
}

// Answers the id of the clicked choice, not its text or row, so choices with equal titles stay
// distinct.
Task<std::optional<std::string>> ShowManagerScreen::pickChoice(std::string title, std::vector<ShowManagerChoice> choices) {
  OneShot<std::optional<std::string>> shot(_state->loop());
  QDialog* dialog = newDialog(this, title, "managerChoiceDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(titleLabel(title, dialog));
  auto* list = new QListWidget(dialog);
  list->setObjectName("managerChoiceList");
  list->setIconSize(QSize(22, 22));
  for (const auto& choice : choices) {
    QString text = q(choice.title);
    if (!choice.subtitle.empty()) text += "\n" + q(choice.subtitle);
    // Passing the list to the constructor appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(materialIcon("queue_music", 22, manager_style::accent()), text, list);
    // Carries the id out of sight; the click handler reads it back from the same role.
    item->setData(Qt::UserRole, q(choice.id));
  }
  list->setMinimumWidth(360);
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cancelButton(dialog, _state->texts().cancel()));
  buttons->addStretch(1);
  layout->addLayout(buttons);
  QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, shot](QListWidgetItem* item) mutable {
    shot.settle(item->data(Qt::UserRole).toString().toStdString());
    dialog->accept();
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [shot]() mutable { shot.settle(std::nullopt); });
  answerOnClose<std::optional<std::string>>(dialog, shot, std::nullopt);
  dialog->open();
  return answerOf(shot);
}

// Answers the path of one existing file, or nullopt. The filter lists both spellings of each
// ending, so a name such as SHOW.ZIP also matches where case counts.
Task<std::optional<std::string>> ShowManagerScreen::pickImportFile() {
  OneShot<std::optional<std::string>> shot(_state->loop());
  QFileDialog* dialog = newFileDialog(
      this, q(_state->texts().importPlaylistZip()), FileDialogKind::bundle,
      "Corvane, AudioCues, The Pleck (*.zip *.ZIP *.txt *.TXT *.json *.JSON *.pleck *.PLECK)", "managerImportDialog");
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  answerFirstFile(dialog, shot);
  dialog->open();
  return answerOf(shot);
}

// Answers the chosen paths in the order the dialog reports them. Dismissal gives an empty vector,
// so the caller cannot tell it from an empty choice.
Task<std::vector<std::string>> ShowManagerScreen::pickAudioFiles() {
  OneShot<std::vector<std::string>> shot(_state->loop());
  QFileDialog* dialog = newFileDialog(this, "MP3", FileDialogKind::audio, "MP3 (*.mp3 *.MP3)", "managerAudioDialog");
  dialog->setFileMode(QFileDialog::ExistingFiles);
  auto chosen = rememberSelection(dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, shot](int result) mutable {
    std::vector<std::string> out;
    // The remembered list is used only for an accepted dialog; any other result leaves out empty.
    if (result == QDialog::Accepted) {
      for (const auto& path : *chosen) out.push_back(path.toStdString());
    }
    shot.settle(out);
  });
  answerOnClose<std::vector<std::string>>(dialog, shot, {});
  dialog->open();
  return answerOf(shot);
}

// Answers the chosen path without writing anything. The suggested name serves both as window title
// and as the preselected file.
Task<std::optional<std::string>> ShowManagerScreen::pickSaveLocation(std::string suggestedName) {
  OneShot<std::optional<std::string>> shot(_state->loop());
  QFileDialog* dialog = newFileDialog(this, q(suggestedName), FileDialogKind::bundle, "Zip (*.zip)", "managerSaveDialog");
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // Allows a name that does not exist yet, as a save needs.
  dialog->setFileMode(QFileDialog::AnyFile);
  // Added when the typed name has no ending: "Tour" is answered as "Tour.zip".
  dialog->setDefaultSuffix("zip");
  // Replacing a file is asked by the screen with a dialog of its own (no nested event loop).
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->selectFile(q(suggestedName));
  answerFirstFile(dialog, shot);
  dialog->open();
  return answerOf(shot);
}

// Answers the index of the entry in the given vector, so the caller must look it up in the same
// order it passed in. Nullopt means nothing is to be restored.
Task<std::optional<int>> ShowManagerScreen::pickTrashEntry(std::vector<ShowManagerChoice> entries) {
  const auto& t = _state->texts();
  OneShot<std::optional<int>> shot(_state->loop());
  QDialog* dialog = newDialog(this, t.playlistTrash(), "managerTrashDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(titleLabel(t.playlistTrash(), dialog));
  auto* content = new QWidget(dialog);
  // A fixed width makes long names wrap instead of widening the dialog.
  content->setFixedWidth(420);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(0, 0, 0, 0);
  const QColor text = QColor::fromRgba(AppTheme::current().colors.textPrimary);
  // With no entries the dialog still opens, shows this note and can only be dismissed.
  if (entries.empty()) {
    auto* empty = new QLabel(q(t.trashIsEmpty()), content);
    empty->setObjectName("managerTrashEmpty");
    empty->setTextFormat(Qt::PlainText);
    rows->addWidget(empty);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* row = new QWidget(content);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 2, 0, 2);
    auto* labels = new QVBoxLayout();
    auto* name = new QLabel(q(entries[i].title), row);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    auto* id = new QLabel(q(entries[i].subtitle), row);
    id->setTextFormat(Qt::PlainText);
    id->setProperty("dim", true);
    // The theme's text colour at an alpha of 150 out of 255, so the second line looks fainter on a
    // light or dark theme.
    id->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,150);").arg(text.red()).arg(text.green()).arg(text.blue()));
    labels->addWidget(name);
    labels->addWidget(id);
    rowLayout->addLayout(labels, 1);
    auto* restore = new QPushButton(materialIcon("restore", 20, manager_style::accent()), "", row);
    restore->setObjectName(QStringLiteral("trashRestore:%1").arg(i));
    restore->setToolTip(q(t.restoreTrash()));
    restore->setAccessibleName(q(t.restoreTrash()));
    restore->setFlat(true);
    // Each button captures its own copy; the loop variable is gone by the time of a click.
    const int index = static_cast<int>(i);
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog, shot, index]() mutable {
      shot.settle(index);
      dialog->accept();
    });
    rowLayout->addWidget(restore);
    rows->addWidget(row);
  }
  layout->addWidget(content);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(cancelButton(dialog, t.cancel()));
  buttons->addStretch(1);
  layout->addLayout(buttons);
  QObject::connect(dialog, &QDialog::rejected, dialog, [shot]() mutable { shot.settle(std::nullopt); });
  answerOnClose<std::optional<int>>(dialog, shot, std::nullopt);
  dialog->open();
  return answerOf(shot);
}

// A coroutine, unlike the pickers above: it waits for openWithOk itself and completes once the
// report has been closed.
Task<void> ShowManagerScreen::showReport(std::string title, std::vector<std::string> lines) {
  QDialog* dialog = newDialog(this, title, "managerReportDialog");
  // Replaces the sheet from newDialog, so the report is dark whatever the theme.
  dialog->setStyleSheet("QDialog { background: #1e1e1e; } QLabel { color: #eeeeee; }");
  auto* layout = new QVBoxLayout(dialog);
  auto* head = new QHBoxLayout();
  auto* icon = new QLabel(dialog);
  icon->setPixmap(materialIconPixmap("info", 24, manager_style::accent()));
  head->addWidget(icon);
  head->addWidget(titleLabel(title, dialog), 1);
  layout->addLayout(head);
  auto* scroll = new QScrollArea(dialog);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  auto* bodyLayout = new QVBoxLayout(body);
  for (const auto& line : lines) {
    // An empty string is a gap of 8 pixels between blocks, not a bullet without text.
    if (line.empty()) {
      bodyLayout->addSpacing(8);
      continue;
    }
    // A line with one of these three UTF-8 sequences anywhere in it is a heading: semi-bold and
    // without a bullet. The others get a bullet and grey text.
    const bool heading = line.find("\xE2\x9C\x85") != std::string::npos || line.find("\xF0\x9F\x93\x8B") != std::string::npos ||
                         line.find("\xF0\x9F\x93\x84") != std::string::npos;
    auto* label = new QLabel(heading ? q(line) : QStringLiteral("\u2022 ") + q(line), body);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (heading) {
      QFont f = label->font();
      f.setWeight(QFont::DemiBold);
      label->setFont(f);
    } else {
      label->setStyleSheet("color: #b0b0b0;");
    }
    bodyLayout->addWidget(label);
  }
  // Takes up the spare height, so a short report stays at the top.
  bodyLayout->addStretch(1);
  scroll->setWidget(body);
  // Half the height of the page, but at least 200: a page of 720 gives 360, one of 300 gives 200.
  // Longer reports scroll.
  scroll->setMinimumSize(520, std::max(200, height() / 2));
  layout->addWidget(scroll);
  Task<void> reading = openWithOk(dialog, layout, _state->texts().ok(), _state->loop());
  co_await std::move(reading);
}

// Lays out one line for each row, in the given order, and completes when the dialog has closed.
Task<void> ShowManagerScreen::showInfo(std::string title, std::vector<InfoRow> rows) {
  QDialog* dialog = newDialog(this, title, "managerInfoDialog");
  auto* layout = new QVBoxLayout(dialog);
  layout->setSpacing(8);
  layout->addWidget(titleLabel(title, dialog));
  const QColor text = QColor::fromRgba(AppTheme::current().colors.textPrimary);
  for (const auto& row : rows) {
    auto* line = new QHBoxLayout();
    auto* icon = new QLabel(dialog);
    icon->setPixmap(materialIconPixmap(q(row.icon), 18, text));
    line->addWidget(icon);
    auto* label = new QLabel(q(row.label + ": "), dialog);
    label->setTextFormat(Qt::PlainText);
    line->addWidget(label);
    auto* value = new QLabel(q(row.value), dialog);
    // Named after the row's icon, so rows with the same icon get the same object name.
    value->setObjectName(QStringLiteral("managerInfoValue:%1").arg(q(row.icon)));
    value->setTextFormat(Qt::PlainText);
    // The value takes the remaining width, which keeps icon and label together on the left.
    line->addWidget(value, 1);
    layout->addLayout(line);
  }
  Task<void> reading = openWithOk(dialog, layout, _state->texts().ok(), _state->loop());
  co_await std::move(reading);
}

}  // namespace corvane
