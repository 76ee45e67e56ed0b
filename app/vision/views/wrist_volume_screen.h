#pragma once

#include <QWidget>
#include <functional>
#include <limits>
#include <memory>

#include "app/vision/wrist_volume_screen_model.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace corvane {

namespace vision_cue_view {
class FrameRatePill;
class HandLayer;
class Pill;
class Spinner;
}  // namespace vision_cue_view

// The knob's scale: a 270-degree track from the lower left with ticks at its start, middle
// and end. Repaints only when the value differs from the one it last drew.
class KnobArcPainter final : public QWidget {
 public:
  explicit KnobArcPainter(QWidget* parent = nullptr);
  void setValue(double value);
  int paintCount() const { return _paints; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _value = std::numeric_limits<double>::quiet_NaN();
  double _drawn = std::numeric_limits<double>::quiet_NaN();
  int _paints = 0;
};

// The knob's dial: a faint disc with an indicator bar, turned (270 x value - 135) degrees from
// straight up, following its changes over 60 ms.
class KnobDial final : public QWidget {
 public:
  explicit KnobDial(QWidget* parent = nullptr);
  void setValue(double value);
  double rotation() const { return _target; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* _animation;
  double _shown = 0;
  double _target = 0;
  bool _first = true;
};

// The wrist volume page of a vision cue, drawn from its model's state. GO in the home screen
// closes it through closePage(); "Voltar" on the error page and Escape close it too.
class VisionVolumeExecutionScreen final : public QWidget {
 public:
  VisionVolumeExecutionScreen(std::unique_ptr<WristVolumeScreenModel> model, std::function<void()> onClosed,
                              QWidget* parent = nullptr);
  ~VisionVolumeExecutionScreen() override;

  void closePage();
  bool isClosed() const { return _closed; }
  WristVolumeScreenModel& model() { return *_model; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void render(const WristVolumeScreenState& s);
  void place();

  std::unique_ptr<WristVolumeScreenModel> _model;
  std::function<void()> _onClosed;
  Subscription _subscription;
  // Not ready.
  QWidget* _loading;
  // Ready with an error.
  QWidget* _errorPage;
  QLabel* _errorTitle;
  QLabel* _errorText;
  QPushButton* _back;
  // Ready.
  vision_cue_view::HandLayer* _hand;
  QWidget* _column;
  QLabel* _title;
  KnobArcPainter* _scale;
  KnobDial* _dial;
  QLabel* _value;
  QLabel* _showHand;
  vision_cue_view::Pill* _knobPill;
  vision_cue_view::FrameRatePill* _fps;
  QLabel* _hint;
  bool _closed = false;
};

}  // namespace corvane
