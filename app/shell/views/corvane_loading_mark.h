#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace corvane {

// The animated logo loading mark: the brand symbol breathing inside a turning arc. Without
// the symbol image only the arc turns.
class CorvaneLoadingMark final : public QWidget {
 public:
  explicit CorvaneLoadingMark(int size, bool compact = false, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {_size, _size}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _size;
  bool _compact;
  double _phase = 0;
  QPixmap _symbol;
  QVariantAnimation* _animation = nullptr;
};

}  // namespace corvane
