#include "app/shell/views/discrete_error_marker.h"

#include <QPainter>
#include <QPen>

namespace corvane {

DiscreteErrorMarker::DiscreteErrorMarker(QWidget* parent) : QWidget(parent) {
  setObjectName("discreteErrorMarker");
  setFixedSize(16, 16);
  setAttribute(Qt::WA_TranslucentBackground);
}

void DiscreteErrorMarker::paintEvent(QPaintEvent*) {
  // A 12 px error outline (a ring with an exclamation mark), centred in the 16 px box.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = QColor::fromRgba(kColour);
  QPen pen(colour, 1.4);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF ring(2.7, 2.7, 10.6, 10.6);
  p.drawEllipse(ring);
  p.drawLine(QPointF(8, 5.2), QPointF(8, 8.8));
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(8, 10.7), 0.8, 0.8);
}

}  // namespace corvane
