/*
 * Turns a theme's few colours into what Qt draws with: a full QPalette for widgets, and style
 * sheet text for menus and scroll bars. The missing shades are derived by blending two theme
 * colours or by lowering the alpha of one, with separate strengths for light and dark backgrounds.
 * themePalette is the common source for applyTheme, which sets it on one widget, and
 * applyApplicationTheme, which sets it on the application. The style sheet functions only return
 * text; the caller has to set it.
 */
#include "app/shell/views/theme_palette.h"

#include <QApplication>
#include <QWidget>

namespace corvane {

namespace {
// Picks the text colour for a filled area: black when the fill's luminance is above 0.5, white
// otherwise, 0.5 itself included.
QColor onColour(const QColor& fill) {
  return relativeLuminance(fill.rgba()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}
// Blends each channel in a straight line: t = 0 gives a, t = 1 gives b. Black mixed with white at
// 0.2 has every channel at 0.2, which is 51 of 255. The alpha of both inputs is dropped and the
// result is opaque.
QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}
// Writes a colour for a style sheet, with alpha on the 0 to 255 scale. The factor multiplies the
// colour's own alpha and adding 0.5 rounds it: an opaque colour at 0.38 gives 96.9, written as 97.
QString css(const QColor& c, double alpha = 1.0) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(static_cast<int>(c.alphaF() * alpha * 255 + 0.5));
}
}  // namespace

QPalette themePalette(const ThemeColors& colors) {
  const QColor primary = toQColor(colors.primary);
  const QColor background = toQColor(colors.background);
  const QColor surface = toQColor(colors.surface);
  const QColor text = toQColor(colors.textPrimary);
  const bool light = isLightBackground(colors);

  QPalette p;
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, mixed(surface, text, 0.05));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, mixed(surface, primary, light ? 0.08 : 0.12));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, toQColor(colors.warning));
  p.setColor(QPalette::Highlight, primary);
  p.setColor(QPalette::HighlightedText, onColour(primary));
  p.setColor(QPalette::Link, primary);
  p.setColor(QPalette::ToolTipBase, surface);
  p.setColor(QPalette::ToolTipText, text);
  QColor placeholder = text;
  placeholder.setAlphaF(0.55f);
  p.setColor(QPalette::PlaceholderText, placeholder);
  p.setColor(QPalette::Light, mixed(surface, Qt::white, 0.2));
  p.setColor(QPalette::Midlight, mixed(surface, Qt::white, 0.1));
  p.setColor(QPalette::Mid, mixed(surface, text, 0.3));
  p.setColor(QPalette::Dark, mixed(surface, Qt::black, 0.3));
  p.setColor(QPalette::Shadow, Qt::black);
  QColor disabled = text;
  disabled.setAlphaF(0.38f);
  // setColor without a group writes all the colour groups, so the disabled shades must come after
  // the calls above, which would otherwise overwrite them with the full text colour.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

void applyTheme(QWidget* widget, const ThemeColors& colors) {
  widget->setPalette(themePalette(colors));
  widget->setAutoFillBackground(true);
}

QString popupMenuStyleSheet(const ThemeColors& colors, int itemMinHeight) {
  const QColor primary = toQColor(colors.primary);
  const QColor text = toQColor(colors.textPrimary);
  const bool light = isLightBackground(colors);
  // On the dark themes the menu is lifted a little from the surface it opens over.
  const QColor fill = light ? toQColor(colors.surface) : mixed(toQColor(colors.surface), Qt::white, 0.06);
  QString s;
  s += QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }")
           .arg(css(fill), css(text), css(text, light ? 0.22 : 0.28));
  // The second placeholder takes a whole declaration or nothing: a height of 40 adds " min-height:
  // 40px;", while zero or less leaves the entry to its text and padding.
  s += QStringLiteral("QMenu::item { background: transparent; color: %1; padding: 6px 24px 6px 12px;%2 }")
           .arg(css(text), itemMinHeight > 0 ? QStringLiteral(" min-height: %1px;").arg(itemMinHeight) : QString());
  s += QStringLiteral("QMenu::item:selected { background: %1; }").arg(css(primary, light ? 0.18 : 0.32));
  s += QStringLiteral("QMenu::item:disabled { color: %1; }").arg(css(text, 0.38));
  s += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 8px; }").arg(css(text, 0.14));
  s += QStringLiteral("QMenu::icon { padding-left: 10px; }");
  return s;
}

QString scrollBarStyleSheet(const ThemeColors& colors) {
  const QColor text = toQColor(colors.textPrimary);
  const bool light = isLightBackground(colors);
  QString s;
  s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }");
  s += QStringLiteral("QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }");
  s += QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }")
           .arg(css(text, light ? 0.32 : 0.26));
  s += QStringLiteral("QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 30px; }")
           .arg(css(text, light ? 0.32 : 0.26));
  // This selector and the two orientation rules above are equally specific, each with one
  // pseudo-state, so the later rule wins. Moved above them, it would no longer change the handle
  // under the pointer.
  s += QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %1; }")
           .arg(css(text, light ? 0.5 : 0.45));
  // Takes away the arrow buttons at both ends; the zero margins above leave the full length to the
  // handle's track.
  s += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }");
  s += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
  return s;
}

void applyApplicationTheme(const ThemeColors& colors) {
  // Without a QApplication, for instance under a bare QCoreApplication or before one exists, there
  // are no widgets to colour and the call does nothing.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  const QPalette palette = themePalette(colors);
  if (QApplication::palette() != palette) QApplication::setPalette(palette);
}

}  // namespace corvane
