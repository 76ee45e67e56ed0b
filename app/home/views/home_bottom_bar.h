#pragma once

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace corvane {

class HomeActionButtons;
class HomeVolumeSlider;

// What the round icon toggles of the bottom controls share (screen lock, presentation): a
// `side`-pixel button with no frame and a light hover, reached by Tab with the focus ring,
// running `onToggle` on a click.
void setUpRoundToggle(QToolButton* button, int side, int iconSize, std::function<void()> onToggle);
// Their icon's colour: the needle colour when on, the theme's text colour at 70 % when off.
QColor roundToggleIconColour(bool on);

// The screen-lock toggle: a closed padlock in the needle colour while the lock is on, an open
// one in the theme's text colour at 70 % while it is off.
class ScreenLockButton final : public QToolButton {
 public:
  ScreenLockButton(const QString& objectName, int iconSize, std::function<void()> onToggle, QWidget* parent = nullptr);
  void setLocked(bool locked);
  bool locked() const { return _locked; }
  // The tip again, in the language in force.
  void refreshTexts();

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
