/*
 * Paints a custom button as a rounded bar with a shadow, an icon and a shortened label. Mouse
 * clicks and Return or Enter both end in the clicked signal, which runs the callback given to the
 * constructor. The height is fixed at 56, so the painting code can use fixed vertical positions.
 */
#include "app/home/views/sticky_add_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"

namespace corvane {

namespace {
const QColor kAccent = QColor::fromRgba(0xFF48ACC0);
}

StickyAddButton::StickyAddButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _onTap(std::move(onTap)) {
  setObjectName("homeAddCueButton");
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the bar, while a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  setFixedHeight(48 + 8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // An empty std::function would throw when called.
    if (_onTap) _onTap();
  });
}

void StickyAddButton::keyPressEvent(QKeyEvent* event) {
  // Space is GO on this screen; Return opens the menu.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // Holding the key down clicks once; its repeats are consumed here.
    if (!event->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

QSize StickyAddButton::sizeHint() const {
  return {320, 56};
}

QSize StickyAddButton::minimumSizeHint() const {
  return {120, 56};
}

void StickyAddButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(isEnabled() ? 1.0 : 0.45);
  // The bar is 48 high; the rest is room for its soft shadow.
  const QRectF bar(6, 2, width() - 12, 48);
  // Three faint layers overlap, so the shadow is darkest near the bar and fades outwards. The
  // largest reaches from 0 to 50 + 6 = 56, exactly the widget's height.
  for (int i = 3; i >= 1; --i) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 18));
    p.drawRoundedRect(bar.adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
  }
  QColor fill = QColor::fromRgba(0xFF1E1E2C);
  fill.setAlphaF(isDown() ? 1.0f : 0.95f);
  QColor border = kAccent;
  border.setAlphaF(0.6f);
  p.setBrush(fill);
  p.setPen(QPen(border, 2));
  // The inset of 1 keeps the 2 px border inside the bar.
  p.drawRoundedRect(bar.adjusted(1, 1, -1, -1), 16, 16);
  if (hasFocus()) paintFocusRing(p, bar.adjusted(-3, -3, 3, 3), 18);

  QFont font = this->font();
  font.setPixelSize(14);
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  p.setFont(font);
  const QString label = text().toUpper();
  const QFontMetrics metrics(font);
  const int iconSize = 26;
  const int gap = 8;
  // A bar 400 px wide leaves 400 - 26 - 8 - 24 = 342 for the label; on a very narrow one the
  // result can be negative, hence the limit at 0 below.
  const int room = static_cast<int>(bar.width()) - iconSize - gap - 24;
  const QString shown = metrics.elidedText(label, Qt::ElideRight, std::max(0, room));
  const int textWidth = metrics.horizontalAdvance(shown);
  // Icon, gap and label are centred as one group: a label of 100 px makes it 134 wide, so it
  // starts 67 px left of the centre.
  const double left = bar.center().x() - (iconSize + gap + textWidth) / 2.0;
  paintMaterialIcon(p, QRectF(left, bar.center().y() - iconSize / 2.0, iconSize, iconSize), "add_circle", kAccent);
  p.setPen(kAccent);
  p.drawText(QRectF(left + iconSize + gap, bar.top(), textWidth + 2, bar.height()), Qt::AlignVCenter | Qt::AlignLeft,
             shown);
}

}  // namespace corvane
