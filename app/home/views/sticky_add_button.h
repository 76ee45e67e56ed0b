#pragma once

#include <QAbstractButton>
#include <functional>

namespace corvane {

// The full-width add-cue bar under the cue list: an add icon and the label in capitals on a
// framed dark bar. A click runs the callback; disabled (screen lock) it takes no click.
class StickyAddButton final : public QAbstractButton {
 public:
  StickyAddButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> _onTap;
};

}  // namespace corvane
