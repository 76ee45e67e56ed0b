#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>

class QLabel;
class QWidget;
class QDialog;

// The editors' view helpers live in a namespace of their own: short names such as qs() must
// not meet another screen's helpers in app.so.
namespace corvane::editor_style {

// The fixed colours the editors name.
namespace editor_colours {
inline constexpr std::uint32_t kAccent = 0xFF48ACC0;
inline constexpr std::uint32_t kAmber = 0xFFFFC107;
inline constexpr std::uint32_t kGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kRed = 0xFFF44336;
inline constexpr std::uint32_t kOrange = 0xFFFF9800;
inline constexpr std::uint32_t kDeepOrange = 0xFFFF6E40;
inline constexpr std::uint32_t kLightBlue = 0xFF81D4FA;
inline constexpr std::uint32_t kMirrorReady = 0xFF00E5A0;
inline constexpr std::uint32_t kDim = 0x99FFFFFF;
}  // namespace editor_colours

QColor argb(std::uint32_t value);
QString qs(const std::string& text);
std::string us(const QString& text);

// The palette and the one style sheet of every editor dialog, from the active theme.
void styleEditorDialog(QDialog* dialog);
// Sizes an editor to `width` x `height`, or less where its parent's window (or, without a
// parent, the screen) is smaller: on a 1024 x 600 window the content scrolls and the buttons
// stay on it.
void resizeToFit(QDialog* dialog, int width, int height);

// A label for a text from outside or from the catalogue: always plain text, wrapping.
QLabel* plainLabel(const std::string& text, QWidget* parent, bool wrap = true);
// Small grey capitals, the title of a section.
QLabel* sectionTitleLabel(const std::string& text, QWidget* parent);
// A Material icon drawn into a label.
QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent);
void setIcon(QLabel* label, const QString& name, int size, const QColor& colour);
// A tinted information box with a plain-text message.
QWidget* infoBox(const std::string& text, const QColor& tint, QWidget* parent, QLabel** labelOut = nullptr);

}  // namespace corvane::editor_style
