#include "app/shell/views/theme_palette.h"

#include <QWidget>

namespace corvane {

namespace {
QColor onColour(const QColor& fill) {
  return relativeLuminance(fill.rgba()) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}
QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                          static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                          static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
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
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

void applyTheme(QWidget* widget, const ThemeColors& colors) {
  widget->setPalette(themePalette(colors));
  widget->setAutoFillBackground(true);
}

}  // namespace corvane
