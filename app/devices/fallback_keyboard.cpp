/*
 * Works out what a key press does to a text field, with no drawing or platform calls. A caller
 * passes the field in by value and puts the returned copy back. Typing first settles the character
 * from the shift state, then goes through the same insertion step as space, while backspace has
 * its own path. The shift flag is the one thing remembered between presses.
 */
#include "app/devices/fallback_keyboard.h"

#include <algorithm>

namespace corvane {

namespace {

// The two tables pair up by position, so they must keep the same length and order: Ç at index 5 is
// lowered to the ç at index 5.
constexpr char16_t kUpperAccented[] = u"ÁÉÍÓÚÇ";
constexpr char16_t kLowerAccented[] = u"áéíóúç";

bool isLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  return std::u16string_view(kUpperAccented).find(c) != std::u16string_view::npos ||
         std::u16string_view(kLowerAccented).find(c) != std::u16string_view::npos;
}

// Characters outside A to Z and the accented table come back unchanged, so digits and punctuation
// look the same in both shift states.
char16_t lower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  const auto at = std::u16string_view(kUpperAccented).find(c);
  return at == std::u16string_view::npos ? c : kLowerAccented[at];
}

}  // namespace

const std::vector<std::u16string>& FallbackKeyboard::characterRows() {
  static const std::vector<std::u16string> rows = {u"1234567890", u"QWERTYUIOP", u"ASDFGHJKL", u"ZXCVBNM",
                                                   u"ÁÉÍÓÚÇ.,!?-_"};
  return rows;
}

char16_t FallbackKeyboard::keyFace(char16_t character) const { return _upperCase ? character : lower(character); }

KeyboardField FallbackKeyboard::insert(KeyboardField field, char16_t character) {
  const int length = static_cast<int>(field.text.size());
  int start = field.selectionStart;
  int end = field.selectionEnd;
  // One negative end is enough to count as no selection, and the character is then appended.
  if (start < 0 || end < 0) start = end = length;
  // A selection from outside may run backwards or past the text: keep it inside.
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  // The length below is cast to an unsigned type, so start must not exceed end: a selection of 5
  // to 2 is handled as 2 to 5.
  if (start > end) std::swap(start, end);
  field.text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), 1, character);
  // The caret collapses behind the new character: X typed over 1 to 3 of "abcd" gives "aXd" with
  // the caret at 2.
  field.selectionStart = field.selectionEnd = start + 1;
  return field;
}

KeyboardField FallbackKeyboard::type(KeyboardField field, char16_t character) {
  // The face is read before the shift is dropped below, so the letter that uses up the shift is
  // still upper case. A digit leaves the shift on.
  const char16_t typed = keyFace(character);
  KeyboardField out = insert(std::move(field), typed);
  if (_upperCase && isLetter(typed)) _upperCase = false;  // one-shot: only the next letter
  return out;
}

KeyboardField FallbackKeyboard::backspace(KeyboardField field) const {
  const int length = static_cast<int>(field.text.size());
  // Without a selection nothing is erased, whereas insert appends in that case.
  if (field.selectionStart < 0 || field.selectionEnd < 0) return field;
  int start = std::clamp(field.selectionStart, 0, length);
  int end = std::clamp(field.selectionEnd, 0, length);
  if (start > end) std::swap(start, end);
  if (start == end) {
    if (start == 0) return field;
    // A bare caret becomes a range of one code unit, so a caret at 3 erases 2 to 3.
    start -= 1;
  }
  field.text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  field.selectionStart = field.selectionEnd = start;
  return field;
}

}  // namespace corvane
