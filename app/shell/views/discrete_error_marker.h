#pragma once

#include <QWidget>

namespace corvane {

// Drawn in place of a view whose build failed: a 16 x 16 box with a small translucent red
// error outline, so the rest of the screen keeps working and the failure stays discreet.
class DiscreteErrorMarker final : public QWidget {
 public:
  static constexpr QRgb kColour = 0x88FF5252;
  explicit DiscreteErrorMarker(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvane
