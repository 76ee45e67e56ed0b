/*
 * Draws the home bar's labelled actions and brand mark and lays them out beside the settings
 * button. A click on the settings button or an action goes through revealLabels(), which shows the
 * labels, restarts their countdown and then runs the callback. New state comes in through
 * setState(), which picks icons and texts, settles whether labels may fade and ends in
 * layoutParts(). Labels and brand mark have separate timers on the loop; these call back into the
 * bar, so its destructor cancels them, and the loop has to outlive the bar.
 */
#include "app/home/views/home_app_bar.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

#include "app/home/views/cue_view_style.h"
#include "app/home/views/info_strip.h"
#include "app/home/views/keyboard_focus.h"
#include "app/shell/views/assets.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

const QColor kBarColour = QColor::fromRgba(0xFF1E1E2C);
const QColor kGreenAccent = QColor::fromRgba(0xFF69F0AE);
constexpr int kBarHeight = 60;
constexpr int kLeading = 48;
constexpr int kActionWidth = 62;
// Where an action's label goes: two lines under the icon, clear of the target's edges.
const QRectF kLabelBox(3, 31, kActionWidth - 6, 28);

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

}  // namespace

// --- LabeledAppBarAction ---

LabeledAppBarAction::LabeledAppBarAction(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  setFixedSize(kActionWidth, kBarHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  _fade = new QVariantAnimation(this);
  _fade->setDuration(180);
  _fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _labelOpacity = v.toDouble();
    update();
  });
}

void LabeledAppBarAction::setLook(const QString& icon, const QString& label, const QString& tooltip, bool highlighted,
                                  const QColor& accent) {
  // A look that is already shown costs no repaint. The tooltip has no field of its own, so it is
  // compared with the widget's.
  if (icon == _icon && label == _label && highlighted == _highlighted && accent == _accent && tooltip == toolTip())
    return;
  _icon = icon;
  _label = label;
  _highlighted = highlighted;
  _accent = accent;
  setToolTip(tooltip);
  setAccessibleName(label);
  setAccessibleDescription(tooltip);
  update();
}

void LabeledAppBarAction::setActions(std::function<void()> onTap, std::function<void()> onLongPress) {
  _onTap = std::move(onTap);
  _onLongPress = std::move(onLongPress);
}

void LabeledAppBarAction::setLabelsVisible(bool visible, bool animate) {
  const double target = visible ? 1.0 : 0.0;
  // Stopping first keeps a running fade from overwriting the opacity set below. A new fade starts
  // from the opacity reached so far: labels called back at 0.4 rise from 0.4 to 1, not from 0.
  _fade->stop();
  if (!animate) {
    _labelOpacity = target;
    update();
    return;
  }
  _fade->setStartValue(_labelOpacity);
  _fade->setEndValue(target);
  _fade->start();
}

void LabeledAppBarAction::click() {
  if (_onTap) _onTap();
}

void LabeledAppBarAction::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colour = _highlighted ? _accent : QColor(255, 255, 255, 179);
  const QRectF box = QRectF(rect()).adjusted(3, 5, -3, -5);
  if (_highlighted) {
    p.setBrush(withAlpha(_accent, 0.18));
    p.setPen(QPen(_accent, 1.2));
    p.drawRoundedRect(box, 10, 10);
  } else if (_down || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, _down ? 36 : 18));
    p.drawRoundedRect(box, 10, 10);
  }
  if (hasFocus()) paintFocusRing(p, box, 10);
  // The icon sits in the middle while the label shows; the label keeps the bottom edge.
  paintMaterialIcon(p, QRectF((width() - 22) / 2.0, 7, 22, 22), _icon, colour);
  // The opacity is set after the icon is drawn, so the icon stays while the label fades. A label
  // that has faded out skips the text fitting as well.
  if (_labelOpacity <= 0.001) return;
  p.setOpacity(_labelOpacity);
  const cue_style::FittedText fitted = labelLayout();
  p.setFont(fitted.font);
  p.setPen(colour);
  const QFontMetricsF metrics(fitted.font);
  double y = kLabelBox.top();
  for (const QString& line : fitted.lines) {
    p.drawText(QRectF(kLabelBox.left(), y, kLabelBox.width(), metrics.lineSpacing()),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
    y += metrics.lineSpacing();
  }
}

cue_style::FittedText LabeledAppBarAction::labelLayout() const {
  // Two lines at most, broken between words only; a label too long for them goes down in
  // size before it is cut.
  QFont font = this->font();
  font.setPixelSize(10);
  font.setWeight(QFont::DemiBold);
  return cue_style::fitWords(_label, font, kLabelBox.width(), 2, 8);
}

void LabeledAppBarAction::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  _down = true;
  update();
}

void LabeledAppBarAction::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts when the press began here, and runs the tap if the pointer is still inside,
  // so dragging off cancels it. The pressed look is cleared before the callback can change
  // anything.
  if (event->button() != Qt::LeftButton || !_down) return QWidget::mouseReleaseEvent(event);
  _down = false;
  update();
  if (rect().contains(event->position().toPoint())) click();
}

void LabeledAppBarAction::contextMenuEvent(QContextMenuEvent* event) {
  if (!_onLongPress) return QWidget::contextMenuEvent(event);
  _onLongPress();
  event->accept();
}

void LabeledAppBarAction::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  if (event->key() == Qt::Key_Menu && _onLongPress) {
    _onLongPress();
    return;
  }
  QWidget::keyPressEvent(event);
}

// --- HomeBrandMark ---

HomeBrandMark::HomeBrandMark(QWidget* parent) : QWidget(parent) {
  setObjectName("appBarBrandMark");
  setToolTip(QStringLiteral("Corvane"));
  setAccessibleName(QStringLiteral("Corvane"));
  setCursor(Qt::PointingHandCursor);
  setFixedSize(120, 34);
  _wordMark.load(assetPath("assets/images/logo_corvane/corvane_wordmark_transparent.png"));
  _symbol.load(assetPath("assets/images/logo_corvane/corvane_symbol_transparent.png"));
  _animation = new QVariantAnimation(this);
  _animation->setDuration(320);
  _animation->setEasingCurve(QEasingCurve::OutCubic);
  // The width follows the animation, 120 at 1, 77 at 0.5 and 34 at 0, while the left edge stays
  // where layoutParts() put it.
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    setFixedWidth(static_cast<int>(34 + (120 - 34) * _t));
    update();
  });
}

void HomeBrandMark::setExpanded(bool expanded, bool animate) {
  // The same target is dropped when nothing is running. During a run it goes on, so an unanimated
  // call can still end the animation at once.
  if (expanded == _expanded && !_animation->state()) return;
  _expanded = expanded;
  _animation->stop();
  if (!animate) {
    _t = expanded ? 1 : 0;
    setFixedWidth(expanded ? 120 : 34);
    update();
    return;
  }
  _animation->setStartValue(_t);
  _animation->setEndValue(expanded ? 1.0 : 0.0);
  _animation->start();
}

void HomeBrandMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The two marks cross-fade: the word mark at _t, the symbol at 1 - _t. At either end the
  // invisible one is not drawn.
  if (_t > 0.001) {
    p.setOpacity(_t);
    if (!_wordMark.isNull()) {
      const double h = 24;
      // Scaled to 24 pixels high in proportion: an image of 400 x 100 comes out 96 wide.
      const double w = h * _wordMark.width() / std::max(1, _wordMark.height());
      // When the widget is narrower than the scaled mark, the source is cut by the same share, so
      // the mark is clipped at the right and not squeezed: at 48 of 96 pixels the left half shows.
      p.drawPixmap(QRectF(0, (height() - h) / 2, std::min<double>(w, width()), h), _wordMark,
                   QRectF(0, 0, _wordMark.width() * std::min(1.0, width() / w), _wordMark.height()));
    } else {
      QFont font = this->font();
      font.setPixelSize(18);
      font.setBold(true);
      font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(0, 0, 120, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("CORVANE"));
    }
  }
  if (_t < 0.999 && !_symbol.isNull()) {
    p.setOpacity(1 - _t);
    p.drawPixmap(QRectF(0, 0, 34, 34), _symbol, QRectF(_symbol.rect()));
  }
}

void HomeBrandMark::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}

// --- HomeAppBar ---

HomeAppBar::HomeAppBar(Loop& loop, Callbacks callbacks, HomeInfoStrip* compactStrip, QWidget* parent)
    : QWidget(parent), _loop(loop), _callbacks(std::move(callbacks)), _strip(compactStrip) {
  setObjectName("homeAppBar");
  setFixedHeight(kBarHeight);

  _settings = new QToolButton(this);
  _settings->setObjectName("appBarSettingsButton");
  _settings->setAutoRaise(true);
  _settings->setIcon(materialIcon("settings", 24, Qt::white));
  _settings->setIconSize(QSize(24, 24));
  _settings->setFixedSize(kLeading, kBarHeight);
  _settings->setCursor(Qt::PointingHandCursor);
  _settings->setStyleSheet("QToolButton { border: none; } QToolButton:hover { background: rgba(255,255,255,0.08); }");
  connect(_settings, &QToolButton::clicked, this, [this] { revealLabels(_callbacks.onOpenSettings); });
  takeKeyboardFocus(_settings, 10);

  _brand = new HomeBrandMark(this);
  _brand->onTap = [this] { revealBrandOnce(); };
  // The strip is optional. Once given, it is the bar's child and is deleted with it; setParent()
  // hides it until layoutParts() shows it.
  if (_strip) _strip->setParent(this);

  _vision = new LabeledAppBarAction("appBarVisionButton", this);
  _vision->setActions(
      [this] { revealLabels(_callbacks.onToggleVisionLive); },
      [this] { revealLabels(_callbacks.onOpenVisionConfig); });
  _grid = new LabeledAppBarAction("appBarGridToggle", this);
  _grid->setActions([this] { revealLabels(_callbacks.onToggleGrid); });
  _manager = new LabeledAppBarAction("appBarShowManagerButton", this);
  _manager->setActions([this] { revealLabels(_callbacks.onOpenShowManager); });

  // No state has been shown yet, so this sets the settings and manager texts and leaves the other
  // two actions to setState().
  refreshTexts();
  // This compares _state with itself and finds no change in keepLabels, so the label countdown has
  // to be started separately.
  setState(_state);
  // On creation the labels fade after a while, and the word mark turns into the symbol.
  restartLabelTimer();
  _brandTimer = _loop.after(kBrandMs, [this] { _brand->setExpanded(false); });
}

HomeAppBar::~HomeAppBar() {
  _labelTimer.cancel();
  _brandTimer.cancel();
}

void HomeAppBar::refreshTexts() {
  const auto texts = AppLocalizations::current();
  const QString settingsTip = QString::fromStdString(texts->settingsHome());
  _settings->setToolTip(settingsTip);
  _settings->setAccessibleName(settingsTip);
  const QString manage = QString::fromStdString(texts->manageShows());
  _manager->setLook("theater_comedy", manage, manage, false);
  // The looks the state picks speak the language too.
  if (_stateShown) {
    // Forgetting that the state was shown gets the same state past the early return in setState().
    _stateShown = false;
    setState(_state);
  }
}

void HomeAppBar::setState(const State& state) {
  // Every rebuild of the page comes through here.
  if (_stateShown && state == _state) return;
  _stateShown = true;
  // Has to be worked out before _state is overwritten; restartLabelTimer() below reads the new
  // value from _state.
  const bool keepChanged = state.keepLabels != _state.keepLabels;
  _state = state;
  const auto texts = AppLocalizations::current();
  _vision->setVisible(state.showVisionButton);
  _vision->setLook(state.visionLive ? "visibility" : "visibility_outlined", QStringLiteral("Vision"),
                   state.visionLive ? QStringLiteral("Corvane Vision ativo (toque para desligar; segure para gestos)")
                                    : QStringLiteral("Corvane Vision (toque para ligar; segure para gestos)"),
                   state.visionLive, kGreenAccent);
  // The button shows the view a tap leads to, not the one in force: the list icon in grid mode.
  if (state.gridMode) {
    _grid->setLook("list", QString::fromStdString(texts->list()), QString::fromStdString(texts->listMode()), false);
  } else {
    _grid->setLook("grid_view", QString::fromStdString(texts->grid()), QString::fromStdString(texts->gridModePanel()),
                   false);
  }
  if (keepChanged) {
    if (state.keepLabels) {
      _labelTimer.cancel();
      setLabelsVisible(true);
    } else {
      restartLabelTimer();
    }
  }
  layoutParts();
}

// The action runs last, so whatever it changes in the bar comes after the labels have been called
// back. An empty callback still reveals them.
void HomeAppBar::revealLabels(const std::function<void()>& action) {
  if (!_labelsVisible) setLabelsVisible(true);
  restartLabelTimer();
  if (action) action();
}

void HomeAppBar::restartLabelTimer() {
  // Cancelling first leaves a single countdown: a use 3 s after the labels appeared moves the fade
  // from 5 s to 8 s. With keepLabels there is none.
  _labelTimer.cancel();
  if (_state.keepLabels) return;
  _labelTimer = _loop.after(kLabelsMs, [this] { setLabelsVisible(false); });
}

// A click on the full word mark just extends its time: clicked at 2 s, it stays until 7 s. While
// the mark is collapsing, expanded() is already false, so a click turns it round.
void HomeAppBar::revealBrandOnce() {
  if (!_brand->expanded()) _brand->setExpanded(true);
  _brandTimer.cancel();
  _brandTimer = _loop.after(kBrandMs, [this] { _brand->setExpanded(false); });
}

void HomeAppBar::setLabelsVisible(bool visible) {
  _labelsVisible = visible;
  for (LabeledAppBarAction* a : {_vision, _grid, _manager}) a->setLabelsVisible(visible);
}

void HomeAppBar::resizeEvent(QResizeEvent*) {
  layoutParts();
}

void HomeAppBar::layoutParts() {
  // Actions are placed from the right edge inwards. In a 400-pixel bar with all three shown they
  // start at 334, 272 and 210, and the title gets 210 - 4 - 48 = 158 pixels.
  int right = width() - 4;
  for (LabeledAppBarAction* a : {_manager, _grid, _vision}) {
    // isHidden() tells what was asked of the action itself; isVisible() would be false for all of
    // them until the bar is on screen.
    if (a->isHidden()) continue;
    right -= kActionWidth;
    a->move(right, 0);
  }
  _settings->move(0, 0);
  const int titleLeft = kLeading;
  const int titleWidth = std::max(0, right - 4 - titleLeft);
  const bool stripTitle = _state.landscape && _strip;
  if (_strip) {
    _strip->setVisible(stripTitle);
    if (stripTitle) _strip->setGeometry(titleLeft, (kBarHeight - _strip->height()) / 2, titleWidth, _strip->height());
  }
  _brand->setVisible(!stripTitle);
  // Centred as if 120 wide even when collapsed, so the left edge holds while the mark shrinks:
  // with 158 pixels of title it sits at 48 + 19 = 67.
  if (!stripTitle) _brand->move(titleLeft + std::max(0, (titleWidth - 120) / 2), (kBarHeight - 34) / 2);
}

void HomeAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBarColour);
}

}  // namespace corvane
