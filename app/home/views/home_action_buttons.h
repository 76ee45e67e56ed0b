#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace corvane {

// The GO and STOP transport: two buttons of equal width side by side. GO acts on a completed
// click, not on the press. Both are always enabled.
class HomeActionButtons final : public QWidget {
 public:
  struct Callbacks {
    std::function<void()> onGo;
    std::function<void()> onStop;
    std::function<void()> onGoDown;
    std::function<void()> onGoUp;
  };
  explicit HomeActionButtons(Callbacks callbacks, int height = 56, int sideMargin = 8, QWidget* parent = nullptr);

  void setButtonHeight(int height);
  int buttonHeight() const { return _height; }
  QPushButton* goButton() const { return _go; }
  QPushButton* stopButton() const { return _stop; }

 private:
  Callbacks _callbacks;
  int _height;
  QPushButton* _go;
  QPushButton* _stop;
};

}  // namespace corvane
