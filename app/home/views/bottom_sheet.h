#pragma once

#include <QColor>
#include <QDialog>

class QLabel;
class QVBoxLayout;

namespace corvane {

// A modal sheet that rises from the bottom edge of its parent's window: top corners rounded
// 20, as tall as its content, at most 720 wide. Escape or the sheet's own close control
// dismisses it; it never runs a nested event loop (open() it).
class BottomSheet : public QDialog {
 public:
  BottomSheet(QWidget* parent, QColor background);

  // Where the content goes, below the grab bar.
  QVBoxLayout* body() const { return _body; }
  QColor background() const { return _background; }
  // The height the content needs at `width`.
  int preferredHeight(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void placeAtBottom();

  QColor _background;
  QVBoxLayout* _body = nullptr;
};

// A label that shows outside text as plain text, word-wrapped.
QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool bold = false);
// The text colour of `colour` at `alpha` (0..1).
QColor withAlpha(QColor colour, double alpha);

}  // namespace corvane
