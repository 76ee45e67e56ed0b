#pragma once

#include <QColor>
#include <QPalette>

#include "app/shell/app_theme.h"

class QWidget;

namespace corvane {

inline QColor toQColor(Argb argb) {
  return QColor::fromRgba(argb);
}

// The widget palette of a theme: window in `background`, cards and inputs in `surface`,
// text in `textPrimary`, selection and accents in `primary`; light or dark by the
// background's luminance.
QPalette themePalette(const ThemeColors& colors);
// Applies the palette (and the background fill) to a root widget or a top-level dialog.
void applyTheme(QWidget* widget, const ThemeColors& colors);

}  // namespace corvane
