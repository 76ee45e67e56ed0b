#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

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

// Gives the whole application the theme's palette: pop-up menus, tool tips and dialogs are
// windows of their own and do not inherit a root widget's palette. (No application-wide style
// sheet: it would stop the application font from reaching the widgets.) Setting the same
// theme again changes nothing.
void applyApplicationTheme(const ThemeColors& colors);

// The theme's style sheet of a pop-up menu: its fill, a hairline border, the entries, the
// chosen entry and the separators. `itemMinHeight` > 0 gives the entries that height.
QString popupMenuStyleSheet(const ThemeColors& colors, int itemMinHeight = 0);
// The theme's style sheet of a scroll bar: a thin handle on a clear track. For scroll bars
// inside a widget with a style sheet of its own, which the style would draw in its light look.
QString scrollBarStyleSheet(const ThemeColors& colors);

}  // namespace corvane
