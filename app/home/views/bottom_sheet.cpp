/*
 * Builds a frameless modal dialog that hugs the bottom edge of its host window, plus two small
 * helpers for labels and colours. The constructor lays out a grab bar and an empty body that
 * subclasses fill. On show, the sheet asks its layout for the height the content needs and places
 * itself, so content must be in the body before it is shown. The window itself is translucent, and
 * the visible shape is what the paint event fills.
 */
#include "app/home/views/bottom_sheet.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace corvane {

namespace {
constexpr int kCornerRadius = 20;
constexpr int kMaxWidth = 720;
}  // namespace

BottomSheet::BottomSheet(QWidget* parent, QColor background) : QDialog(parent), _background(background) {
  // Without a frame and with a translucent window, the pixels outside the painted path stay
  // see-through; otherwise the rounded corners would show as filled squares.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 10, 20, 20);
  outer->setSpacing(10);
  auto* grab = new QWidget(this);
  grab->setObjectName("sheetGrabBar");
  grab->setFixedSize(40, 4);
  grab->setStyleSheet("background: rgba(255,255,255,80); border-radius: 2px;");
  outer->addWidget(grab, 0, Qt::AlignHCenter);
  _body = new QVBoxLayout();
  _body->setSpacing(10);
  outer->addLayout(_body);
  // Children inherit this palette, so text in the sheet is white unless a widget sets its own
  // colour.
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::ButtonText, Qt::white);
  setPalette(p);
}

void BottomSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  // Only the two upper corners are curved. The lower ones stay square because they meet the edge
  // of the host window.
  path.moveTo(r.left(), r.bottom() + 1);
  path.lineTo(r.left(), r.top() + kCornerRadius);
  path.quadTo(r.left(), r.top(), r.left() + kCornerRadius, r.top());
  path.lineTo(r.right() + 1 - kCornerRadius, r.top());
  path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + kCornerRadius);
  path.lineTo(r.right() + 1, r.bottom() + 1);
  path.closeSubpath();
  painter.fillPath(path, _background);
}

void BottomSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  placeAtBottom();
}

// Centres the sheet on the host and aligns the bottoms. A host of 1000 by 600 at (100, 50) gives a
// width of 720 and a left edge of 240; with a height of 300 the top is 350. The + 1 is needed
// because QRect::bottom() is top + height - 1.
void BottomSheet::placeAtBottom() {
  const QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = host ? QRect(host->mapToGlobal(QPoint(0, 0)), host->size())
                          : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 720));
  const int width = std::min(area.width(), kMaxWidth);
  const int height = std::min(area.height(), preferredHeight(width));
  setGeometry(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
}

int BottomSheet::preferredHeight(int width) const {
  // Word-wrapped labels grow taller as the width shrinks, so the plain size hint can be wrong for
  // the final width; it serves only when the layout has no height for width.
  const int forWidth = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : -1;
  return std::max(forWidth > 0 ? forWidth : sizeHint().height(), minimumSizeHint().height());
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  // A size of 0 or less keeps the inherited font size.
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

}  // namespace corvane
