#pragma once

#include <QWidget>

#include "app/execution/cue_execution_host.h"

class QVariantAnimation;

namespace corvane {

// The command flash: a layer of half-transparent white over the whole screen that shows
// while the controller's flash is on. It never takes a click. Every kind looks the same.
class HomeFlashOverlay final : public QWidget {
 public:
  explicit HomeFlashOverlay(QWidget* parent = nullptr);

  void setFlash(bool visible, HomeCommandFlashType type);
  bool flashOn() const { return _on; }
  HomeCommandFlashType flashType() const { return _type; }
  double opacity() const { return _opacity; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _on = false;
  HomeCommandFlashType _type = HomeCommandFlashType::go;
  double _opacity = 0;
  QVariantAnimation* _animation;
};

}  // namespace corvane
