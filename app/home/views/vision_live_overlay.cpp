/*
 * Paints live status in two parts, a progress bar and a heat chip, and takes neither clicks nor
 * focus. The setters store a value and ask for a repaint only when it changed; paintEvent then
 * draws from the three stored values. They may be called in any order, since values set while not
 * running are kept and show once running is true.
 */
#include "app/home/views/vision_live_overlay.h"

#include <QPainter>
#include <algorithm>

#include "app/shell/views/material_icon.h"

namespace corvane {

namespace {
const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);
}

VisionLiveOverlay::VisionLiveOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("visionLiveOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void VisionLiveOverlay::setRunning(bool running) {
  if (running == _running) return;
  _running = running;
  update();
}

void VisionLiveOverlay::setHoldProgress(double progress) {
  // Clamped before the comparison, so 1.2 after 1.0 causes no repaint.
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == _progress) return;
  _progress = progress;
  // Only the strip of the bar is repainted; the 3 must match the bar height in paintEvent.
  update(0, 0, width(), 3);
}

void VisionLiveOverlay::setHeatPaused(bool paused) {
  if (paused == _heatPaused) return;
  _heatPaused = paused;
  update();
}

void VisionLiveOverlay::paintEvent(QPaintEvent*) {
  if (!_running) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_progress > 0) p.fillRect(QRectF(0, 0, width() * _progress, 3), QColor::fromRgba(0xFFFF6A00));
  if (!_heatPaused) return;

  QFont font = this->font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  const QString text = QStringLiteral("Vision pausado (calor)");
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  // Left pad 10, icon 14, gap 6, text, right pad 12; the text therefore starts 30 from the chip's
  // left edge.
  const double chipW = 10 + 14 + 6 + textWidth + 12;
  const double chipH = 26;
  const QRectF chip(width() - 12 - chipW, 8, chipW, chipH);
  QColor border = kRedAccent;
  border.setAlphaF(0.8f);
  p.setPen(QPen(border, 1));
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(chip, chipH / 2, chipH / 2);
  paintMaterialIcon(p, QRectF(chip.left() + 10, chip.center().y() - 7, 14, 14), "thermostat", kRedAccent);
  p.setPen(kRedAccent);
  p.drawText(QRectF(chip.left() + 30, chip.top(), textWidth + 4, chipH), Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace corvane
