/*
 * Builds a plain start screen, a bold centred label on a dark background, and hands it to the host
 * as its root view. The exported function returns 1 before creating any widget when the host is
 * null, and 0 once the view is set.
 */
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/api/engine_host.h"

namespace {

// Shown while the application prepares itself.
QWidget* makeStartScreen() {
  auto* screen = new QWidget();
  QPalette palette = screen->palette();
  palette.setColor(QPalette::Window, QColor(0x14, 0x21, 0x3D));
  palette.setColor(QPalette::WindowText, Qt::white);
  screen->setPalette(palette);
  // Once embedded in a parent, a plain widget paints its own Window colour only with this set.
  screen->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(screen);
  auto* mark = new QLabel("Corvane", screen);
  mark->setTextFormat(Qt::PlainText);
  mark->setAlignment(Qt::AlignCenter);
  QFont font = mark->font();
  font.setPointSize(28);
  font.setBold(true);
  mark->setFont(font);
  layout->addWidget(mark, 0, Qt::AlignCenter);
  return screen;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int corvane_app_main(corvane::EngineHost* host,
                                                                       const char* const* /*argv*/,
                                                                       int /*argc*/) {
  if (!host) return 1;
  host->setRootView(makeStartScreen());
  return 0;
}
