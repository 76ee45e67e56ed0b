#include "app/shell/views/system_fonts.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace corvane {

void applySystemFonts() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (QApplication::font() != system) {
    // Qt tells every widget itself.
    QApplication::setFont(system);
    return;
  }
  // Qt may have taken the new font as the application's on the theme change already, without
  // telling the widgets that resolved theirs from the old one.
  for (QWidget* widget : QApplication::allWidgets()) {
    QCoreApplication::postEvent(widget, new QEvent(QEvent::ApplicationFontChange));
  }
}

}  // namespace corvane
