#pragma once

#include <cstdint>
#include <functional>

#include <QFrame>
#include <QString>
#include <QWidget>

namespace corvane {

// A row or card that is one touch target: a click anywhere on it runs `onClick`.
class ClickableFrame : public QFrame {
 public:
  explicit ClickableFrame(QWidget* parent = nullptr);
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool _pressed = false;
};

// A style sheet whose `rules` reach the ClickableFrame it is set on and none of its children.
// A selector by class name never matches: without moc the class is a plain QFrame to Qt, and
// "QFrame" would reach every label inside too.
QString clickableFrameStyle(const QString& rules);

// The short bar at the top of a sheet; dragging it reports the vertical movement.
class DragHandle : public QWidget {
 public:
  explicit DragHandle(QWidget* parent = nullptr);
  std::function<void(int dy)> onDrag;
  std::function<void()> onReleased;
  QSize sizeHint() const override { return {80, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int _lastY = 0;
  bool _dragging = false;
};

// A switch that only shows its state: its row takes the taps.
class SwitchIndicator : public QWidget {
 public:
  SwitchIndicator(std::uint32_t accent, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return _on; }
  QSize sizeHint() const override { return {44, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::uint32_t _accent;
  bool _on = false;
};

}  // namespace corvane
