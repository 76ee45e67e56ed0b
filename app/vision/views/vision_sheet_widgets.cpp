/*
 * Builds and paints the small widgets of a dark settings sheet, from coloured labels and icon
 * buttons to switches, collapsible sections and a stepped slider. The two selectable buttons share
 * one mechanism: animateTo keeps a named animation as a child of the button, its ticks ask for a
 * repaint, and paintEvent reads the current share back through blendOf. User input leaves the
 * switch row and the slider through the callback given to their constructors. Their setValue
 * methods keep that callback silent, so an owner can push its state in without hearing it echoed
 * back.
 */
#include "app/vision/views/vision_sheet_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/shell/views/material_icon.h"

namespace corvane::vision_views {

// fromRgba keeps the top byte as alpha, whereas the QColor constructor that takes a QRgb would
// make the colour opaque. So 0x14FFFFFF stays white at alpha 20 of 255.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* plainLabel(const QString& text, QWidget* parent, std::uint32_t colour, int pixelSize, bool bold, bool wrap) {
  auto* label = new QLabel(parent);
  // Set before the text, so QLabel does not guess from the content whether it is rich text. A
  // title that holds tags shows them as typed.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(wrap);
  setLabelColour(label, colour);
  QFont f = label->font();
  // A size of 0 keeps the label's own font size, since QFont accepts only pixel sizes above zero.
  if (pixelSize > 0) f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

void setLabelColour(QLabel* label, std::uint32_t colour) {
  // A style sheet, not the palette: a parent's style sheet would override the palette.
  const QColor c = argb(colour);
  // The sheet names no font property, so the font plainLabel sets afterwards still applies. Each
  // call replaces the label's whole sheet. As an example, 0x8AFFFFFF becomes
  // rgba(255,255,255,138).
  label->setStyleSheet(QStringLiteral("QLabel{color:rgba(%1,%2,%3,%4);background:transparent;}")
                           .arg(c.red())
                           .arg(c.green())
                           .arg(c.blue())
                           .arg(c.alpha()));
}

QLabel* iconLabel(const QString& icon, int size, std::uint32_t colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(materialIconPixmap(icon, size, argb(colour), label->devicePixelRatioF()));
  label->setFixedSize(size, size);
  return label;
}

// --- ElidedLabel ---

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The full text is kept and also shown as the tooltip, so a cut label can still be read. The size
// hint depends on the text, hence updateGeometry as well as update.
void ElidedLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  setToolTip(text);
  updateGeometry();
  update();
}

void ElidedLabel::setColour(const QColor& colour) {
  _colour = colour;
  update();
}

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(_text) + 2, fontMetrics().height()}; }

// Far narrower than the text on purpose of layout: the widget may shrink below its size hint, and
// paintEvent then cuts the text.
QSize ElidedLabel::minimumSizeHint() const { return {20, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(_colour);
  p.setFont(font());
  // The cut is worked out at each paint from the current width, so a resize needs no extra
  // handling and the stored text stays whole.
  p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
}

// --- buttons that animate between their two looks ---

namespace {

// Blends each channel in a straight line, alpha included, with t from 0 for a to 1 for b. Between
// a fill of alpha 20 and an opaque one, t = 0.5 gives an alpha of about 137.5 of 255.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                          static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The share of the selected look, animated over 180 ms.
double blendOf(QWidget* w) {
  auto* anim = w->findChild<QVariantAnimation*>(QStringLiteral("selectionBlend"), Qt::FindDirectChildrenOnly);
  return anim ? anim->currentValue().toDouble() : 0.0;
}

// The first call only creates the animation, with equal start and end values, so the look is there
// at once. Later calls run from the share now shown to the new end. The animation is a child of
// the widget and goes away with it.
void animateTo(QWidget* w, bool selected) {
  auto* anim = w->findChild<QVariantAnimation*>(QStringLiteral("selectionBlend"), Qt::FindDirectChildrenOnly);
  if (!anim) {
    anim = new QVariantAnimation(w);
    anim->setObjectName(QStringLiteral("selectionBlend"));
    anim->setDuration(180);
    anim->setStartValue(selected ? 1.0 : 0.0);
    anim->setEndValue(selected ? 1.0 : 0.0);
    QObject::connect(anim, &QVariantAnimation::valueChanged, w, [w] { w->update(); });
    anim->start();
    return;
  }
  // Read before the start value is replaced, because the current value is derived from the start
  // and end values. A click halfway through a change thus turns back from the middle instead of
  // jumping.
  const double from = anim->currentValue().toDouble();
  anim->stop();
  anim->setStartValue(from);
  anim->setEndValue(selected ? 1.0 : 0.0);
  anim->start();
}

}  // namespace

SourceButton::SourceButton(const QString& label, const QString& icon, QWidget* parent)
    : QPushButton(parent), _label(label), _icon(icon) {
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(40);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Creates the blend at 0 right away. Without this the first setSelected(true) would be the
  // creating call in animateTo and would jump straight to the selected look.
  animateTo(this, false);
}

void SourceButton::setSelected(bool selected) {
  // Without this check, repeating the same state would restart the animation each time.
  if (selected == _selected) return;
  _selected = selected;
  animateTo(this, selected);
}

QSize SourceButton::sizeHint() const { return {80, 40}; }

void SourceButton::paintEvent(QPaintEvent*) {
  const double t = blendOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The border is centred on the box's edge and grows from 1 to 2 px, so at full selection half of
  // it, 1 px, lies outside the box. The 1 px inset keeps it inside the widget.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(mix(argb(colours::kFaintFill), argb(colours::kDeepPurple), t));
  QPen pen(mix(argb(colours::kFaintBorder), argb(colours::kLightPurple), t));
  pen.setWidthF(1 + t);
  // Focus replaces only the border's colour; its width still follows the selection.
  if (hasFocus()) pen.setColor(argb(colours::kAmber));
  p.setPen(pen);
  p.drawRoundedRect(box, 10, 10);

  QFont f = font();
  // Bold follows the flag and switches at once, while the colours follow t. The label is measured
  // below with this same font, so the wider bold letters are taken into account.
  f.setBold(_selected);
  const QColor text = mix(argb(colours::kGrey), Qt::white, t);
  const int iconSize = 16;
  QFontMetrics fm(f);
  // One line, shrunk to fit.
  const int room = width() - iconSize - 24;
  // Shrinks in steps of half a point and stops once the size is 6 or less, so a label too long for
  // any permitted size still ends the loop.
  while (fm.horizontalAdvance(_label) > room && f.pointSizeF() > 6) {
    f.setPointSizeF(f.pointSizeF() - 0.5);
    fm = QFontMetrics(f);
  }
  // Icon, 6 px gap and text are centred as one group. At a width of 120 the room is 80; a label
  // that fills it makes a total of 102 and leaves 9 px on either side.
  const int total = iconSize + 6 + fm.horizontalAdvance(_label);
  const int x = (width() - total) / 2;
  paintMaterialIcon(p, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), _icon, text);
  p.setFont(f);
  p.setPen(text);
  p.drawText(QRect(x + iconSize + 6, 0, width() - x - iconSize - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
             _label);
}

PresetButton::PresetButton(const QString& label, QWidget* parent) : QPushButton(parent), _label(label) {
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(36);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  animateTo(this, false);
}

void PresetButton::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  animateTo(this, selected);
}

QSize PresetButton::sizeHint() const { return {80, 36}; }

void PresetButton::paintEvent(QPaintEvent*) {
  const double t = blendOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = argb(colours::kAmber);
  // Selected, the fill is amber at 35 percent opacity, so the sheet's dark background shows
  // through behind the white label.
  fill.setAlphaF(0.35f);
  p.setBrush(mix(argb(colours::kFaintFill), fill, t));
  QPen pen(mix(argb(colours::kFaintBorder), argb(colours::kAmber), t));
  pen.setWidthF(1 + 0.5 * t);
  // Light blue here because the selected border is already amber, and an amber focus mark would
  // not stand out from it.
  if (hasFocus()) pen.setColor(argb(colours::kLightBlue));
  p.setPen(pen);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
  QFont f = font();
  f.setBold(_selected);
  QFontMetrics fm(f);
  // The same shrinking as in SourceButton, but without an icon: 12 px are held back, 6 on each
  // side of the centred label.
  while (fm.horizontalAdvance(_label) > width() - 12 && f.pointSizeF() > 6) {
    f.setPointSizeF(f.pointSizeF() - 0.5);
    fm = QFontMetrics(f);
  }
  p.setFont(f);
  p.setPen(mix(argb(colours::kGrey), Qt::white, t));
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// --- SwitchBox ---

SwitchBox::SwitchBox(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(40, 24);
}

QSize SwitchBox::sizeHint() const { return {40, 24}; }

// The whole widget takes the click. QCheckBox would ask the style for its indicator and label
// area, which does not match the switch painted here.
bool SwitchBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void SwitchBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const QRectF track(2, 4, width() - 4, height() - 8);
  p.setPen(hasFocus() ? QPen(argb(colours::kAmber), 1.5) : Qt::NoPen);
  p.setBrush(on ? argb(0xFF7E57C2) : QColor(255, 255, 255, 45));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double d = height() - 4;
  // With the fixed 40 x 24 size the knob is 20 px wide and sits at x = 19 when on and x = 1 when
  // off, 1 px from either edge. It stands 2 px above and below the 16 px track.
  const double x = on ? width() - d - 1 : 1;
  p.setPen(Qt::NoPen);
  p.setBrush(on ? Qt::white : argb(colours::kGrey));
  p.drawEllipse(QRectF(x, 2, d, d));
}

// --- SwitchRow ---

SwitchRow::SwitchRow(const QString& title, std::function<void(bool)> changed, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  row->addWidget(plainLabel(title, this, colours::kWhite, 13), 1);
  _box = new SwitchBox(this);
  _box->setAccessibleName(title);
  row->addWidget(_box);
  // Fires for a click and also for a setChecked made directly on box(); only setValue is kept
  // silent.
  QObject::connect(_box, &QCheckBox::toggled, this, [changed = std::move(changed)](bool v) {
    if (changed) changed(v);
  });
}

void SwitchRow::setValue(bool value) {
  if (_box->isChecked() == value) return;
  // Must come before setChecked and lives to the end of the method. Without it, a value pushed in
  // by the owner would come back through the callback as if the user had switched it.
  QSignalBlocker block(_box);
  _box->setChecked(value);
}

// --- CalibSection ---

CalibSection::CalibSection(const QString& title, std::uint32_t accent, QWidget* parent)
    : QWidget(parent), _accent(accent), _title(title) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _header = new QToolButton(this);
  _header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _header->setAutoRaise(true);
  _header->setAccessibleName(title);
  QFont f = _header->font();
  f.setBold(true);
  f.setPixelSize(12);
  _header->setFont(f);
  // HexRgb leaves out the alpha, so the title is drawn opaque whatever alpha the accent has.
  _header->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;padding:6px 0;text-align:left;}")
                             .arg(argb(accent).name(QColor::HexRgb)));
  column->addWidget(_header);
  _body = new QWidget(this);
  _contentLayout = new QVBoxLayout(_body);
  _contentLayout->setContentsMargins(0, 0, 0, 4);
  _contentLayout->setSpacing(4);
  column->addWidget(_body);
  QObject::connect(_header, &QToolButton::clicked, this, [this] { setExpanded(!_expanded); });
  // Needs both the header and the body, so it comes last. With _expanded still false it hides the
  // body, and a hidden widget takes no room in the column.
  updateHeader();
}

void CalibSection::setExpanded(bool expanded) {
  _expanded = expanded;
  updateHeader();
}

void CalibSection::updateHeader() {
  _header->setText(_title);
  _header->setIcon(materialIcon(_expanded ? "expand_less" : "expand_more", 18,
                                _expanded ? argb(_accent) : argb(colours::kGrey)));
  _body->setVisible(_expanded);
}

// --- LinhaPlumaSlider ---

LinhaPlumaSlider::LinhaPlumaSlider(double minimum, double maximum, int divisions, std::function<void(double)> changed,
                                   QWidget* parent)
    : QWidget(parent), _minimum(minimum), _maximum(maximum), _divisions(divisions) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  _title = plainLabel({}, this, colours::kWhite, 0, false, true);
  _help = plainLabel({}, this, colours::kFaintText, 11, false, true);
  _slider = new QSlider(Qt::Horizontal, this);
  // QSlider holds whole numbers only, so it counts divisions from 0 and valueAt turns a position
  // into a value.
  _slider->setRange(0, divisions);
  // A click in the groove or a page key moves one division, not QSlider's default of ten.
  _slider->setPageStep(1);
  column->addWidget(_title);
  column->addWidget(_help);
  column->addWidget(_slider);
  QObject::connect(_slider, &QSlider::valueChanged, this, [this, changed = std::move(changed)](int position) {
    if (_updating || !changed) return;
    changed(valueAt(position));
  });
}

double LinhaPlumaSlider::valueAt(int position) const {
  // Positions 0 and _divisions give the two ends of the range. From 0.5 to 2.0 in 15 divisions,
  // position 5 is 0.5 + 1.5 * 5 / 15 = 1.0. The product is a double before the division, so no
  // fraction is lost.
  return _minimum + (_maximum - _minimum) * position / _divisions;
}

// The title shows the caller's formatted value and does not follow the slider by itself, so a
// change of value needs a new call here.
void LinhaPlumaSlider::setTexts(const QString& title, const QString& help, const QString& valueText) {
  _title->setText(title + QStringLiteral(": ") + valueText);
  _help->setText(help);
  _slider->setToolTip(valueText);
  _slider->setAccessibleName(title);
}

void LinhaPlumaSlider::setValue(double value) {
  const double clamped = std::clamp(value, _minimum, _maximum);
  // Rounds to the nearest division, the reverse of valueAt. With the range 0.5 to 2.0 in 15
  // divisions, 1.03 gives 5.3 and so position 5. The range must not be empty, as its width is the
  // divisor.
  const int position = static_cast<int>(std::lround((clamped - _minimum) / (_maximum - _minimum) * _divisions));
  // While the user holds the handle, incoming values are dropped so they cannot pull it away.
  if (_slider->isSliderDown() || _slider->value() == position) return;
  // valueChanged runs inside setValue, so the flag covers just this change. Unlike a signal
  // blocker it silences only the callback, and other listeners on slider() still hear the signal.
  _updating = true;
  _slider->setValue(position);
  _updating = false;
}

// --- MiniSnapshotPainter ---

MiniSnapshotPainter::MiniSnapshotPainter(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MiniSnapshotPainter::setSnapshot(const std::vector<std::vector<double>>& snapshot, const QColor& colour) {
  if (snapshot == _snapshot && colour == _colour) return;
  _snapshot = snapshot;
  _colour = colour;
  update();
}

void MiniSnapshotPainter::paintEvent(QPaintEvent*) {
  if (_snapshot.empty()) return;
  QPainter p(this);
  // The 8 px margin leaves room for the dots, whose radius is 2.5 px, when a point lies right on
  // the edge at 0 or 1.
  paintLandmarkSnapshot(p, QRectF(rect()).adjusted(8, 8, -8, -8), _snapshot, _colour);
}

void paintLandmarkSnapshot(QPainter& p, const QRectF& box, const std::vector<std::vector<double>>& snapshot,
                           const QColor& colour) {
  if (snapshot.empty()) return;
  // Pairs of point indices: five chains of four bones starting at point 0, then three links
  // joining 5, 9, 13 and 17. The highest index is 20, so a full drawing needs 21 points.
  static constexpr std::array<std::pair<int, int>, 23> kBones{{{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},
                                                               {5, 6},   {6, 7},   {7, 8},   {0, 9},   {9, 10},
                                                               {10, 11}, {11, 12}, {0, 13},  {13, 14}, {14, 15},
                                                               {15, 16}, {0, 17},  {17, 18}, {18, 19}, {19, 20},
                                                               {5, 9},   {9, 13},  {13, 17}}};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Scales a point into the box; 0.25 in a box with left 8 and width 100 lands at x = 33. A
  // missing coordinate counts as 0, further ones are ignored, and values outside 0..1 fall outside
  // the box.
  const auto point = [&](std::size_t i) {
    const auto& v = snapshot[i];
    const double x = v.size() > 0 ? v[0] : 0.0;
    const double y = v.size() > 1 ? v[1] : 0.0;
    return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
  };
  QColor bone = colour;
  bone.setAlpha(110);
  QPen pen(bone);
  pen.setWidthF(1.5);
  p.setPen(pen);
  const auto count = snapshot.size();
  for (const auto& [a, b] : kBones) {
    // A snapshot with fewer points draws just the bones whose two ends exist.
    if (static_cast<std::size_t>(a) < count && static_cast<std::size_t>(b) < count) {
      p.drawLine(point(static_cast<std::size_t>(a)), point(static_cast<std::size_t>(b)));
    }
  }
  // The dots come after the bones so that they cover the line ends. They keep the full colour,
  // while the bones use alpha 110.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (std::size_t i = 0; i < count; ++i) p.drawEllipse(point(i), 2.5, 2.5);
  p.restore();
}

// --- icon buttons ---

QToolButton* iconButton(const QString& objectName, const QString& icon, const QString& tooltip, QWidget* parent,
                        int size) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setFixedSize(size, size);
  // Integer arithmetic: the default size of 36 gives a 20 px icon.
  button->setIconSize(QSize(size * 5 / 9, size * 5 / 9));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  // Comes after both sizes are set, because setButtonIcon reads the icon size and the button's
  // width.
  setButtonIcon(button, icon);
  return button;
}

void setButtonIcon(QToolButton* button, const QString& icon, std::uint32_t colour, std::uint32_t background) {
  const int size = button->iconSize().width();
  QIcon drawn = materialIcon(icon, size, argb(colour));
  // A drawn pixmap for the disabled state, faint white whatever the colour, in place of the greyed
  // one Qt would derive from the normal icon.
  drawn.addPixmap(materialIconPixmap(icon, size, QColor(255, 255, 255, 70), button->devicePixelRatioF()), QIcon::Disabled);
  button->setIcon(drawn);
  const QColor bg = argb(background);
  // Replaces the whole sheet, so a call that only means to change the icon must pass the
  // background again or get the default. Half the width as radius makes a square button round, 18
  // px for a 36 px one.
  button->setStyleSheet(QStringLiteral("QToolButton{background:rgba(%1,%2,%3,%4);border:none;border-radius:%5px;}"
                                       "QToolButton:disabled{background:rgba(0,0,0,90);}"
                                       "QToolButton:focus{border:2px solid #FFC107;}")
                            .arg(bg.red())
                            .arg(bg.green())
                            .arg(bg.blue())
                            .arg(bg.alpha())
                            .arg(button->width() / 2));
}

}  // namespace corvane::vision_views
