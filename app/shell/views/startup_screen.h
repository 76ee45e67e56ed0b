#pragma once

#include <QWidget>
#include <string>

namespace corvane {

// The screen shown while the application prepares itself: the loading mark on dark navy.
class StartupScreen final : public QWidget {
 public:
  static constexpr QRgb kBackground = 0xFF14213D;
  explicit StartupScreen(QWidget* parent = nullptr);
};

// The screen that replaces it when start-up fails: "Falha ao iniciar o Corvane:" and the
// error, always in Portuguese, shown as plain text.
class StartupErrorScreen final : public QWidget {
 public:
  explicit StartupErrorScreen(const std::string& errorText, QWidget* parent = nullptr);
  static QString messageFor(const std::string& errorText);
};

}  // namespace corvane
