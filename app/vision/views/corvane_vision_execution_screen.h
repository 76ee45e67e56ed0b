#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/vision/pose_detector_screen_model.h"

class QLabel;
class QVariantAnimation;

namespace corvane {

namespace vision_cue_view {
class FrameRatePill;
class HandLayer;
class Pill;
}  // namespace vision_cue_view

// The pose detector page of a vision cue, drawn from its model's state. It has no buttons:
// GO in the home screen closes it through closePage(), Escape (the back navigation) too.
class CorvaneVisionExecutionScreen final : public QWidget {
 public:
  // The model starts when the page is shown for the first time.
  CorvaneVisionExecutionScreen(std::unique_ptr<PoseDetectorScreenModel> model, std::function<void()> onClosed,
                               QWidget* parent = nullptr);
  ~CorvaneVisionExecutionScreen() override;

  // Ends the page's work and reports the close once; the caller removes the widget.
  void closePage();
  bool isClosed() const { return _closed; }
  PoseDetectorScreenModel& model() { return *_model; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class FlashLayer;
  void render(const PoseDetectorScreenState& s);
  void place();

  std::unique_ptr<PoseDetectorScreenModel> _model;
  std::function<void()> _onClosed;
  Subscription _subscription;
  FlashLayer* _flash;
  vision_cue_view::HandLayer* _hand;
  QWidget* _error;
  QLabel* _errorText;
  vision_cue_view::Pill* _groupPill;
  vision_cue_view::FrameRatePill* _fps;
  QWidget* _banner;
  QLabel* _bannerTitle;
  QLabel* _bannerAction;
  QLabel* _hint;
  bool _closed = false;
};

}  // namespace corvane
