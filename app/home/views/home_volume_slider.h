#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace corvane {

// The master volume with its mute button, in a full form (percentage beside it) or a compact
// capsule. It shows what it is given; a move of the slider while muted unmutes first.
class HomeVolumeSlider final : public QWidget {
 public:
  struct Callbacks {
    std::function<void()> onToggleMute;
    std::function<void(double)> onChanged;
    std::function<void()> onUnmute;
  };
  HomeVolumeSlider(bool compact, Callbacks callbacks, QWidget* parent = nullptr);

  // Renders the state; does not call back.
  void setState(double masterVolume, bool muted);

  QToolButton* muteButton() const { return _mute; }
  QSlider* slider() const { return _slider; }
  QLabel* percentLabel() const { return _percent; }
  // The slider's scale: 0..kSteps stands for 0..1.
  static constexpr int kSteps = 1000;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onSliderMoved(int value);

  bool _compact;
  Callbacks _callbacks;
  bool _muted = false;
  bool _iconShown = false;
  QToolButton* _mute;
  QSlider* _slider;
  QLabel* _percent = nullptr;
};

}  // namespace corvane
