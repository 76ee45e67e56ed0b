#pragma once

#include <QColor>
#include <QString>

#include "app/shell/app_theme.h"

namespace corvane::manager_style {

// The fixed colours of the show manager; everything else comes from the active theme.
inline QColor accent() { return QColor::fromRgba(0xFFFF9800); }      // orange: active show, acts, New show
inline QColor teal() { return QColor::fromRgba(0xFF26A69A); }        // the active playlist row
inline QColor blueGrey() { return QColor::fromRgba(0xFF78909C); }    // the loose row
inline QColor danger() { return QColor::fromRgba(0xFFE53935); }      // delete entries, error notices
inline QColor lightBlue() { return QColor::fromRgba(0xFF4FC3F7); }   // export entries
inline QColor green() { return QColor::fromRgba(0xFF66BB6A); }       // playlist export
inline QColor infoBlue() { return QColor::fromRgba(0xFF42A5F5); }    // playlist info

// The page's one style sheet, built from the theme.
QString styleSheet(const ThemeColors& colors);

// The style sheet of the page's dialogs.
QString dialogStyleSheet(const ThemeColors& colors);

// A colour with its alpha replaced (0..255).
QColor withAlpha(QColor colour, int alpha);

}  // namespace corvane::manager_style
