#pragma once

#include <QPointer>
#include <QWidget>

#include "app/devices/fallback_keyboard.h"

class QLineEdit;
class QPushButton;

namespace corvane {

// The fallback on-screen keyboard for one text field: six rows of keys at the bottom of the
// window that edit the field's text and selection directly and keep it focused. The keys
// never take the focus themselves.
class FallbackTouchKeyboard final : public QWidget {
 public:
  static constexpr int kKeyHeight = 34;
  static constexpr int kKeyMinWidth = 28;

  FallbackTouchKeyboard(QLineEdit* field, QWidget* parent = nullptr);

  bool upperCase() const { return _keyboard.upperCase(); }

 private:
  void typeCharacter(char16_t character);
  void pressSpace();
  void pressBackspace();
  void pressShift();
  void refreshFaces();
  KeyboardField readField() const;
  void writeField(const KeyboardField& field);

  QPointer<QLineEdit> _field;
  FallbackKeyboard _keyboard;
  std::vector<std::pair<QPushButton*, char16_t>> _characterKeys;
};

}  // namespace corvane
