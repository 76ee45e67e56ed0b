#pragma once

#include <QWidget>

namespace corvane {

// What live gesture control shows over the whole screen: the hold progress of the current
// pose along the top edge and, when the heat governor has paused the camera, a chip at the top
// right. It lets every click through and paints nothing while live control is off.
class VisionLiveOverlay final : public QWidget {
 public:
  explicit VisionLiveOverlay(QWidget* parent = nullptr);

  void setRunning(bool running);
  // 0..1; the bar shows while above 0.
  void setHoldProgress(double progress);
  // Only the top level of heat ("critical") shows the chip.
  void setHeatPaused(bool paused);

  bool running() const { return _running; }
  bool holdBarShown() const { return _running && _progress > 0; }
  bool heatChipShown() const { return _running && _heatPaused; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _running = false;
  double _progress = 0;
  bool _heatPaused = false;
};

}  // namespace corvane
