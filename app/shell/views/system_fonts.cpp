#include "app/shell/views/system_fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace corvane {

namespace {
constexpr const char* kColourEmoji = "Noto Color Emoji";
}

QFont applicationFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!QFontDatabase::hasFamily(kColourEmoji)) return font;
  // The resolved family, not an alias such as "Sans Serif": behind an alias the emoji font
  // would be asked first for spaces and digits too.
  const QString text = QFontInfo(font).family();
  if (text == kColourEmoji) return font;
  font.setFamilies({text, kColourEmoji});
  return font;
}

void applySystemFonts() {
  const QFont wanted = applicationFont();
  if (QApplication::font() != wanted) {
    // Qt tells every widget itself.
    QApplication::setFont(wanted);
    return;
  }
  // Qt may have taken the new font as the application's on the theme change already, without
  // telling the widgets that resolved theirs from the old one.
  for (QWidget* widget : QApplication::allWidgets()) {
    QCoreApplication::postEvent(widget, new QEvent(QEvent::ApplicationFontChange));
  }
}

}  // namespace corvane
