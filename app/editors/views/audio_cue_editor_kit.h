/*
 * Makes the panels and tool buttons the editor is built from, and writes values into its fields
 * and sliders. Both setters block the widget's signals while they write, so a value shown from
 * state does not come back as an edit.
 */
#pragma once

// The small pieces the audio cue editor's dialog and its sections share.
#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QString>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/editors/editor_numbers.h"
#include "app/editors/views/editor_style.h"
#include "app/shell/views/material_icon.h"

namespace corvane::audio_editor_kit {

using namespace editor_style;

inline constexpr std::uint32_t kColourChoices[] = {0xFF448AFF, 0xFF00E5FF, 0xFF69F0AE, 0xFFEEFF41, 0xFFFFD740, 0xFFEA80FC,
                                            0xFFB388FF, 0xFF82B1FF, 0xFF64FFDA, 0xFFCCFF90, 0xFFFFFF00, 0xFF80D8FF};

// Rounds before the cast, which alone would cut 1999.6 ms down to 1999.
inline int toMs(double seconds) { return static_cast<int>(roundHalfAway(seconds * 1000.0)); }

inline QFrame* panel(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName("editorPanel");
  return f;
}

inline QString upper(const std::string& text) { return qs(text).toUpper(); }

// Leaves equal text alone, because setText moves the cursor to the end and would disturb someone
// typing.
inline void setTextIfChanged(QLineEdit* field, const std::string& text) {
  if (field->text() == qs(text)) return;
  const QSignalBlocker block(field);
  field->setText(qs(text));
}

// Treats a max below min as min, since std::clamp needs ordered bounds: min 0, max -5 and value 40
// give the range 0 to 0 and the value 0.
inline void setSlider(QSlider* slider, int min, int max, int value) {
  const QSignalBlocker block(slider);
  slider->setRange(min, std::max(min, max));
  slider->setValue(std::clamp(value, min, std::max(min, max)));
}

inline QToolButton* toolButton(const QString& icon, const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(materialIcon(icon, 22, QColor(0xe6, 0xea, 0xee)));
  b->setIconSize(QSize(22, 22));
  b->setAutoRaise(true);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

}  // namespace corvane::audio_editor_kit
