/*
 * Gives the editor dialogs one look: a size that fits the window, a style sheet built from the
 * active theme, and ready-made labels, icons and boxes. Builders and sheet are tied by names: a
 * builder sets a "role" property such as "section", and the sheet's selector for that role
 * supplies colour and font. A widget built here belongs to the parent passed in, but the caller
 * still has to put it in a layout.
 */
#include "app/editors/views/editor_style.h"

#include <algorithm>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"

namespace corvane::editor_style {

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb would ignore:
// 0x99FFFFFF stays white at alpha 0x99 instead of turning opaque.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string us(const QString& text) { return text.toStdString(); }

// The parent may sit deep inside a window, so the size is taken from its top-level window. For a
// request of 560 x 640 on a 1024 x 600 window, the width stays min(560, 1000) = 560 and the height
// becomes min(640, 576) = 576.
void resizeToFit(QDialog* dialog, int width, int height) {
  constexpr int kMargin = 24;
  QSize room;
  if (QWidget* owner = dialog->parentWidget()) {
    room = owner->window()->size();
  } else if (QScreen* display = dialog->screen()) {
    room = display->availableGeometry().size();
  }
  // A default QSize is -1 x -1 and so not valid: with neither a parent nor a screen the requested
  // size goes through unchanged.
  if (room.isValid()) {
    width = std::min(width, room.width() - kMargin);
    height = std::min(height, room.height() - kMargin);
  }
  dialog->resize(width, height);
}

void styleEditorDialog(QDialog* dialog) {
  const ThemeColors& c = AppTheme::current().colors;
  applyTheme(dialog, c);
  const QString surface = toQColor(c.surface).name();
  const QString text = toQColor(c.textPrimary).name();
  const QString accent = argb(editor_colours::kAccent).name();
  const QString background = toQColor(c.background).name();
  // A thin scroll handle in the text's colour, readable on the dark and the light theme.
  QColor handleColour = toQColor(c.textPrimary);
  handleColour.setAlphaF(0.28f);
  const QString handle = handleColour.name(QColor::HexArgb);
  // One arg() call fills every repeated marker in a single pass, so the order of its five values
  // must match %1 to %5. The handle alone is passed with its alpha; name() without a format gives
  // an opaque #rrggbb.
  dialog->setStyleSheet(QStringLiteral(
                            "QLabel, QCheckBox { color: %2; }"
                            "QLineEdit, QComboBox { background: %1; color: %2; border: 1px solid #55606e;"
                            " border-radius: 6px; padding: 5px 8px; min-height: 20px; }"
                            "QLineEdit:focus { border-color: %3; }"
                            "QLineEdit[empty=\"true\"] { border-color: %3; }"
                            "QPushButton { background: %1; color: %2; border: 1px solid #55606e; border-radius: 8px;"
                            " padding: 7px 14px; }"
                            "QPushButton:disabled { color: #6b7480; border-color: #3a424d; }"
                            "QPushButton:checked { background: %3; color: #0b1a1f; border-color: %3; }"
                            "QFrame#editorPanel { background: %1; border-radius: 10px; }"
                            "QLabel[role=\"section\"] { color: #9aa4ae; font-size: 11px; font-weight: 600;"
                            " letter-spacing: 1px; }"
                            "QLabel[role=\"hint\"] { color: #9aa4ae; font-size: 11px; }"
                            "QLabel[role=\"mono\"] { font-family: 'DejaVu Sans Mono', monospace; }"
                            "QScrollArea { border: none; background: transparent; }"
                            "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                            "QScrollBar::handle:vertical { background: %5; border-radius: 4px; min-height: 30px; }"
                            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"
                            "QWidget#editorContent { background: %4; }"
                            "QListWidget { background: %1; color: %2; border: 1px solid #3a424d; border-radius: 8px; }"
                            "QCheckBox[role=\"switch\"]::indicator { width: 38px; height: 20px; border-radius: 10px;"
                            " background: #4a525c; }"
                            "QCheckBox[role=\"switch\"]::indicator:checked { background: %3; }")
                            .arg(surface, text, accent, background, handle));
}

QLabel* plainLabel(const std::string& text, QWidget* parent, bool wrap) {
  auto* label = new QLabel(qs(text), parent);
  // Left to its default, QLabel guesses the format and would render a title containing HTML tags
  // as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

QLabel* sectionTitleLabel(const std::string& text, QWidget* parent) {
  auto* label = plainLabel(text, parent, true);
  // Set before the label is first shown, so the role selector already matches when the style is
  // applied.
  label->setProperty("role", "section");
  return label;
}

void setIcon(QLabel* label, const QString& name, int size, const QColor& colour) {
  label->setPixmap(materialIconPixmap(name, size, colour, label->devicePixelRatioF()));
}

QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size, size);
  setIcon(label, name, size, colour);
  return label;
}

QWidget* infoBox(const std::string& text, const QColor& tint, QWidget* parent, QLabel** labelOut) {
  auto* box = new QFrame(parent);
  QColor fill = tint;
  fill.setAlpha(40);
  // QLabel derives from QFrame, so the first rule also matches the message label; the second takes
  // away the border and fill it would otherwise draw again inside the box.
  box->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                    "QLabel { border: none; background: transparent; }")
                         .arg(fill.name(QColor::HexArgb), tint.name()));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(10, 8, 10, 8);
  auto* label = plainLabel(text, box);
  layout->addWidget(label);
  if (labelOut) *labelOut = label;
  return box;
}

}  // namespace corvane::editor_style
