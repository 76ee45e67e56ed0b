#pragma once

#include <string>
#include <vector>

namespace corvane {

// The fallback on-screen keyboard's rules, without a widget: the key rows, the one-shot
// shift and how a key edits a field's text and selection. Text and positions are in UTF-16
// code units, as the field holds them.
struct KeyboardField {
  std::u16string text;
  int selectionStart = -1;  // negative: no selection
  int selectionEnd = -1;
  bool operator==(const KeyboardField&) const = default;
};

class FallbackKeyboard {
 public:
  // Rows 1 to 5, one character a key; row 6 is shift, space and backspace.
  static const std::vector<std::u16string>& characterRows();
  static constexpr const char* kSpaceLabel = "Espaço";

  bool upperCase() const { return _upperCase; }
  // What a character key shows and types now.
  char16_t keyFace(char16_t character) const;

  void toggleShift() { _upperCase = !_upperCase; }
  // Types `character` (as keyFace shows it) over the selection, or at the end without one.
  KeyboardField type(KeyboardField field, char16_t character);
  KeyboardField space(KeyboardField field) { return insert(std::move(field), u' '); }
  KeyboardField backspace(KeyboardField field) const;

 private:
  static KeyboardField insert(KeyboardField field, char16_t character);
  bool _upperCase = true;  // a fresh keyboard starts a sentence
};

}  // namespace corvane
