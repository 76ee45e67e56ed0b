/*
 * Builds the home page's dialogs from Qt widgets and delivers their results through callbacks. The
 * dialogs assembled here take one path: the widgets are laid out, the accepting buttons write into
 * a shared answer slot and then accept, and openAnswering() shows the dialog and passes the slot's
 * content on when it finishes. The audio and add-cue sheets are handed to their own classes
 * instead. Once the parent page is gone nothing is shown, and a method that takes a callback runs
 * it with an empty or negative answer before returning.
 */
#include "app/home/views/home_dialogs_qt.h"

#include <algorithm>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/home/home_action_rules.h"
#include "app/editors/views/add_menu_bottom_sheet.h"
#include "app/home/views/audio_source_picker.h"
#include "app/home/views/bottom_sheet.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr QRgb kDarkPanel = 0xFF1E1E2C;
// Colours both the icon and the Save button of the key-command dialog.
constexpr QRgb kKeyCommand = 0xFFFF7675;

// Reads the bytes as UTF-8, the encoding toStdString() writes, so accented text survives the way
// through a field and back.
QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// Opens `dialog` window-modal and answers `done` once: with the stored answer when it was
// accepted, with nothing when it was rejected, dismissed or deleted unanswered. The answer
// to a deletion comes from the event loop, never from inside the destructor.
template <typename T>
void openAnswering(QDialog* dialog, std::shared_ptr<std::optional<T>> answer,
                   std::function<void(std::optional<T>)> done) {
  // open() returns at once, so no caller is left to delete the dialog; closing it does.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Shared by both connections below, so whichever comes first uses up the callback. After a
  // normal Save, finished delivers the text, and the deletion that follows queues a settle() that
  // finds nothing left to call.
  auto pending = std::make_shared<std::function<void(std::optional<T>)>>(std::move(done));
  auto settle = [pending](std::optional<T> value) {
    if (!*pending) return;
    // Emptied before the call, so a callback that runs an event loop or destroys the dialog cannot
    // be entered a second time.
    auto fn = std::move(*pending);
    *pending = nullptr;
    fn(std::move(value));
  };
  // The slot is read while finished is being emitted, that is, inside accept(). A button handler
  // therefore has to fill it before it calls accept(), or the caller gets nothing.
  QObject::connect(dialog, &QDialog::finished, dialog, [answer, settle](int result) {
    settle(result == QDialog::Accepted ? *answer : std::nullopt);
  });
  // By now only the QObject part of the dialog is left, so the handler uses the shared callback
  // and no widget.
  QObject::connect(dialog, &QObject::destroyed, [settle] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [settle] { settle(std::nullopt); }, Qt::QueuedConnection);
  });
  dialog->open();
}

// The parent owns the dialog from here on; openAnswering() adds deletion on close.
QDialog* themedDialog(QWidget* parent, const QString& objectName) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  applyTheme(dialog, AppTheme::current().colors);
  return dialog;
}

// Sets the palette roles itself instead of applying the theme, so the panel stays dark under a
// light theme too. Roles not named here keep their inherited colours, and child widgets take the
// palette over from the dialog.
QDialog* darkDialog(QWidget* parent, const QString& objectName) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(objectName);
  QPalette p = dialog->palette();
  p.setColor(QPalette::Window, QColor::fromRgba(kDarkPanel));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Base, QColor(0xFF15151F));
  p.setColor(QPalette::Button, QColor(0xFF2E2E42));
  p.setColor(QPalette::Highlight, QColor(0xFF48ACC0));
  p.setColor(QPalette::ButtonText, Qt::white);
  QColor placeholder(Qt::white);
  placeholder.setAlphaF(0.45f);
  p.setColor(QPalette::PlaceholderText, placeholder);
  dialog->setPalette(p);
  dialog->setAutoFillBackground(true);
  return dialog;
}

QPushButton* button(const QString& text, const QString& objectName, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // The text width plus 32, but at least 88: a 40 pixel text gives 88, a 100 pixel text 132.
  b->setMinimumWidth(std::max(88, b->fontMetrics().horizontalAdvance(text) + 32));
  b->setObjectName(objectName);
  b->setAccessibleName(text);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
  // one that merely has the focus. With this off, Enter reaches only a button made default
  // explicitly, as askText() does with Save.
  b->setAutoDefault(false);
  b->setMinimumHeight(34);
  return b;
}

// Starts each word typed with a capital, as a touch keyboard's word capitalisation does; what
// is pasted or edited elsewhere stays as it is.
class WordCapitalizer final : public QObject {
 public:
  explicit WordCapitalizer(QLineEdit* edit) : QObject(edit), _edit(edit) { edit->installEventFilter(this); }

 protected:
  // Returning true swallows the key press, because the capital has been inserted here; false lets
  // the field handle the key as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != _edit || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Only a single lower-case letter is taken over. Shift is allowed, since with Caps Lock on it
    // yields lower case; with Ctrl, Alt or Meta the key may be a shortcut and passes through.
    if (typed.size() != 1 || !typed[0].isLower() || (key->modifiers() & ~Qt::ShiftModifier)) return false;
    const QString text = _edit->text();
    // Typing replaces a selection, so the character before the selection's start decides. After
    // "ato " the cursor is at 4 and text[3] is a space, so "b" becomes "B"; after "ato 2" text[4]
    // is "2" and the letter stays small.
    const int at = _edit->hasSelectedText() ? _edit->selectionStart() : _edit->cursorPosition();
    if (at > 0 && !text[at - 1].isSpace()) return false;
    // insert() also replaces the selected text, just as ordinary typing would.
    _edit->insert(typed.toUpper());
    return true;
  }

 private:
  QLineEdit* _edit;
};

// The filter makes `edit` its parent and is deleted with it, so no pointer needs keeping.
void capitalizeWordsAsTyped(QLineEdit* edit) {
  new WordCapitalizer(edit);
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent, 18, true);
  label->setObjectName("dialogTitle");
  return label;
}

QLineEdit* field(const QString& text, const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(objectName);
  edit->setMinimumHeight(34);
  edit->setMinimumWidth(320);
  return edit;
}

}  // namespace

QtHomeDialogs::QtHomeDialogs(QWidget* parent, std::function<std::unique_ptr<AppLocalizations>()> texts)
    : _parent(parent), _texts(std::move(texts)) {}

// Falls back to the current catalogue both when no source was given and when the source returns
// null. Each call fetches a catalogue anew, so a dialog speaks the language in force when it
// opens.
std::unique_ptr<AppLocalizations> QtHomeDialogs::texts() const {
  if (_texts) {
    if (auto t = _texts()) return t;
  }
  return AppLocalizations::current();
}

// Built on the first call and kept for the life of the program, so the reference stays valid. A
// swatch's place gives it its number in object name, tooltip and accessible name, so reordering
// the list renames the swatches.
const std::vector<std::uint32_t>& QtHomeDialogs::colourSwatches() {
  static const std::vector<std::uint32_t> swatches = {0xFF448AFF, 0xFF00E5FF, 0xFF69F0AE, 0xFFEEFF41,
                                                      0xFFFFD740, 0xFFEA80FC, 0xFFB388FF, 0xFF82B1FF,
                                                      0xFF64FFDA, 0xFFCCFF90, 0xFFFFFF00, 0xFF80D8FF};
  return swatches;
}

// Saving answers with the text as it stands in the field, untrimmed and possibly empty; no value
// at all means that the dialog was left without saving.
void QtHomeDialogs::askText(TextDialogRequest request, std::function<void(std::optional<std::string>)> done) {
  // _parent is a QPointer and reads null once the page has been deleted.
  if (!_parent) return done(std::nullopt);
  auto* dialog = themedDialog(_parent, qs(request.objectName.empty() ? "textDialog" : request.objectName));
  dialog->setWindowTitle(qs(request.title));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(10);
  column->addWidget(titleLabel(qs(request.title), dialog));
  auto* label = plainLabel(qs(request.label), dialog, 12);
  column->addWidget(label);
  auto* edit = field(qs(request.initial), "textDialogField", dialog);
  if (request.capitalizeWords) capitalizeWordsAsTyped(edit);
  edit->setAccessibleName(qs(request.label));
  label->setBuddy(edit);
  column->addWidget(edit);
  if (!request.note.empty()) {
    auto* note = plainLabel(qs(request.note), dialog, 12);
    note->setObjectName("textDialogNote");
    // A colour of 0 means none was given, and the note is then grey and centred. Otherwise name()
    // yields only red, green and blue, so an alpha in the request has no effect: 0x80FF0000
    // becomes #ff0000.
    if (request.noteColor != 0) {
      note->setStyleSheet(QString("color: %1;").arg(QColor::fromRgba(request.noteColor).name()));
    } else {
      note->setAlignment(Qt::AlignCenter);
      note->setStyleSheet("color: #9E9E9E;");
    }
    column->addWidget(note);
  }
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = button(qs(request.cancelText), "textDialogCancel", dialog);
  auto* save = button(qs(request.saveText), "textDialogSave", dialog);
  // As the default button, Save also answers Enter when the focus has left the text field.
  save->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(save);
  column->addLayout(row);

  auto answer = std::make_shared<std::optional<std::string>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The text is copied at the click, since the field goes away with the dialog.
  QObject::connect(save, &QPushButton::clicked, dialog, [dialog, edit, answer] {
    *answer = edit->text().toStdString();
    dialog->accept();
  });
  QObject::connect(edit, &QLineEdit::returnPressed, save, &QPushButton::click);
  // With everything selected, the first key typed replaces the initial text, and word
  // capitalisation treats it as the start of the text.
  edit->selectAll();
  edit->setFocus();
  openAnswering<std::string>(dialog, answer, std::move(done));
}

// Only the accepting button answers true; Cancel, Escape, closing and deletion all end as false.
void QtHomeDialogs::confirm(ConfirmDialogRequest request, std::function<void(bool)> done) {
  if (!_parent) return done(false);
  auto* dialog = themedDialog(_parent, qs(request.objectName.empty() ? "confirmDialog" : request.objectName));
  dialog->setWindowTitle(qs(request.title));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  column->addWidget(titleLabel(qs(request.title), dialog));
  auto* message = plainLabel(qs(request.message), dialog, 14);
  message->setObjectName("confirmMessage");
  message->setMinimumWidth(340);
  column->addWidget(message);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = button(qs(request.cancelText), "confirmCancel", dialog);
  auto* accept = button(qs(request.confirmText), "confirmAccept", dialog);
  // Changes the look of the button only; focus and answer are the same as for a harmless question.
  if (request.destructive) {
    accept->setStyleSheet(
        "QPushButton { color: #FF5252; font-weight: bold; background: rgba(255,82,82,28);"
        " border: 1px solid rgba(255,82,82,140); border-radius: 4px; padding: 6px 16px; }"
        "QPushButton:hover, QPushButton:focus { background: rgba(255,82,82,60); }");
  }
  row->addWidget(cancel);
  row->addWidget(accept);
  column->addLayout(row);
  // The focus starts on Cancel, so a stray press of the space bar dismisses the question instead
  // of confirming it.
  cancel->setFocus();

  auto answer = std::make_shared<std::optional<bool>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, [dialog, answer] {
    *answer = true;
    dialog->accept();
  });
  // Narrows the optional that openAnswering() delivers to the plain bool of this method's
  // callback.
  openAnswering<bool>(dialog, answer, [done = std::move(done)](std::optional<bool> yes) { done(yes.value_or(false)); });
}

// There are three outcomes: a swatch's colour with its alpha byte, -1 for restoring the default,
// and no value when the dialog is closed without a choice.
void QtHomeDialogs::pickColour(std::function<void(std::optional<std::int64_t>)> done) {
  if (!_parent) return done(std::nullopt);
  const auto t = texts();
  auto* dialog = themedDialog(_parent, "colourPickerDialog");
  dialog->setWindowTitle(qs(t->color()));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  column->addWidget(titleLabel(qs(t->color()), dialog));
  auto* wrap = new QWidget(dialog);
  // Holds six swatches a row: 6 × 36 plus 5 gaps of 8 is 256.
  wrap->setFixedWidth(260);
  auto* grid = new QGridLayout(wrap);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  auto answer = std::make_shared<std::optional<std::int64_t>>();
  const auto& swatches = colourSwatches();
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    auto* swatch = new QToolButton(wrap);
    const QString name = QString::number(i + 1);
    swatch->setObjectName("colourSwatch" + name);
    swatch->setToolTip(qs(t->color()) + " " + name);
    swatch->setAccessibleName(qs(t->color()) + " " + name);
    swatch->setFixedSize(36, 36);
    swatch->setCursor(Qt::PointingHandCursor);
    // The radius of 18 is half the button's side, which makes the swatch round.
    swatch->setStyleSheet(QString("QToolButton { background: %1; border-radius: 18px; border: 2px solid rgba(255,255,255,40); }"
                                  "QToolButton:hover, QToolButton:focus { border-color: white; }")
                              .arg(QColor::fromRgba(swatches[i]).name()));
    // Widened from unsigned, so the value stays positive: 0xFF448AFF is answered as 4282682111,
    // which a signed 32-bit integer could not hold.
    const std::int64_t value = swatches[i];
    QObject::connect(swatch, &QToolButton::clicked, dialog, [dialog, answer, value] {
      *answer = value;
      dialog->accept();
    });
    // Six to a row: the eighth swatch has i = 7 and lands in row 1, column 1, counted from 0.
    grid->addWidget(swatch, static_cast<int>(i / 6), static_cast<int>(i % 6));
  }
  column->addWidget(wrap, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout();
  auto* restore = button(qs(t->restoreDefault()), "colourRestoreDefault", dialog);
  auto* close = button(qs(t->closeHome()), "colourClose", dialog);
  row->addWidget(restore);
  row->addStretch(1);
  row->addWidget(close);
  column->addLayout(row);
  // Swatch values are never negative, so -1 cannot be mistaken for a colour.
  QObject::connect(restore, &QPushButton::clicked, dialog, [dialog, answer] {
    *answer = -1;
    dialog->accept();
  });
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  openAnswering<std::int64_t>(dialog, answer, std::move(done));
}

// Title and port come back as the text typed, neither trimmed nor parsed here, and the key as its
// stored name.
void QtHomeDialogs::editKeyCommand(KeyCommandDialogRequest request,
                                   std::function<void(std::optional<KeyCommandDialogAnswer>)> done) {
  if (!_parent) return done(std::nullopt);
  const auto t = texts();
  auto* dialog = darkDialog(_parent, "keyCommandDialog");
  dialog->setWindowTitle("Editar Tecla Remota");
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(10);
  auto* head = new QHBoxLayout();
  auto* icon = new QLabel(dialog);
  icon->setPixmap(materialIconPixmap("keyboard", 24, QColor::fromRgba(kKeyCommand), dialog->devicePixelRatioF()));
  head->addWidget(icon);
  head->addWidget(titleLabel("Editar Tecla Remota", dialog), 1);
  column->addLayout(head);
  column->addWidget(plainLabel("Título", dialog, 12));
  auto* title = field(qs(request.title), "keyCommandTitle", dialog);
  title->setAccessibleName("Título");
  column->addWidget(title);
  auto* key = new QComboBox(dialog);
  key->setObjectName("keyCommandKey");
  key->setMinimumHeight(34);
  for (const auto& k : cue_actions::corvaneKeys()) {
    // An entry shows symbol and label but carries the key's name as its data, which is what Save
    // returns. The strings are built from pointer and length, so they need no terminating zero.
    key->addItem(QString::fromUtf8(k.symbol.data(), static_cast<int>(k.symbol.size())) + "  " +
                     QString::fromUtf8(k.label.data(), static_cast<int>(k.label.size())),
                 QString::fromUtf8(k.name.data(), static_cast<int>(k.name.size())));
  }
  // findData() gives -1 for an unknown name; max() turns that into 0, so the first key is selected
  // instead of none.
  key->setCurrentIndex(std::max(0, key->findData(qs(request.keyName))));
  column->addWidget(key);
  column->addWidget(plainLabel("Porta UDP", dialog, 12));
  auto* port = field(qs(request.portText), "keyCommandPort", dialog);
  // Only shown while the field is empty and not part of its text: saving an empty field answers
  // "", not "9877".
  port->setPlaceholderText("9877");
  // A hint for on-screen keyboards; it does not filter what is typed.
  port->setInputMethodHints(Qt::ImhDigitsOnly);
  port->setAccessibleName("Porta UDP");
  column->addWidget(port);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = button(qs(t->cancel()), "keyCommandCancel", dialog);
  auto* save = button(qs(t->save()), "keyCommandSave", dialog);
  save->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 16px; }")
                          .arg(QColor::fromRgba(kKeyCommand).name()));
  row->addWidget(cancel);
  row->addWidget(save);
  column->addLayout(row);
  auto answer = std::make_shared<std::optional<KeyCommandDialogAnswer>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, dialog, [dialog, answer, title, key, port] {
    *answer = KeyCommandDialogAnswer{title->text().toStdString(), key->currentData().toString().toStdString(),
                                     port->text().toStdString()};
    dialog->accept();
  });
  title->setFocus();
  openAnswering<KeyCommandDialogAnswer>(dialog, answer, std::move(done));
}

void QtHomeDialogs::chooseRepeatTarget(RepeatTargetRequest request, std::function<void(std::optional<std::string>)> done) {
  if (!_parent) return done(std::nullopt);
  const auto t = texts();
  auto* dialog = darkDialog(_parent, "repeatTargetDialog");
  dialog->setWindowTitle(qs(t->configureAudioRepetition()));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(10);
  column->addWidget(titleLabel(qs(t->configureAudioRepetition()), dialog));
  column->addWidget(plainLabel(qs(t->repeatWhichAudio()), dialog, 12));
  auto* combo = new QComboBox(dialog);
  combo->setObjectName("repeatTargetCombo");
  combo->setAccessibleName(qs(t->repeatWhichAudio()));
  combo->setMinimumHeight(36);
  combo->setMinimumWidth(340);
  // Filled black at 26 % over the dark panel; the style draws its own arrow.
  QPalette filled = combo->palette();
  filled.setColor(QPalette::Button, QColor(0xFF17171F));
  filled.setColor(QPalette::Base, QColor(0xFF17171F));
  combo->setPalette(filled);
  combo->setPlaceholderText(qs(t->repeatWhichAudio()));
  // The id travels as item data, so two choices with the same label remain distinct.
  for (const auto& choice : request.choices) combo->addItem(qs(choice.label), qs(choice.cueId));
  // With no initial id, or one that is not among the choices, the index is -1 and the placeholder
  // shows. Unlike the key list, this one does not fall back to its first entry, so a target has to
  // be picked deliberately.
  combo->setCurrentIndex(request.initialCueId ? combo->findData(qs(*request.initialCueId)) : -1);
  column->addWidget(combo);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = button(qs(t->cancel()), "repeatCancel", dialog);
  auto* save = button(qs(t->save()), "repeatSave", dialog);
  row->addWidget(cancel);
  row->addWidget(save);
  column->addLayout(row);
  auto answer = std::make_shared<std::optional<std::string>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, dialog, [dialog, answer, combo] {
    // Without a choice Save does nothing: the dialog stays open.
    if (combo->currentIndex() < 0) return;
    *answer = combo->currentData().toString().toStdString();
    dialog->accept();
  });
  openAnswering<std::string>(dialog, answer, std::move(done));
}

// The two placement buttons take the part of Save: pressing one accepts the name and says where
// the divider goes. No button is the default and Enter in the field is not connected, so Enter
// alone chooses no place.
void QtHomeDialogs::askActDivider(std::string initialName, std::function<void(std::optional<ActDividerAnswer>)> done) {
  if (!_parent) return done(std::nullopt);
  const auto t = texts();
  auto* dialog = themedDialog(_parent, "actDividerDialog");
  dialog->setWindowTitle(qs(t->splitShowIntoActs()));
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(10);
  column->addWidget(titleLabel(qs(t->splitShowIntoActs()), dialog));
  auto* explain = plainLabel(qs(t->thisCreatesVisualDivider()), dialog, 12);
  explain->setStyleSheet("color: rgba(255,255,255,178);");
  explain->setMinimumWidth(360);
  column->addWidget(explain);
  column->addWidget(plainLabel(qs(t->newActNameLabel()), dialog, 12));
  auto* edit = field(qs(initialName), "actNameField", dialog);
  capitalizeWordsAsTyped(edit);
  edit->setAccessibleName(qs(t->newActNameLabel()));
  column->addWidget(edit);
  auto* helper = plainLabel(qs(t->eGAct2()), dialog, 11);
  helper->setStyleSheet("color: rgba(255,255,255,140);");
  column->addWidget(helper);
  column->addWidget(plainLabel(qs(t->whereToInsert()), dialog, 13, true));
  auto* places = new QHBoxLayout();
  auto* atStart = button(qs(t->atStart()), "actAtStart", dialog);
  atStart->setIcon(materialIcon("vertical_align_top", 20, Qt::white));
  auto* here = button(qs(t->here()), "actHere", dialog);
  here->setIcon(materialIcon("my_location", 20, Qt::white));
  places->addWidget(atStart, 1);
  places->addWidget(here, 1);
  column->addLayout(places);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = button(qs(t->cancel()), "actCancel", dialog);
  row->addWidget(cancel);
  column->addLayout(row);
  if (!isLightBackground(AppTheme::current().colors)) {
    // The explanation is white text at 70 %; on a light theme it takes the theme's text.
  } else {
    explain->setStyleSheet("");
    helper->setStyleSheet("");
  }
  auto answer = std::make_shared<std::optional<ActDividerAnswer>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // Pairs each button with its flag: "Ato 2" answers {"Ato 2", true} from the start button and
  // {"Ato 2", false} from the other.
  for (auto [b, front] : {std::pair{atStart, true}, std::pair{here, false}}) {
    // A plain local copy, because a structured binding cannot be captured by a lambda before
    // C++20. The capture is by value, as the click comes long after the loop has ended.
    const bool first = front;
    QObject::connect(b, &QPushButton::clicked, dialog, [dialog, answer, edit, first] {
      *answer = ActDividerAnswer{cue_actions::trimmed(edit->text().toStdString()), first};
      dialog->accept();
    });
  }
  edit->selectAll();
  edit->setFocus();
  openAnswering<ActDividerAnswer>(dialog, answer, std::move(done));
}

// There is no completion to call here, so without a parent the request simply ends.
void QtHomeDialogs::showAddMenu(AddMenuConfig config) {
  if (!_parent) return;
  AddMenuBottomSheet::show(_parent, std::move(config));
}

void QtHomeDialogs::chooseAudioSource(AudioPickerOptions options,
                                      std::function<void(std::optional<AudioPickerResult>)> done) {
  if (!_parent) return done(std::nullopt);
  // The sheet receives `done` itself and openAnswering() is not involved; the catalogue is fetched
  // for this one sheet.
  AudioSourcePicker::show(_parent, options, std::move(done), _notice, texts());
}

void QtHomeDialogs::pickAudioFile(std::function<void(AudioFilePick)> done) {
  // The answer type is not optional, so a default-constructed pick stands for "nothing chosen".
  if (!_parent) return done(AudioFilePick{});
  AudioSourcePicker::pickFromFiles(_parent, std::move(done));
}

}  // namespace corvane
