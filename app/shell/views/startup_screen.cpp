/*
 * Lays out the two widgets shown around start-up: one centres the loading mark, the other a
 * selectable, wrapping error text. Both constructors first pass through styleStartupRoot, which
 * fixes the locale, palette and background of the root, and then add their content. The child
 * widgets belong to the screen through Qt's parent link, so deleting the screen deletes them too.
 */
#include "app/shell/views/startup_screen.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/shell/views/corvane_loading_mark.h"

namespace corvane {

namespace {
// Both start-up screens are roots of their own: dark, English (United States) only.
void styleStartupRoot(QWidget* root) {
  root->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  QPalette palette = root->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(StartupScreen::kBackground));
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::Text, Qt::white);
  root->setPalette(palette);
  // A plain child QWidget does not paint its Window colour by itself; without this the dark
  // background would be missing whenever the screen sits inside another widget.
  root->setAutoFillBackground(true);
}
}  // namespace

StartupScreen::StartupScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("startupScreen");
  styleStartupRoot(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new CorvaneLoadingMark(86, false, this), 0, Qt::AlignCenter);
}

// The error is read as UTF-8 and follows the heading on a new line; an empty error leaves the
// heading alone.
QString StartupErrorScreen::messageFor(const std::string& errorText) {
  return QStringLiteral("Falha ao iniciar o Corvane:\n") + QString::fromStdString(errorText);
}

StartupErrorScreen::StartupErrorScreen(const std::string& errorText, QWidget* parent) : QWidget(parent) {
  setObjectName("startupErrorScreen");
  styleStartupRoot(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* text = new QLabel(this);
  text->setObjectName("startupErrorText");
  // The error text comes from anywhere (file names, exception texts): never rich text.
  text->setTextFormat(Qt::PlainText);
  text->setText(messageFor(errorText));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = text->font();
  font.setPixelSize(14);
  text->setFont(font);
  QPalette palette = text->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  text->setPalette(palette);
  layout->addWidget(text, 0, Qt::AlignCenter);
}

}  // namespace corvane
