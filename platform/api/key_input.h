#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// Logical key numbers: the Unicode code point for a printable key (letters in lower case),
// kLogicalKeyPlane plus a code for the others. Stored mappings name keys by these numbers
// ("key:32" is the space bar), so they must never change.
inline constexpr std::uint64_t kLogicalKeyPlane = 0x100000000ULL;
inline constexpr std::uint64_t kLogicalKeySpace = 32;
inline constexpr std::uint64_t kLogicalKeyEscape = kLogicalKeyPlane + 0x1b;
inline constexpr std::uint64_t kLogicalKeyArrowLeft = kLogicalKeyPlane + 0x302;
inline constexpr std::uint64_t kLogicalKeyArrowRight = kLogicalKeyPlane + 0x303;
inline constexpr std::uint64_t kLogicalKeyPageUp = kLogicalKeyPlane + 0x308;
inline constexpr std::uint64_t kLogicalKeyPageDown = kLogicalKeyPlane + 0x307;

// One key-down of the main window, as the engine layer sees it before any widget does.
struct KeyPress {
  std::uint64_t logicalKey = 0;
  // The key's name as the operator reads it ("Space", "A", "Esc").
  std::string label;
  // Held down: the repeats the system generates.
  bool isRepeat = false;
  // The keyboard focus is in a widget that takes text (a line edit, a text area, a spin box).
  bool textInputFocused = false;
  // A dialog, sheet or other window is above the main window.
  bool otherWindowOnTop = false;
};

// True when the handler consumed the key; the widgets never see it then.
using KeyPressHandler = std::function<bool(const KeyPress&)>;

}  // namespace corvane
