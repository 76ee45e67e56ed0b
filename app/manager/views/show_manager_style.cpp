/*
 * Turns the theme colours into Qt style sheet text, one sheet for the manager page and a smaller
 * one for dialogs. Both build their rules from the same helpers, which change a colour's alpha and
 * print it as rgba. The page sheet picks widgets by object name and by dynamic properties such as
 * card or actRow, so those strings must match what the widgets set. Where rules overlap, the more
 * specific selector wins, and between equals the later one.
 */
#include "app/manager/views/show_manager_style.h"

namespace corvane::manager_style {

// Replaces the alpha, on a scale of 0 to 255, rather than multiplying it with the old one. The
// colour is a copy, so the caller's stays as it was.
QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

namespace {
// Alpha is written as an integer up to 255, not as a fraction: white at alpha 80 gives
// rgba(255,255,255,80).
QString css(const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()); }
}  // namespace

QString dialogStyleSheet(const ThemeColors& colors) {
  // fromRgba keeps the alpha stored in the theme value, whereas the plain QColor constructor from
  // a QRgb ignores it.
  const QColor text = QColor::fromRgba(colors.textPrimary);
  const QColor surface = QColor::fromRgba(colors.surface);
  QString s;
  s += QStringLiteral("QLabel { color: %1; }").arg(css(text));
  s += QStringLiteral("QPushButton { color: %1; padding: 6px 14px; }").arg(css(text));
  s += QStringLiteral("QListWidget { background: %1; color: %2; border: none; }").arg(css(surface), css(text));
  s += QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 6px; }")
           .arg(css(surface), css(text), css(withAlpha(text, 80)));
  return s;
}

QString styleSheet(const ThemeColors& colors) {
  const QColor background = QColor::fromRgba(colors.background);
  const QColor surface = QColor::fromRgba(colors.surface);
  const QColor text = QColor::fromRgba(colors.textPrimary);
  const QColor dim = withAlpha(text, 150);
  QString s;
  s += QStringLiteral("#showManagerPage { background: %1; }").arg(css(background));
  s += QStringLiteral("#managerAppBar { background: %1; }").arg(css(surface));
  s += QStringLiteral("#managerTitle { font-size: 20px; font-weight: 600; color: %1; }").arg(css(text));
  s += QStringLiteral("QLabel { color: %1; }").arg(css(text));
  s += QStringLiteral("QLabel[dim=\"true\"] { color: %1; }").arg(css(dim));
  s += QStringLiteral("QFrame[card=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
           .arg(css(surface), css(withAlpha(text, 40)));
  // Two property tests outrank the single one above, so this replaces the background and border of
  // an active card while the 12 pixel radius still applies.
  s += QStringLiteral("QFrame[card=\"true\"][active=\"true\"] { background: %1; border: 1px solid %2; }")
           .arg(css(withAlpha(accent(), 30)), css(accent()));
  s += QStringLiteral("QFrame[actRow=\"act\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
           .arg(css(withAlpha(accent(), 28)), css(withAlpha(accent(), 150)));
  s += QStringLiteral("QFrame[actRow=\"hidden\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
           .arg(css(withAlpha(text, 10)), css(withAlpha(text, 50)));
  s += QStringLiteral("QFrame[actRow=\"loose\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
           .arg(css(withAlpha(blueGrey(), 40)), css(blueGrey()));
  s += QStringLiteral("QFrame[playlistRow=\"active\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
           .arg(css(withAlpha(teal(), 40)), css(teal()));
  s += QStringLiteral("QFrame[playlistRow=\"plain\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
           .arg(css(withAlpha(text, 8)), css(withAlpha(text, 30)));
  // Weighs the same as the plain card and row rules, so it must stay below them for its border to
  // win.
  s += QStringLiteral("QFrame[dropHover=\"true\"] { border: 2px solid %1; border-radius: 10px; }").arg(css(accent()));
  s += QStringLiteral("QFrame#dropSlot[hover=\"true\"] { background: %1; border-radius: 3px; }").arg(css(withAlpha(accent(), 160)));
  s += QStringLiteral("QPushButton#managerNewShowButton { background: %1; color: black; font-weight: 600; border-radius: 20px; padding: 8px 16px; }")
           .arg(css(accent()));
  s += QStringLiteral("QPushButton#managerImportButton { background: %1; color: %2; border-radius: 20px; padding: 8px 16px; border: 1px solid %3; }")
           .arg(css(surface), css(text), css(withAlpha(text, 60)));
  s += QStringLiteral("QPushButton:disabled { color: %1; }").arg(css(withAlpha(text, 90)));
  // The id rules for the two bottom buttons outrank the general disabled rule, so each needs its
  // own disabled rule to look greyed out.
  s += QStringLiteral("QPushButton#managerNewShowButton:disabled { background: %1; color: %2; }")
           .arg(css(withAlpha(accent(), 90)), css(withAlpha(QColor(Qt::black), 140)));
  s += QStringLiteral("QPushButton#managerImportButton:disabled { border: 1px solid %1; color: %2; }")
           .arg(css(withAlpha(text, 30)), css(withAlpha(text, 90)));
  s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; min-height: 6px; max-height: 6px; }")
           .arg(css(withAlpha(text, 40)));
  s += QStringLiteral("QProgressBar::chunk { background: %1; border-radius: 3px; }").arg(css(accent()));
  s += QStringLiteral("QToolButton { border: none; padding: 4px; border-radius: 14px; }");
  s += QStringLiteral("QToolButton:hover { background: %1; }").arg(css(withAlpha(text, 25)));
  // Black at 150 of 255 is about 59 percent opaque, so the list stays faintly visible behind the
  // busy card.
  s += QStringLiteral("#managerBusyOverlay { background: rgba(0,0,0,150); }");
  s += QStringLiteral("#managerBusyCard { background: %1; border-radius: 12px; }").arg(css(surface));
  // The notice is dark grey in every theme, which is why its label text below is fixed to white
  // instead of the theme's text colour.
  s += QStringLiteral("#managerNotice { background: %1; border-radius: 6px; }").arg(css(QColor(50, 50, 50)));
  s += QStringLiteral("#managerNotice[error=\"true\"] { background: %1; }").arg(css(danger()));
  s += QStringLiteral("#managerNotice QLabel { color: white; }");
  s += QStringLiteral("#managerNotice QPushButton { color: %1; background: transparent; border: none; font-weight: 600; padding: 4px 8px; }")
           .arg(css(accent()));
  s += QStringLiteral("#actDragCard { background: %1; border: 1px solid %2; border-radius: 8px; }").arg(css(surface), css(accent()));
  // Scroll area and list are transparent so that the page background shows between the cards.
  s += QStringLiteral("QScrollArea { background: transparent; border: none; }");
  s += QStringLiteral("#managerShowList { background: transparent; }");
  return s;
}

}  // namespace corvane::manager_style
