#pragma once

#include <QToolButton>
#include <QWidget>
#include <functional>

namespace corvane {

class HomeActionButtons;
class HomeVolumeSlider;

// The screen-lock toggle: a closed padlock in the needle colour while the lock is on, an open
// one in the theme's text colour at 70 % while it is off.
class ScreenLockButton final : public QToolButton {
 public:
  ScreenLockButton(const QString& objectName, int iconSize, std::function<void()> onToggle, QWidget* parent = nullptr);
  void setLocked(bool locked);
  bool locked() const { return _locked; }

 private:
  int _iconSize;
  bool _locked = false;
  bool _rendered = false;
};

// The transport panel at the foot of the compact layout: the full volume slider and the lock
// button in one row, then the GO and STOP buttons. It takes its parts ready-made.
class HomeBottomBar final : public QWidget {
 public:
  HomeBottomBar(HomeVolumeSlider* volume, HomeActionButtons* buttons, ScreenLockButton* lock, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane
