/*
 * Lays out the character keys row by row above a last row of shift, space and backspace, and turns
 * each click into an edit of the line field. An edit is a round trip: the field's text and
 * selection are read into a KeyboardField, the keyboard model returns a changed one, and that is
 * written back. The model holds the case, and the key labels are redrawn from it.
 */
#include "app/devices/views/fallback_touch_keyboard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"

namespace corvane {

namespace {

void setIcon(QPushButton* button, const char* name) {
  constexpr int kIconSize = 20;
  button->setIcon(materialIcon(QString::fromLatin1(name), kIconSize, button->palette().color(QPalette::ButtonText)));
  button->setIconSize(QSize(kIconSize, kIconSize));
}

QPushButton* makeKey(QWidget* parent, const QString& name) {
  auto* key = new QPushButton(parent);
  key->setObjectName(name);
  key->setFocusPolicy(Qt::NoFocus);  // the field keeps the focus
  // The minimum width bounds how narrow the keyboard can get: a row of ten keys would need 10 * 28
  // + 9 * 4 + 8 = 324 pixels with gaps and margins.
  key->setMinimumSize(FallbackTouchKeyboard::kKeyMinWidth, FallbackTouchKeyboard::kKeyHeight);
  key->setFixedHeight(FallbackTouchKeyboard::kKeyHeight);
  key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return key;
}

}  // namespace

FallbackTouchKeyboard::FallbackTouchKeyboard(QLineEdit* field, QWidget* parent) : QWidget(parent), _field(field) {
  setObjectName(QStringLiteral("fallbackTouchKeyboard"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 4, 4, 4);
  rows->setSpacing(4);
  for (const std::u16string& row : FallbackKeyboard::characterRows()) {
    auto* line = new QHBoxLayout();
    line->setSpacing(4);
    for (char16_t character : row) {
      QPushButton* key = makeKey(this, QStringLiteral("key_") + QString(QChar(character)));
      key->setAccessibleName(QString(QChar(character)));
      // The click passes the row's base character, not the label on the key, so the model alone
      // decides the case.
      connect(key, &QPushButton::clicked, this, [this, character] { typeCharacter(character); });
      _characterKeys.emplace_back(key, character);
      line->addWidget(key, 1);  // the keys of a row share its width
    }
    rows->addLayout(line);
  }
  auto* last = new QHBoxLayout();
  last->setSpacing(4);
  QPushButton* shift = makeKey(this, QStringLiteral("key_shift"));
  setIcon(shift, "keyboard_capslock");
  shift->setAccessibleName(QStringLiteral("shift"));
  shift->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  shift->setFixedWidth(56);
  connect(shift, &QPushButton::clicked, this, [this] { pressShift(); });
  QPushButton* space = makeKey(this, QStringLiteral("key_space"));
  space->setText(QString::fromUtf8(FallbackKeyboard::kSpaceLabel));
  space->setAccessibleName(space->text());
  connect(space, &QPushButton::clicked, this, [this] { pressSpace(); });
  QPushButton* backspace = makeKey(this, QStringLiteral("key_backspace"));
  setIcon(backspace, "backspace");
  backspace->setAccessibleName(QStringLiteral("backspace"));
  backspace->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  backspace->setFixedWidth(56);
  connect(backspace, &QPushButton::clicked, this, [this] { pressBackspace(); });
  last->addWidget(shift);
  last->addWidget(space, 1);  // space takes the remaining width
  last->addWidget(backspace);
  rows->addLayout(last);
  // Character keys are created without text; this gives them their first labels.
  refreshFaces();
}

// The selection is a half-open range: with "bc" selected in "abc" it is 1 to 3, and with only a
// cursor after "b" both ends are 2. If the field is gone the result is a default KeyboardField,
// which writeField then drops.
KeyboardField FallbackTouchKeyboard::readField() const {
  KeyboardField field;
  if (!_field) return field;
  field.text = _field->text().toStdU16String();
  if (_field->hasSelectedText()) {
    field.selectionStart = _field->selectionStart();
    field.selectionEnd = _field->selectionEnd();
  } else {
    field.selectionStart = field.selectionEnd = _field->cursorPosition();
  }
  return field;
}

void FallbackTouchKeyboard::writeField(const KeyboardField& field) {
  if (!_field) return;
  // setText clears the selection and moves the cursor to the end, so the cursor has to be placed
  // afterwards. A negative position becomes 0.
  _field->setText(QString::fromStdU16String(field.text));
  _field->setCursorPosition(std::max(field.selectionEnd, 0));
  _field->setFocus(Qt::OtherFocusReason);
}

void FallbackTouchKeyboard::typeCharacter(char16_t character) {
  // The labels are refreshed after typing as well as after shift, so a change of case made by the
  // model while typing shows at once.
  writeField(_keyboard.type(readField(), character));
  refreshFaces();
}

void FallbackTouchKeyboard::pressSpace() { writeField(_keyboard.space(readField())); }

void FallbackTouchKeyboard::pressBackspace() { writeField(_keyboard.backspace(readField())); }

void FallbackTouchKeyboard::pressShift() {
  _keyboard.toggleShift();
  refreshFaces();
}

void FallbackTouchKeyboard::refreshFaces() {
  // Each label is worked out from the stored base character, so repeated refreshes don't build on
  // an earlier label.
  for (auto& [key, character] : _characterKeys) key->setText(QString(QChar(_keyboard.keyFace(character))));
}

}  // namespace corvane
