/*
 * A compact player for one audio cue, made of painted icon buttons, a slider and labels. State
 * comes in through setCue and through refresh, which polls the callbacks on a loop timer; both
 * lead to render, which carries the fields into the child widgets. Seeks go the other way: the
 * target is stored in _positionMs and rendered, then onSeek is called, so the display doesn't wait
 * for the next poll. While _dragMs is set the timer's polling pauses. The loop is held by
 * reference and must outlive the widget, whose destructor cancels the timer.
 */
#include "app/home/views/docked_cue_player.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/home/home_frame_rules.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

const QColor kRedAccent = QColor::fromRgba(0xFFFF5252);

// Without a cell the player wears the theme's text colour at 30 %.
QColor idleAccent() {
  QColor c = toQColor(AppTheme::current().colors.textPrimary);
  c.setAlphaF(0.3f);
  return c;
}

// Replaces the alpha instead of scaling it, so idleAccent's 30 % doesn't thin out the box drawn
// from it.
QColor withAlpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

}  // namespace

// --- MiniIconButton ---

MiniIconButton::MiniIconButton(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setFixedSize(44, 44);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setEnabled(false);
}

void MiniIconButton::setLook(const QString& icon, const QString& tooltip, const QColor& colour) {
  // render() passes the look in again at each poll; without this return the buttons would repaint
  // four times a second.
  if (icon == _icon && colour == _colour && tooltip == toolTip()) return;
  _icon = icon;
  _colour = colour;
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  update();
}

void MiniIconButton::setAction(std::function<void()> action) {
  _action = std::move(action);
  setEnabled(static_cast<bool>(_action));
}

// Mouse, keyboard and direct callers all come through here, so the enabled check also holds for a
// direct call, which Qt doesn't screen.
void MiniIconButton::click() {
  if (isEnabled() && _action) _action();
}

void MiniIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(isEnabled() ? 1.0 : 0.38);
  const QRectF square(8, 8, 28, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(_colour, _down ? 0.3 : 0.16));
  p.drawRoundedRect(square, 7, 7);
  if (hasFocus()) {
    p.setOpacity(1.0);
    paintFocusRing(p, square.adjusted(-4, -4, 4, 4), 10);
  }
  const QRectF glyph(square.center().x() - 9.5, square.center().y() - 9.5, 19, 19);
  paintMaterialIcon(p, glyph, _icon, _colour);
}

void MiniIconButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _down = true;
  update();
}

void MiniIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !_down) return QWidget::mouseReleaseEvent(event);
  // Reset before the action runs, so the button is already up if the action changes the page. A
  // release outside the widget still arrives, as Qt keeps the mouse with the pressed widget, and
  // cancels the click.
  _down = false;
  update();
  if (rect().contains(event->position().toPoint())) click();
}

void MiniIconButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- DockedCuePlayer ---

DockedCuePlayer::DockedCuePlayer(Loop& loop, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _loop(loop), _callbacks(std::move(callbacks)) {
  setObjectName("dockedCuePlayer");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 4, 10, 6);
  column->setSpacing(0);

  auto* top = new QHBoxLayout();
  top->setSpacing(6);
  _icon = new QLabel(this);
  _icon->setFixedSize(20, 20);
  top->addWidget(_icon, 0, Qt::AlignVCenter);
  _title = new QLabel(this);
  _title->setObjectName("dockedPlayerTitle");
  _title->setTextFormat(Qt::PlainText);
  _title->setWordWrap(true);
  _title->setMaximumHeight(36);
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // In the theme's text colour: the box is only tinted, so white would vanish on a light theme.
  const QColor text = toQColor(AppTheme::current().colors.textPrimary);
  _title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 900;").arg(text.name()));
  top->addWidget(_title, 1, Qt::AlignVCenter);
  _back = new MiniIconButton("dockedPlayerBack", this);
  _playPause = new MiniIconButton("dockedPlayerPlayPause", this);
  _forward = new MiniIconButton("dockedPlayerForward", this);
  _stop = new MiniIconButton("dockedPlayerStop", this);
  for (MiniIconButton* b : {_back, _playPause, _forward, _stop}) top->addWidget(b, 0, Qt::AlignVCenter);
  column->addLayout(top);

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(8);
  _elapsed = new QLabel(this);
  _elapsed->setObjectName("dockedPlayerElapsed");
  _total = new QLabel(this);
  _total->setObjectName("dockedPlayerTotal");
  for (QLabel* l : {_elapsed, _total}) {
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(38);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(withAlpha(text, 0.75).name(QColor::HexArgb)));
  }
  _total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _slider = new QSlider(Qt::Horizontal, this);
  _slider->setObjectName("dockedPlayerSlider");
  _slider->setFocusPolicy(Qt::NoFocus);
  _slider->setTracking(true);
  bottom->addWidget(_elapsed);
  bottom->addWidget(_slider, 1);
  bottom->addWidget(_total);
  column->addLayout(bottom);

  // From here to the release _dragMs holds the handle's place and stops the timer from polling.
  // Moves change the elapsed label alone; the seek happens once, at the release.
  connect(_slider, &QSlider::sliderPressed, this, [this] { _dragMs = _slider->value(); });
  connect(_slider, &QSlider::sliderMoved, this, [this](int value) {
    _dragMs = value;
    _elapsed->setText(QString::fromStdString(formatPlayerTime(value)));
  });
  connect(_slider, &QSlider::sliderReleased, this, [this] {
    // _dragMs may be empty by now, since skip() and a change of cue clear it even during a drag;
    // the slider's own value then stands in.
    const std::int64_t to = _dragMs.value_or(_slider->value());
    _positionMs = to;
    _dragMs.reset();
    render();
    if (_callbacks.onSeek) _callbacks.onSeek(to);
  });
  // A click on the groove or a step jumps there without a drag.
  connect(_slider, &QSlider::actionTriggered, this, [this](int action) {
    // Drags also raise SliderMove and are dealt with above. At this signal sliderPosition()
    // already holds the new place while value() is still the old one: a page step of 10 000 from
    // 25 000 reads 35 000 if the range allows.
    if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction || _dragMs) return;
    const std::int64_t to = _slider->sliderPosition();
    _positionMs = to;
    render();
    if (_callbacks.onSeek) _callbacks.onSeek(to);
  });

  _back->setAction([this] { skip(-kSkipMs); });
  _forward->setAction([this] { skip(kSkipMs); });
  _playPause->setAction([this] {
    if (_callbacks.onPlayPause) _callbacks.onPlayPause();
  });
  _stop->setAction([this] {
    if (_callbacks.onStop) _callbacks.onStop();
  });

  setMinimumHeight(86);
  // render() reads _accent, so it is set first. With no cue yet refresh() returns at once, and the
  // first look comes from the render() after it.
  _accent = idleAccent();
  refresh();
  render();
  _timer = _loop.every(kRefreshMs, [this] {
    if (!_dragMs) refresh();
  });
}

DockedCuePlayer::~DockedCuePlayer() {
  _timer.cancel();
}

void DockedCuePlayer::setCue(const std::optional<SimpleCue>& cue, const QColor& accent) {
  // True when a cue is docked or removed, or when the id changes. Edits under the same id skip the
  // reset below; changed start and end times reach _durationMs at the next poll.
  const bool other = cue.has_value() != _cue.has_value() || (cue && _cue && cue->id() != _cue->id());
  const QColor look = cue ? accent : idleAccent();
  // Every rebuild of the page comes through here: the same cue in the same look is left as it is.
  if (!other && look == _accent && (!cue || *cue == *_cue)) return;
  _cue = cue;
  _accent = look;
  if (other) {
    // Needed when the cue is removed: refresh() then returns early and would leave the old cue's
    // times in place.
    _positionMs = 0;
    _durationMs = 0;
    _playing = false;
    _dragMs.reset();
    refresh();
  }
  render();
}

void DockedCuePlayer::refresh() {
  if (!_cue) return;
  const std::string& id = _cue->id();
  const std::optional<std::int64_t> position = _callbacks.position ? _callbacks.position(id) : std::nullopt;
  const std::optional<std::int64_t> duration = _callbacks.duration ? _callbacks.duration(id) : std::nullopt;
  _positionMs = std::max<std::int64_t>(0, position.value_or(0));
  _durationMs = playerDurationMs(duration, _cue->startAt(), _cue->endAt());
  _playing = _callbacks.isPlaying && _callbacks.isPlaying(id);
  render();
}

void DockedCuePlayer::skip(std::int64_t deltaMs) {
  if (!_cue || !isVisible()) return;
  const std::int64_t to = playerSkipTarget(_positionMs, deltaMs, _durationMs);
  // Stored before the callback, so a second quick skip starts from this target and not from the
  // last polled position.
  _positionMs = to;
  _dragMs.reset();
  render();
  if (_callbacks.onSeek) _callbacks.onSeek(to);
}

QString DockedCuePlayer::elapsedText() const {
  return _elapsed->text();
}

QString DockedCuePlayer::totalText() const {
  return _total->text();
}

void DockedCuePlayer::render() {
  const auto texts = AppLocalizations::current();
  const bool hasCue = _cue.has_value();
  const std::pair<QRgb, qreal> iconLook{_accent.rgba(), devicePixelRatioF()};
  if (_iconDrawn != iconLook) {
    _icon->setPixmap(materialIconPixmap("audiotrack", 18, _accent, iconLook.second));
    _iconDrawn = iconLook;
  }
  const QString title =
      hasCue ? QString::fromStdString(_cue->title()) : QString::fromStdString(texts->noAudioSelected());
  _title->setToolTip(title);
  _title->setAccessibleName(title);
  // Two lines at most: what does not fit ends in an ellipsis.
  QFont font = _title->font();
  // Has to match the size and weight in the title's style sheet, or the cut is measured with the
  // wrong widths.
  font.setPixelSize(13);
  font.setWeight(QFont::Black);
  const QFontMetrics metrics(font);
  const int room = std::max(40, _title->width());
  QString shown = title;
  if (metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap | Qt::TextWrapAnywhere, title).height() >
      2 * metrics.lineSpacing()) {
    // Two line widths less four average characters, as spare for the gap that wrapping leaves at
    // the first line's end: room 200 and an average of 7 px give 400 - 28 = 372.
    shown = metrics.elidedText(title, Qt::ElideRight, 2 * room - metrics.averageCharWidth() * 4);
  }
  _title->setText(shown);

  const QColor text = toQColor(AppTheme::current().colors.textPrimary);
  _back->setLook("replay_10", QStringLiteral("-10s"), text);
  _forward->setLook("forward_10", QStringLiteral("+10s"), text);
  _playPause->setLook(_playing ? "pause" : "play_arrow",
                      QString::fromStdString(_playing ? texts->pauseAction() : texts->playResume()), text);
  _stop->setLook("stop", QString::fromStdString(texts->stopAndGoToStart()), kRedAccent);
  // Overrides what setAction chose: without a cue all four are off though their actions are set.
  for (MiniIconButton* b : {_back, _playPause, _forward, _stop}) b->setEnabled(hasCue);

  const bool seekable = hasCue && _durationMs > 0;
  _slider->setEnabled(seekable);
  const std::int64_t max = playerSliderMax(_durationMs);
  const std::int64_t value = playerSliderValue(_positionMs, _dragMs, _durationMs);
  // While the handle is held the range and value stay as they are, so it doesn't jump under the
  // pointer.
  if (!_slider->isSliderDown()) {
    const QSignalBlocker quiet(_slider);
    // Range before value, because setValue clamps: in an old range of 0 to 20 000 a value of 45
    // 000 would be cut to 20 000.
    _slider->setRange(0, static_cast<int>(max));
    // A page step is 10 s, or the whole range if that is shorter: a maximum of 4 000 gives a step
    // of 4 000, and 0 gives 1.
    _slider->setPageStep(static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(kSkipMs, max))));
    _slider->setValue(static_cast<int>(value));
  }
  _elapsed->setText(QString::fromStdString(formatPlayerTime(seekable ? value : 0)));
  _total->setText(seekable ? QString::fromStdString(formatPlayerTime(_durationMs)) : QStringLiteral("--:--"));
  // The box is drawn from the accent and whether a cue is docked: only a change of those
  // repaints it.
  const std::pair<QRgb, bool> boxLook{_accent.rgba(), hasCue};
  if (_boxDrawn != boxLook) {
    _boxDrawn = boxLook;
    update();
  }
  // Setting a style sheet makes Qt restyle the slider, so that waits for a new accent. Code added
  // below this return would run just then too. _sliderAccent starts invalid, so the first render
  // gets through.
  if (_sliderAccent == _accent) return;
  _sliderAccent = _accent;
  const QColor accent = _accent;
  _slider->setStyleSheet(
      QString("QSlider::groove:horizontal { height: 3px; background: %2; border-radius: 1px; }"
              "QSlider::sub-page:horizontal { height: 3px; background: %1; border-radius: 1px; }"
              "QSlider::handle:horizontal { background: %1; width: 12px; height: 12px; margin: -5px 0;"
              " border-radius: 6px; }"
              "QSlider::handle:horizontal:disabled { background: %3; }")
          .arg(accent.name(QColor::HexRgb), withAlpha(text, 0.25).name(QColor::HexArgb),
               withAlpha(text, 0.3).name(QColor::HexArgb)));
}

void DockedCuePlayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  render();
}

void DockedCuePlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in, so the 1 px border covers whole pixels: its left edge at 0.5 spans 0 to 1.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(withAlpha(_accent, _cue ? 0.10 : 0.04));
  p.setPen(QPen(withAlpha(_accent, 0.34), 1));
  p.drawRoundedRect(box, 12, 12);
}

}  // namespace corvane
