/*
 * Builds a 44 px strip whose icon, text and gradient all follow from one stored content value.
 * setContent keeps the new value and applyContent turns it into widget state, while paintEvent
 * draws the gradient colours held at that moment. The full text is kept apart from the label,
 * which gets a copy cut by fitText whenever the content or the available size changes. The two
 * animations exist just in the non-compact form, so their pointers are tested before use.
 */
#include "app/home/views/info_strip.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/home/home_frame_rules.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// The text cut to what `lines` lines of `width` hold, the last line ending in an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
  const QFontMetrics metrics(font);
  // A label that has not been laid out may have no width yet; the text stays whole until a resize
  // brings fitText back.
  if (width <= 0 || lines <= 0) return text;
  const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
  // Fallback fonts (Japanese, emoji) run a little taller than the font's own lines.
  const int room = lines * metrics.lineSpacing() + metrics.lineSpacing() / 2;
  // The half line of slack admits taller glyphs but not another line: at a line spacing of 14, two
  // lines get 28 + 7 = 35, while a third would need 42.
  if (metrics.boundingRect(QRect(0, 0, width, 100000), flags, text).height() <= room) {
    return text;
  }
  // Shorten until it fits; a binary search keeps long notices cheap.
  int lo = 0;
  int hi = static_cast<int>(text.size());
  while (lo < hi) {
    // lo is the longest length found to fit so far (0 if none), hi the longest still possible.
    // Rounding up guarantees progress: with lo 3 and hi 4 this tries 4, where rounding down would
    // try 3 forever.
    const int mid = (lo + hi + 1) / 2;
    const QString candidate = text.left(mid) + QChar(0x2026);
    if (metrics.boundingRect(QRect(0, 0, width, 100000), flags, candidate).height() <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return text.left(lo) + QChar(0x2026);
}

// Blends each channel, alpha included, in a straight line and drops the fraction: 100 to 200 at t
// = 0.25 gives 125.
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
  // Markup in a notice stays literal, which also matches the plain-text measuring in elideToLines.
  _text->setTextFormat(Qt::PlainText);
  _text->setWordWrap(true);
  // Its width comes from the strip alone, never from the text it holds (which fitText cuts).
  _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The layout can resize the label while the strip keeps its size, as when the dismiss button
  // appears, so the strip's own resizeEvent is not enough.
  _text->installEventFilter(this);
  row->addWidget(_text, 1, Qt::AlignVCenter);

  _dismiss = new QToolButton(this);
  _dismiss->setObjectName("stripDismissButton");
  _dismiss->setAutoRaise(true);
  _dismiss->setFixedSize(44, 44);
  _dismiss->setIcon(materialIcon("close", 16, QColor(255, 255, 255, 179)));
  _dismiss->setIconSize(QSize(16, 16));
  _dismiss->setStyleSheet("QToolButton { border: none; }");
  _dismiss->setCursor(Qt::PointingHandCursor);
  refreshTexts();
  row->addWidget(_dismiss, 0, Qt::AlignVCenter);
  connect(_dismiss, &QToolButton::clicked, this, [this] {
    if (_onDismiss) _onDismiss();
  });
  takeKeyboardFocus(_dismiss, 10);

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
    // QGraphicsOpacityEffect starts at 0.7, so full opacity has to be set before the first fade.
    _textOpacity->setOpacity(1.0);
    _text->setGraphicsEffect(_textOpacity);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(200);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _textOpacity->setOpacity(v.toDouble()); });
  }
  // The colours are still invalid here, so this first call adopts the idle gradient without
  // animating.
  applyContent();
}

void HomeInfoStrip::refreshTexts() {
  _dismiss->setAccessibleName(QString::fromStdString(AppLocalizations::current()->closeHome()));
  _dismiss->setToolTip(_dismiss->accessibleName());
}

void HomeInfoStrip::setContent(const Content& content) {
  // _hasContent lets the first call through even when its content equals the default one.
  if (_hasContent && content == _content) return;
  // This must be worked out before _content is overwritten. One notice replacing another does not
  // count as a switch: the colours still animate, but the text does not fade.
  const bool switched = _hasContent && content.notice.has_value() != _content.notice.has_value();
  _content = content;
  _hasContent = true;
  applyContent();
  // The new text is already in the label, so the fade brings it in from transparent.
  if (_fade && switched) _fade->start();
}

QString HomeInfoStrip::shownText() const {
  return _fullText;
}

QString HomeInfoStrip::fittedText() const {
  return _text->text();
}

void HomeInfoStrip::fitText() {
  // Up to four lines of a notice (two of the playlist line in the animated form), as many of
  // them as the strip's height holds; what does not fit ends in an ellipsis.
  const QFontMetrics metrics(_text->font());
  const bool notice = _content.notice.has_value();
  const int wanted = notice || _compact ? 4 : 2;
  // At least one line is kept. At height 44 and a line spacing of 13 there is room for 40 / 13 = 3
  // lines, so a notice that wants four gets three.
  const int room = std::max(1, (height() - 4) / std::max(1, metrics.lineSpacing()));
  _text->setText(elideToLines(_fullText, _text->font(), _text->width(), std::min(wanted, room)));
}

bool HomeInfoStrip::eventFilter(QObject* watched, QEvent* event) {
  // The cut depends on the label's width and the strip's height, not on the label's height, so a
  // resize caused by the new text arrives at the same text again. The event is only observed and
  // still reaches the label.
  if (watched == _text && event->type() == QEvent::Resize) fitText();
  return QWidget::eventFilter(watched, event);
}

void HomeInfoStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitText();
}

void HomeInfoStrip::applyContent() {
  const bool notice = _content.notice.has_value();
  const StripLook look = notice ? stripLookOf(_content.kind) : stripIdleLook();
  const int iconSize = _compact ? 16 : 14;
  const QColor iconColour = notice ? QColor(Qt::white) : QColor(255, 255, 255, 138);
  _icon->setPixmap(materialIconPixmap(look.icon, iconSize, iconColour, devicePixelRatioF()));
  // Hiding the button gives its space to the label; the resize that follows fits the text again.
  _dismiss->setVisible(notice);

  _fullText = QString::fromStdString(notice ? *_content.notice
                                             : stripInfoText(_content.playlistLabel, _content.actLabel));
  // Starting from the strip's font rather than the label's keeps the idle letter spacing from
  // carrying over into a notice.
  QFont font = this->font();
  font.setPixelSize(notice || _compact ? 11 : 13);
  font.setWeight(notice ? QFont::DemiBold : QFont::Normal);
  if (!notice) font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
  _text->setFont(font);
  QPalette palette = _text->palette();
  palette.setColor(QPalette::WindowText, notice ? QColor(Qt::white) : QColor(255, 255, 255, 179));
  _text->setPalette(palette);
  _text->setAccessibleName(_fullText);
  _text->setToolTip(_fullText);
  fitText();

  const QColor from = toQColor(look.from);
  const QColor to = toQColor(look.to);
  if (_background && _from.isValid()) {
    // The animation starts from the colours on screen, so a change that arrives halfway through
    // another one does not jump. All four ends are set before start(), which may emit its first
    // value at once.
    _fromStart = _from;
    _toStart = _to;
    _fromTarget = from;
    _toTarget = to;
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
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
      // The shadow goes down first and the capsule covers most of it. At height 44 the capsule
      // ends at 41.5, leaving the shadow visible in the last 2.5 px.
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
