/*
 * Draws the translucent white pieces of the cue pages: a text pill, a frame-rate label, the hand
 * overlay and a spinner, plus helpers that make plain-text and icon labels. The pill, the overlay
 * and the spinner keep the last value they were given and work from it, so a new value is stored
 * first and then a repaint or a new size is asked for. The pill keeps its whole text apart from
 * the shortened one on its label. The overlay takes landmarks as fractions of the page and maps
 * them through one transform before it draws.
 */
#include "app/vision/views/vision_cue_view_kit.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/shell/views/material_icon.h"

namespace corvane::vision_cue_view {

Pill::Pill(const QString& iconName, QWidget* parent) : QWidget(parent) {
  setObjectName("visionPill");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 14, 6);
  row->setSpacing(8);
  row->addWidget(makeIconLabel(iconName, 18, white(220), this));
  _text = makePlainLabel(QString(), this);
  _text->setStyleSheet("color: white; font-size: 14px; font-weight: 600;");
  // The pill elides the text itself, so the label never holds the pill wider than its room.
  _text->setMinimumWidth(1);
  row->addWidget(_text, 1);
}

namespace {
// Must equal the literal 18 the constructor gives its icon label: sizeHint() adds this width and
// elide() subtracts it.
constexpr int kPillIcon = 18;
}  // namespace

// When adjustSize() leaves the size as it was, no resize event follows, so the new text is elided
// here as well as in resizeEvent().
void Pill::setText(const QString& text) {
  _full = text;
  _text->setText(text);
  adjustSize();
  elide();
}

QString Pill::shownText() const { return _text->text(); }

// Measures _full and not the label, whose text may already be cut; a hint taken from the cut text
// would keep the pill narrow. Polishing first applies the style sheet's font to the metrics. A
// text 100 px wide asks for 12 + 18 + 8 + 100 + 4 + 14 = 156.
QSize Pill::sizeHint() const {
  _text->ensurePolished();
  const QMargins m = layout()->contentsMargins();
  const int width =
      m.left() + kPillIcon + layout()->spacing() + _text->fontMetrics().horizontalAdvance(_full) + 4 + m.right();
  return {width, QWidget::sizeHint().height()};
}

void Pill::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elide();
}

// Takes off the same margins, icon and gap that sizeHint() adds, but not its 4 px of slack. For a
// 100 px text, a width of 156 leaves 104 and the text stays whole; a width of 120 leaves 68 and it
// is cut.
void Pill::elide() {
  _text->ensurePolished();
  const QMargins m = layout()->contentsMargins();
  const int room = width() - m.left() - m.right() - kPillIcon - layout()->spacing();
  const QString shown = _text->fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, room));
  if (shown != _text->text()) _text->setText(shown);
  setToolTip(shown == _full ? QString() : _full);
}

void Pill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(white(45), 1));
  p.setBrush(white(30));
  // The half-pixel inset puts the 1 px outline on pixel centres and inside the widget. A radius of
  // half the height makes the ends full half circles.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

FrameRatePill::FrameRatePill(QWidget* parent) : QLabel(parent) {
  setObjectName("visionFrameRatePill");
  setTextFormat(Qt::PlainText);
  setStyleSheet("#visionFrameRatePill { color: rgba(255,255,255,200); background: rgba(255,255,255,20);"
                " border-radius: 10px; padding: 3px 9px; font-size: 12px; }");
  // An explicit hide keeps the parent's show() from revealing the label before setRate() has a
  // rate to display.
  hide();
}

void FrameRatePill::setRate(double rate) {
  // Written as a negation so that NaN, which fails every comparison, hides the label too.
  if (!(rate > 0)) {
    hide();
    return;
  }
  setText(QString::number(std::lround(rate)) + " FPS");
  adjustSize();
  show();
}

HandLayer::HandLayer(QWidget* parent) : QWidget(parent) {
  setObjectName("visionHandLayer");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HandLayer::setSample(const std::optional<CorvaneHandPose>& sample, const HandLayerSettings& settings) {
  _sample = sample;
  _settings = settings;
  update();
}

namespace {
// The bones of a 21-landmark hand: thumb, the four fingers and the palm.
constexpr std::array<std::pair<int, int>, 21> kConnections{{{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},
                                                            {5, 6},   {6, 7},   {7, 8},   {5, 9},   {9, 10},
                                                            {10, 11}, {11, 12}, {9, 13},  {13, 14}, {14, 15},
                                                            {15, 16}, {13, 17}, {17, 18}, {18, 19}, {19, 20},
                                                            {0, 17}}};
}  // namespace

void HandLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  // A sample without landmarks is treated like no sample, although hasSample() is true for it.
  if (!_sample || _sample->landmarks.empty()) {
    if (!_placeholder) return;
    const QRectF icon(area.center().x() - 32, area.center().y() - 64, 64, 64);
    paintMaterialIcon(p, icon, "pan_tool", white(70));
    p.setPen(white(90));
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRectF(area.left(), icon.bottom() + 12, area.width(), 28), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromUtf8(kShowHandText));
    return;
  }
  // Normalised landmarks to the page, then the overlay's turn and mirrors about the centre.
  QTransform t;
  // Qt applies the last call to a point first: centre to the origin, mirror, turn, move back. The
  // order matters at quarter turns: in a 200 by 200 area with a 90 degree turn and mirrorH, (200,
  // 100) lands at (100, 0); turning before mirroring would give (100, 200).
  t.translate(area.center().x(), area.center().y());
  t.rotate(static_cast<double>(_settings.rotation));
  t.scale(_settings.mirrorH ? -1 : 1, _settings.mirrorV ? -1 : 1);
  t.translate(-area.center().x(), -area.center().y());
  const auto& lm = _sample->landmarks;
  auto at = [&](std::size_t i) { return t.map(QPointF(lm[i].x * area.width(), lm[i].y * area.height())); };
  if (_settings.showSkeleton) {
    p.setPen(QPen(QColor(0x69, 0xF0, 0xAE, 200), 3, Qt::SolidLine, Qt::RoundCap));
    for (const auto& [a, b] : kConnections) {
      // The second index is the larger one in every pair, so this one check keeps both ends within
      // a short landmark list.
      if (static_cast<std::size_t>(b) < lm.size()) p.drawLine(at(a), at(b));
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(white(230));
  // Drawn after the bones so the dots cover their ends; landmark 0, where three bones start, gets
  // the larger radius.
  for (std::size_t i = 0; i < lm.size(); ++i) p.drawEllipse(at(i), i == 0 ? 6.0 : 4.0, i == 0 ? 6.0 : 4.0);
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
  setObjectName("visionSpinner");
  setFixedSize(size, size);
  _animation->setStartValue(0.0);
  _animation->setEndValue(360.0);
  _animation->setDuration(1100);
  _animation->setLoopCount(-1);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _phase = v.toDouble();
    update();
  });
  _animation->start();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
  p.setPen(QPen(white(40), 4));
  p.drawEllipse(r);
  p.setPen(QPen(white(230), 4, Qt::SolidLine, Qt::RoundCap));
  // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
  // therefore turns the arc clockwise: a phase of 90 starts it at -1440, six o'clock, and its
  // length stays 100 degrees.
  p.drawArc(r, static_cast<int>(-_phase * 16), 100 * 16);
}

QLabel* makeBottomHint(const QString& text, QWidget* parent) {
  auto* l = makePlainLabel(text, parent);
  l->setObjectName("visionBottomHint");
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet("color: rgba(255,255,255,110); font-size: 14px;");
  return l;
}

// The format is set before the text, so markup in the text is shown as typed and not interpreted.
QLabel* makePlainLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  return l;
}

// The pixmap is made for the parent's pixel ratio, or 1.0 without a parent, while the label's
// fixed size stays in logical pixels.
QLabel* makeIconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(materialIconPixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
  l->setFixedSize(size, size);
  return l;
}

}  // namespace corvane::vision_cue_view
