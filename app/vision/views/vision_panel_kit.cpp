/*
 * Builds the small themed widgets and style strings that the vision panels are put together from.
 * Colours pass through css() into style sheets, and the neutral greys are chosen by darkTheme()
 * whenever a widget is styled, so a widget shows the theme that was active at its last styling.
 * The chip and the card hold a chosen flag and rebuild their look from it in restyle(); a click
 * alone does not change that flag, the owner sets it. The counter and the slider report through
 * onChanged: the counter waits for the owner to set the new number, while the slider has already
 * moved.
 */
#include "app/vision/views/vision_panel_kit.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"

namespace corvane::vision_kit {

// The top byte is the alpha, and fromRgba() keeps it: 0xFFF44336 becomes an opaque 244, 67, 54.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }
QString qs(const std::string& text) { return QString::fromStdString(text); }

// The colour's own alpha is multiplied by `alpha`, so a translucent colour stays translucent when
// no factor is given. The result is written as a whole number from 0 to 255: an opaque accent at
// 0.35 gives 89, and a border colour with alpha 40 at 1.0 gives 40 again. The clamp keeps a factor
// above 1 or below 0 from leaving that range.
QString css(const QColor& colour, double alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(static_cast<int>(std::lround(std::clamp(alpha * colour.alphaF(), 0.0, 1.0) * 255)));
}

QColor textColour() { return argb(AppTheme::current().colors.textPrimary); }
bool darkTheme() { return !isLightBackground(AppTheme::current().colors); }

namespace {
// The three neutrals follow the theme at the time of the call. Border and fill are nearly
// transparent white or black, so they tint whatever surface lies below instead of covering it.
QColor neutralText() { return darkTheme() ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61); }
QColor neutralBorder() { return darkTheme() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40); }
QColor neutralFill() { return darkTheme() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10); }
}  // namespace

QLabel* textLabel(const QString& text, QWidget* parent, int pixelSize, bool bold, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  // The default argument is an invalid QColor, which stands for "use the theme's text colour".
  // That colour is read here once and fixed in the label's style sheet.
  const QColor c = colour.isValid() ? colour : textColour();
  label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(c)));
  return label;
}

void setIcon(QLabel* label, const QString& name, int size, const QColor& colour) {
  // The pixmap is made for the label's pixel ratio, while the fixed size below is in logical
  // pixels, so the layout reserves the same room on a dense screen.
  label->setPixmap(materialIconPixmap(name, size, colour, label->devicePixelRatioF()));
  label->setFixedSize(size, size);
}

QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(QStringLiteral("background:transparent;"));
  setIcon(label, name, size, colour);
  return label;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(css(neutralBorder())));
  return line;
}

// ---- frame ----

ConfigContainer::ConfigContainer(const QString& title, const QString& icon, const QColor& accent, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("configContainer"));
  // The selector names this one object. QLabel is a QFrame too, so a plain QFrame rule would draw
  // the tint and the border around the labels inside as well.
  setStyleSheet(QStringLiteral("QFrame#configContainer{background:%1;border:1px solid %2;border-radius:16px;}")
                    .arg(css(accent, 0.06), css(accent, 0.35)));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 14, 16, 16);
  outer->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(iconLabel(icon, 20, accent, this));
  header->addWidget(textLabel(title, this, 15, true, accent));
  header->addStretch(1);
  outer->addLayout(header);
  // Left without widgets here; callers fill it through body(). The alignment applies to this
  // layout as an item of the outer one, so the content sits at the top left instead of being
  // stretched.
  _body = new QVBoxLayout;
  _body->setSpacing(8);
  _body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  outer->addLayout(_body);
}

// ---- chip ----

ChoiceChip::ChoiceChip(const QString& label, const QString& icon, const QColor& accent, QWidget* parent)
    : QPushButton(label, parent), _icon(icon), _accent(accent) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
  restyle();
}

void ChoiceChip::setChosen(bool chosen) {
  // Setting the same state again costs nothing, so an owner can call this for a whole row of chips
  // on each refresh without new style sheets being parsed.
  if (_chosen == chosen) return;
  _chosen = chosen;
  restyle();
}

// The flag shows while the chip is chosen; on an unchosen chip restyle() arrives at the same look
// as before.
void ChoiceChip::setFilledWhenChosen(bool filled) {
  _filled = filled;
  restyle();
}

void ChoiceChip::setAccent(const QColor& accent) {
  if (_accent == accent) return;
  _accent = accent;
  restyle();
}

// There are three looks: unchosen is neutral, chosen has accent text on a 22 percent accent tint,
// and chosen with the filled flag has white on the full accent. Everything is computed anew from
// the fields, so the order in which the setters are called does not matter.
void ChoiceChip::restyle() {
  const bool filled = _chosen && _filled;
  const QColor fg = filled ? QColor(Qt::white) : _chosen ? _accent : neutralText();
  if (!_icon.isEmpty()) {
    // Inside the class this name is QPushButton::setIcon(), which hides the kit's own function for
    // labels.
    setIcon(materialIcon(_icon, 16, fg));
    setIconSize(QSize(16, 16));
  }
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(_chosen);
  setFont(f);
  setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:14px;"
                               "padding:5px 12px;}QPushButton:focus{border:2px solid %4;}")
                    .arg(css(fg), filled ? css(_accent) : _chosen ? css(_accent, 0.22) : css(neutralFill()),
                         _chosen ? css(_accent) : css(neutralBorder()), css(_accent, 0.8)));
}

// ---- card ----

SelectCard::SelectCard(const QString& icon, const QString& title, const QString& subtitle, const QColor& accent,
                       QWidget* parent)
    : QPushButton(parent), _icon(icon), _accent(accent) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  // A button's size hint comes from its own text and icon, not from a layout placed inside it.
  // With the fixed vertical policy below, this minimum is what makes room for the labels: 64
  // without a subtitle, 96 with one.
  setMinimumHeight(subtitle.isEmpty() ? 64 : 96);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->setSpacing(3);
  _iconLabel = iconLabel(icon, 24, neutralText(), this);
  _title = textLabel(title, this, 13, false);
  _subtitle = textLabel(subtitle, this, 11, false);
  // A hidden label takes no space in the layout, so a card without a subtitle keeps its icon and
  // title centred.
  _subtitle->setVisible(!subtitle.isEmpty());
  _subtitle->setWordWrap(true);
  for (QLabel* label : {_iconLabel, _title, _subtitle}) {
    // The labels lie on top of the button. Letting mouse events through them makes a click on the
    // icon or the text press the card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
  }
  restyle();
}

void SelectCard::setChosen(bool chosen) {
  if (_chosen == chosen) return;
  _chosen = chosen;
  restyle();
}

void SelectCard::restyle() {
  const QColor fg = _chosen ? _accent : neutralText();
  // The namespace must be spelled out: the plain name would find QPushButton::setIcon() and not
  // the label function.
  vision_kit::setIcon(_iconLabel, _icon, 24, fg);
  QFont f = _title->font();
  f.setBold(_chosen);
  _title->setFont(f);
  // On a dark theme the chosen title turns white and the accent is left to the icon and the
  // border; on a light theme the title takes the accent too.
  const QColor titleColour = _chosen ? (darkTheme() ? QColor(Qt::white) : _accent) : neutralText();
  _title->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(titleColour)));
  _subtitle->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(neutralText())));
  setStyleSheet(QStringLiteral("QPushButton{background:%1;border:%2px solid %3;border-radius:12px;}"
                               "QPushButton:focus{border:2px solid %4;}")
                    .arg(_chosen ? css(_accent, 0.16) : css(neutralFill()))
                    .arg(_chosen ? 2 : 1)
                    .arg(_chosen ? css(_accent) : css(neutralBorder()), css(_accent, 0.8)));
}

// ---- counter ----

MiniCounter::MiniCounter(int minimum, int maximum, QWidget* parent) : QWidget(parent), _min(minimum), _max(maximum) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  _minus = new QPushButton(QStringLiteral("−"), this);
  _minus->setObjectName(QStringLiteral("counterMinus"));
  _plus = new QPushButton(QStringLiteral("+"), this);
  _plus->setObjectName(QStringLiteral("counterPlus"));
  for (QPushButton* b : {_minus, _plus}) b->setFixedSize(32, 28);
  _label = textLabel(QString(), this, 15, true);
  _label->setMinimumWidth(28);
  _label->setAlignment(Qt::AlignCenter);
  layout->addWidget(_minus);
  layout->addWidget(_label);
  layout->addWidget(_plus);
  // A click only proposes a number. With 3 shown, "+" calls onChanged(4) and the label stays at 3
  // until the owner answers with setValue(4), so the owner can also refuse.
  QObject::connect(_minus, &QPushButton::clicked, this, [this] {
    if (onChanged) onChanged(_value - 1);
  });
  QObject::connect(_plus, &QPushButton::clicked, this, [this] {
    if (onChanged) onChanged(_value + 1);
  });
  setValue(minimum);
}

// The number is shown as given, without clamping; the limits just switch the buttons. In a range
// of 1 to 5, the value 5 disables "+" and leaves "−" usable. onChanged is not called from here.
void MiniCounter::setValue(int value) {
  _value = value;
  _label->setText(QString::number(value));
  _minus->setEnabled(value > _min);
  _plus->setEnabled(value < _max);
}

// ---- slider ----

StepSlider::StepSlider(double minimum, double maximum, int divisions, const QColor& colour, bool valueLabel,
                       QWidget* parent)
    : QWidget(parent), _min(minimum), _max(maximum), _divisions(std::max(1, divisions)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  _slider = new QSlider(Qt::Horizontal, this);
  // The Qt slider counts whole steps, and the real range is applied in setValue() and value(). The
  // constructor holds _divisions at 1 or more, so value() never divides by zero.
  _slider->setRange(0, _divisions);
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setMinimumWidth(220);
  layout->addWidget(_slider, 1);
  if (valueLabel) {
    _valueLabel = textLabel(QString(), this, 12, true);
    _valueLabel->setMinimumWidth(56);
    layout->addWidget(_valueLabel);
  }
  // Must follow the creation of _slider, which it styles.
  setColour(colour);
  QObject::connect(_slider, &QSlider::valueChanged, this, [this](int) {
    if (onChanged) onChanged(value());
  });
}

void StepSlider::setValue(double v) {
  const double clamped = std::clamp(v, _min, _max);
  const int step = static_cast<int>(std::lround((clamped - _min) / (_max - _min) * _divisions));
  // Without the blocker, valueChanged would reach onChanged, and an owner that writes its state
  // back would be told of its own change as if the user had made it.
  const QSignalBlocker block(_slider);
  _slider->setValue(step);
}

// The span is a double and is multiplied first, so the division by the whole number of steps loses
// no fraction.
double StepSlider::value() const { return _min + (_max - _min) * _slider->value() / _divisions; }

void StepSlider::setValueText(const QString& text) {
  // A slider built without a value label ignores the text.
  if (_valueLabel) _valueLabel->setText(text);
}

void StepSlider::setColour(const QColor& colour) {
  // The handle is centred on the groove by its margin: 4 pixels of groove plus 6 above and 6 below
  // make its height of 16.
  _slider->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal{height:4px;background:%1;border-radius:2px;}"
                     "QSlider::sub-page:horizontal{background:%2;border-radius:2px;}"
                     "QSlider::handle:horizontal{background:%2;width:16px;height:16px;margin:-6px 0;border-radius:8px;}"
                     "QSlider::handle:horizontal:focus{border:2px solid %3;}")
          .arg(css(colour, 0.25), css(colour), css(textColour())));
}

}  // namespace corvane::vision_kit
