#include "app/home/views/info_strip.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/home/home_frame_rules.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](int x, int y) { return static_cast<int>(x + (y - x) * t); };
  return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                lerp(a.alpha(), b.alpha()));
}

}  // namespace

HomeInfoStrip::HomeInfoStrip(bool compact, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), _compact(compact), _onDismiss(std::move(onDismiss)) {
  setObjectName(compact ? "homeInfoStripCompact" : "homeInfoStrip");
  setFixedHeight(44);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(compact ? 18 : 12, 0, compact ? 8 : 4, 0);
  row->setSpacing(8);

  _icon = new QLabel(this);
  _icon->setObjectName("stripIcon");
  _icon->setFixedSize(compact ? 16 : 14, compact ? 16 : 14);
  row->addWidget(_icon, 0, Qt::AlignVCenter);

  _text = new QLabel(this);
  _text->setObjectName("stripText");
  _text->setTextFormat(Qt::PlainText);
  _text->setWordWrap(true);
  _text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(_text, 1, Qt::AlignVCenter);

  _dismiss = new QToolButton(this);
  _dismiss->setObjectName("stripDismissButton");
  _dismiss->setAutoRaise(true);
  _dismiss->setFixedSize(44, 44);
  _dismiss->setIcon(materialIcon("close", 16, QColor(255, 255, 255, 179)));
  _dismiss->setIconSize(QSize(16, 16));
  _dismiss->setStyleSheet("QToolButton { border: none; }");
  _dismiss->setCursor(Qt::PointingHandCursor);
  _dismiss->setAccessibleName(QString::fromStdString(AppLocalizations::current()->closeHome()));
  _dismiss->setToolTip(_dismiss->accessibleName());
  row->addWidget(_dismiss, 0, Qt::AlignVCenter);
  connect(_dismiss, &QToolButton::clicked, this, [this] {
    if (_onDismiss) _onDismiss();
  });

  if (!compact) {
    _background = new QVariantAnimation(this);
    _background->setDuration(250);
    _background->setEasingCurve(QEasingCurve::InOutCubic);
    _background->setStartValue(0.0);
    _background->setEndValue(1.0);
    connect(_background, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double t = v.toDouble();
      _from = mix(_fromStart, _fromTarget, t);
      _to = mix(_toStart, _toTarget, t);
      update();
    });
    _textOpacity = new QGraphicsOpacityEffect(_text);
    _textOpacity->setOpacity(1.0);
    _text->setGraphicsEffect(_textOpacity);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(200);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _textOpacity->setOpacity(v.toDouble()); });
  }
  applyContent();
}

void HomeInfoStrip::setContent(const Content& content) {
  if (_hasContent && content == _content) return;
  const bool switched = _hasContent && content.notice.has_value() != _content.notice.has_value();
  _content = content;
  _hasContent = true;
  applyContent();
  if (_fade && switched) _fade->start();
}

QString HomeInfoStrip::shownText() const {
  return _text->text();
}

void HomeInfoStrip::applyContent() {
  const bool notice = _content.notice.has_value();
  const StripLook look = notice ? stripLookOf(_content.kind) : stripIdleLook();
  const int iconSize = _compact ? 16 : 14;
  const QColor iconColour = notice ? QColor(Qt::white) : QColor(255, 255, 255, 138);
  _icon->setPixmap(materialIconPixmap(look.icon, iconSize, iconColour, devicePixelRatioF()));
  _dismiss->setVisible(notice);

  if (notice) {
    _text->setText(QString::fromStdString(*_content.notice));
    _text->setStyleSheet("color: white; font-size: 11px; font-weight: 600;");
    _text->setAccessibleName(_text->text());
  } else {
    _text->setText(QString::fromStdString(stripInfoText(_content.playlistLabel, _content.actLabel)));
    _text->setStyleSheet(QString("color: rgba(255,255,255,0.7); font-size: %1px; letter-spacing: 0.3px;")
                             .arg(_compact ? 11 : 13));
  }
  // Up to four lines of a notice (two of the playlist line in the animated form) within the
  // strip's height: the label elides what does not fit by clipping to its box.
  _text->setMaximumHeight(44);

  const QColor from = toQColor(look.from);
  const QColor to = toQColor(look.to);
  if (_background && _from.isValid()) {
    _fromStart = _from;
    _toStart = _to;
    _fromTarget = from;
    _toTarget = to;
    _background->stop();
    _background->start();
  } else {
    _from = from;
    _to = to;
  }
  update();
}

void HomeInfoStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool notice = _content.notice.has_value();
  QLinearGradient fill(0, 0, width(), 0);
  fill.setColorAt(0, _from);
  fill.setColorAt(1, _to);
  if (_compact) {
    const QRectF box = QRectF(rect()).adjusted(8, 0, -8, 0);
    if (notice) {
      QColor shadow = _from;
      shadow.setAlphaF(0.35f);
      p.setPen(Qt::NoPen);
      p.setBrush(shadow);
      p.drawRoundedRect(box.translated(0, 2), 8, 8);
    }
    p.setBrush(fill);
    p.setPen(notice ? QPen(Qt::NoPen) : QPen(QColor(255, 255, 255, 13), 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -2.5), 8, 8);
  } else {
    p.fillRect(rect(), fill);
    if (!notice) {
      p.setPen(QPen(QColor(255, 255, 255, 13), 1));
      p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
  }
}

}  // namespace corvane
