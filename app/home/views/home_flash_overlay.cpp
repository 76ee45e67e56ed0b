/*
 * Fades a white layer in and out: setFlash() starts a 90 ms animation, each animated value becomes
 * the opacity, and paintEvent() fills the widget with it.
 */
#include "app/home/views/home_flash_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

namespace corvane {

HomeFlashOverlay::HomeFlashOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("homeFlashOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(90);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _opacity = v.toDouble();
    // A finished fade-out ends at 0, which hides the widget again.
    setVisible(_opacity > 0.001);
    update();
  });
  hide();
}

void HomeFlashOverlay::setFlash(bool visible, HomeCommandFlashType type) {
  _type = type;
  if (visible == _on) return;
  _on = visible;
  _animation->stop();
  // Starting from the current opacity avoids a jump: turned off at 0.6, the flash fades from 0.6.
  _animation->setStartValue(_opacity);
  _animation->setEndValue(visible ? 1.0 : 0.0);
  if (visible) {
    show();
    raise();
  }
  _animation->start();
}

void HomeFlashOverlay::paintEvent(QPaintEvent*) {
  if (_opacity <= 0) return;
  QPainter p(this);
  p.setOpacity(_opacity);
  p.fillRect(rect(), QColor::fromRgba(0x80FFFFFF));
}

}  // namespace corvane
