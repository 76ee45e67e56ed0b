/*
 * Shows the master volume as a slider with a mute button, in a compact and a full form, and
 * reports the operator's input through callbacks. State comes in through setState(), which moves
 * the slider silently. A move by the operator takes the other path, through onSliderMoved(), which
 * updates the percent label and passes the new volume on as a fraction of the slider's range.
 */
#include "app/home/views/home_volume_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "app/home/home_frame_rules.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// The handle is twice the thumb radius wide, and the negative margin lets it stand out above and
// below the groove. Compact: a 6 px track and a margin of 10 - 3 = 7 on both sides give the 20 px
// handle. Full: 3 / 2 rounds down to 1, so the margin is 8 - 1 = 7 as well.
QString sliderStyle(bool compact) {
  const int thumb = compact ? 10 : 8;
  const int track = compact ? 6 : 3;
  return QString(
             "QSlider::groove:horizontal { height: %2px; border-radius: %3px; background: rgba(255,255,255,0.38); }"
             "QSlider::sub-page:horizontal { height: %2px; border-radius: %3px; background: white; }"
             "QSlider::add-page:horizontal { height: %2px; border-radius: %3px; background: rgba(255,255,255,0.38); }"
             "QSlider::handle:horizontal { background: #48ACC0; width: %4px; height: %4px;"
             " margin: -%5px 0; border-radius: %1px; }")
      .arg(thumb)
      .arg(track)
      .arg(track / 2)
      .arg(2 * thumb)
      .arg(thumb - track / 2);
}

}  // namespace

HomeVolumeSlider::HomeVolumeSlider(bool compact, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _compact(compact), _callbacks(std::move(callbacks)) {
  setObjectName(compact ? "homeVolumeCompact" : "homeVolumeFull");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(compact ? 6 : 0, 0, compact ? 12 : 0, 0);
  row->setSpacing(compact ? 2 : 8);

  _mute = new QToolButton(this);
  _mute->setObjectName("volumeMuteButton");
  _mute->setAutoRaise(true);
  _mute->setFixedSize(compact ? 36 : 44, compact ? 36 : 44);
  _mute->setIconSize(QSize(24, 24));
  _mute->setCursor(Qt::PointingHandCursor);
  _mute->setStyleSheet("QToolButton { border: none; border-radius: 18px; }"
                       "QToolButton:hover { background: rgba(255,255,255,0.08); }");
  row->addWidget(_mute);
  connect(_mute, &QToolButton::clicked, this, [this] {
    if (_callbacks.onToggleMute) _callbacks.onToggleMute();
  });
  takeKeyboardFocus(_mute, 18);

  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName("volumeSlider");
  _slider->setRange(0, kSteps);
  _slider->setMinimumHeight(compact ? 32 : 28);
  _slider->setStyleSheet(sliderStyle(compact));
  // Tab reaches it, a click does not take the focus; the arrow keys it gets are unbound
  // ones, as the key filter gives the operator's bindings to the show first.
  _slider->setFocusPolicy(Qt::TabFocus);
  takeKeyboardFocus(_slider, 12);
  row->addWidget(_slider, 1);
  connect(_slider, &QSlider::valueChanged, this, [this](int value) { onSliderMoved(value); });

  // The compact form has no percent label, so the other methods test _percent before using it.
  if (!compact) {
    _percent = new QLabel(this);
    _percent->setObjectName("volumePercent");
    _percent->setTextFormat(Qt::PlainText);
    _percent->setFixedWidth(40);
    _percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _percent->setStyleSheet("color: rgba(255,255,255,0.85); font-size: 13px;");
    row->addWidget(_percent);
  }
  setFixedHeight(compact ? 40 : 44);
  // Gives the controls a first state of 80 percent, unmuted, until the owner sets the real one; no
  // callback runs for it.
  setState(0.8, false);
}

void HomeVolumeSlider::setState(double masterVolume, bool muted) {
  // Every render of the home page comes through here: the icon is only set when it changes.
  if (!_iconShown || muted != _muted) _mute->setIcon(materialIcon(muted ? "volume_off" : "volume_up", 24, Qt::white));
  _iconShown = true;
  _muted = muted;
  const auto texts = AppLocalizations::current();
  const QString tip = QString::fromStdString(muted ? texts->unmute() : texts->mute());
  _mute->setToolTip(tip);
  _mute->setAccessibleName(tip);
  const double shown = shownVolume(masterVolume, muted);
  {
    // Without the blocker setValue() would reach onSliderMoved(), and a volume merely being
    // displayed would go back to the owner, rounded to a slider step, as if the operator had
    // chosen it.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(static_cast<int>(std::lround(shown * kSteps)));
  }
  if (_percent) _percent->setText(QString::number(volumePercent(masterVolume, muted)) + "%");
}

void HomeVolumeSlider::onSliderMoved(int value) {
  // The cast keeps this from being an integer division; a slider at half its range gives 0.5 and
  // the label 50%.
  const double v = static_cast<double>(value) / kSteps;
  if (sliderChangeUnmutes(_muted, v)) {
    _muted = false;
    if (_callbacks.onUnmute) _callbacks.onUnmute();
  }
  if (_percent) _percent->setText(QString::number(static_cast<int>(std::lround(v * 100))) + "%");
  if (_callbacks.onChanged) _callbacks.onChanged(v);
}

// Draws the compact form's pill in black at 51 of 255, a fifth opaque. At the fixed height of 40
// the inset leaves 39, so the corner radius is 19.5.
void HomeVolumeSlider::paintEvent(QPaintEvent*) {
  if (!_compact) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 51));
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace corvane
