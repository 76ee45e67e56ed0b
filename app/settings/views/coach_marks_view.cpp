/*
 * Runs a guided tour as an overlay over its parent: it dims the screen, leaves a rounded hole
 * around one target widget at a time and sets a card with text beside it. measure() finds the next
 * visible target and hands its rectangle to place(), which builds and sizes the card; the paint
 * event then draws from the stored rectangle and placement. A press outside Skip moves on, and the
 * last step, Skip or a lack of visible targets all end in finish(). The index only grows, so a
 * skipped target is not revisited.
 */
#include <cmath>
#include <exception>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/settings/views/help_screens_view.h"
#include "app/storage/onboarding_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

namespace {
constexpr std::uint32_t kAccent = 0xFF48ACC0;
constexpr std::uint32_t kCard = 0xFF1E1E2C;

QRectF toQRect(const CoachRect& r) {
  return QRectF(r.left, r.top, r.width, r.height);
}
}  // namespace

std::vector<CoachMarkTarget> homeCoachMarkTargets(QWidget* cueList, QWidget* addButton, QWidget* goButton,
                                                  QWidget* settingsButton, const AppLocalizations& t) {
  return {{cueList, t.yourList(), t.highlightedLineIsNext(), "view_agenda"},
          {addButton, t.add(), t.soundsRecordingsAndCommands(), "add_circle"},
          {goButton, t.goAndStop(), t.goCallsNextCue(), "play_circle"},
          {settingsButton, t.settingsCoachMarks(), t.volumeAppearanceAndPreferences(), "settings"}};
}

CoachMarksOverlay* openCoachMarkTour(QWidget* parent, std::vector<CoachMarkTarget> targets, OnboardingDeps deps,
                                     std::function<void()> finished) {
  // Without a parent there is nothing to cover: no tour starts, and finished is dropped without a
  // call.
  if (!parent) return nullptr;
  return new CoachMarksOverlay(parent, std::move(targets), std::move(deps), std::move(finished));
}

CoachMarksOverlay::CoachMarksOverlay(QWidget* parent, std::vector<CoachMarkTarget> targets, OnboardingDeps deps,
                                     std::function<void()> finished)
    : QWidget(parent), _targets(std::move(targets)), _deps(std::move(deps)), _finished(std::move(finished)) {
  setObjectName("coachMarks");
  setAttribute(Qt::WA_NoSystemBackground);
  // The overlay sets its own geometry, so it has to watch the parent's resizes to keep covering
  // it.
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  // The spotlight's ring breathes between 0.4 and 0.9 while the tour is shown.
  auto* pulse = new QVariantAnimation(this);
  pulse->setStartValue(0.4);
  pulse->setEndValue(0.9);
  pulse->setDuration(1200);
  pulse->setEasingCurve(QEasingCurve::InOutQuad);
  connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _pulse = value.toDouble();
    if (_target) update();
  });
  connect(pulse, &QVariantAnimation::finished, this, [pulse] {
    // Each run goes one way; turning round at its end makes a full breath of two runs, 2.4
    // seconds, with no jump from 0.9 back to 0.4.
    pulse->setDirection(pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                          : QAbstractAnimation::Forward);
    pulse->start();
  });
  pulse->start();
  raise();
  show();
  // Measured after the first layout of the screen beneath.
  QPointer<CoachMarksOverlay> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->measure();
  });
}

bool CoachMarksOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    QPointer<CoachMarksOverlay> self(this);
    // The filter sees the resize before the parent handles it, so the parent's children may still
    // have their old places. Measuring waits for the next turn of the event loop.
    QTimer::singleShot(0, this, [self] {
      if (self) self->measure();
    });
  }
  return QWidget::eventFilter(watched, event);
}

// Starts at the current step, so a resize measures the same target again and rebuilds its card in
// the new place.
void CoachMarksOverlay::measure() {
  while (_index < static_cast<int>(_targets.size())) {
    QWidget* anchor = _targets[_index].anchor;
    if (anchor && anchor->isVisible() && anchor->width() > 0 && anchor->height() > 0) {
      // Going through global coordinates works wherever the anchor sits in the widget tree; it
      // need not be a sibling of the overlay.
      const QPoint topLeft = mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0)));
      _target = CoachRect{double(topLeft.x()), double(topLeft.y()), double(anchor->width()), double(anchor->height())};
      place();
      return;
    }
    // A target without a laid-out view is skipped.
    ++_index;
  }
  // No target is left, or the list was empty: with the rectangle gone the paint event draws
  // nothing more while finish() does its work.
  _target.reset();
  if (_card) _card->hide();
  finish();
}

void CoachMarksOverlay::place() {
  if (!_target) return;
  auto t = textsFrom(_deps.texts);
  _placement = computeCoachPlacement(width(), height(), CoachInsets{}, *_target);
  // Deleted later, because the press that led here may still be on its way through a child of the
  // old card.
  if (_card) _card->deleteLater();
  _card = new QFrame(this);
  _card->setObjectName("coachCard");
  _card->setStyleSheet(QStringLiteral("QFrame#coachCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(cssColour(kCard), cssColour(kAccent, 0.5)));
  auto* cardLayout = new QVBoxLayout(_card);
  cardLayout->setContentsMargins(1, 1, 1, 1);
  // The content scrolls when the card's room is smaller than it.
  auto* scroll = new QScrollArea(_card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(scrollAreaStyle());
  cardLayout->addWidget(scroll);
  auto* content = new QWidget();
  content->setStyleSheet("background: transparent;");
  scroll->setWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(13, 8, 13, 8);
  column->setSpacing(4);
  auto* header = new QHBoxLayout();
  auto* dots = new QWidget(content);
  auto* dotsRow = new QHBoxLayout(dots);
  dotsRow->setContentsMargins(0, 0, 0, 0);
  dotsRow->setSpacing(5);
  for (int i = 0; i < static_cast<int>(_targets.size()); ++i) {
    auto* dot = new QFrame(dots);
    // The current step's dot is a bar 20 pixels wide, the others are 8-pixel rounds.
    dot->setFixedSize(i == _index ? 20 : 8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; border: none;")
                           .arg(i == _index ? cssColour(kAccent) : QStringLiteral("rgba(255,255,255,0.25)")));
    dotsRow->addWidget(dot);
  }
  header->addWidget(dots);
  header->addStretch(1);
  auto* skipButton = new QPushButton(qs(t->skipTips()), content);
  skipButton->setObjectName("coachSkip");
  skipButton->setFlat(true);
  skipButton->setCursor(Qt::PointingHandCursor);
  skipButton->setStyleSheet("QPushButton { color: rgba(255,255,255,0.7); border: none; padding: 2px 6px; }");
  header->addWidget(skipButton);
  column->addLayout(header);
  connect(skipButton, &QPushButton::clicked, this, [this] { skip(); });
  const CoachMarkTarget& target = _targets[_index];
  auto* titleRow = new QHBoxLayout();
  titleRow->addWidget(iconLabel(qs(target.icon), 22, argb(kAccent), content));
  QLabel* title = plainLabel(qs(target.title), content, 16, true);
  title->setObjectName("coachTitle");
  title->setStyleSheet("color: white; background: transparent; border: none;");
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  QLabel* body = plainLabel(qs(target.body), content, 13, false, QColor(255, 255, 255, 179));
  body->setStyleSheet("color: rgba(255,255,255,0.7); background: transparent; border: none;");
  column->addWidget(body);
  QLabel* pill = plainLabel(qs(t->tapToContinue()), content, 12, true, argb(kAccent));
  pill->setObjectName("coachContinue");
  pill->setWordWrap(false);
  pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px; border: none;")
                          .arg(cssColour(kAccent), cssColour(kAccent, 0.15)));
  column->addWidget(pill, 0, Qt::AlignRight);
  const QRectF r = toQRect(_placement.rect);
  // The card's layout margin and its one-pixel border on either side.
  constexpr int kChrome = 2 * (1 + 1);
  // A card 320 wide leaves 316 for the content. The wrapped texts are measured at this width,
  // since their height depends on it.
  const int contentWidth = static_cast<int>(r.width()) - kChrome;
  // Measured as it will be drawn: the style sheets' paddings (the pill's, Skip's) only count
  // once the widgets are polished, and a card measured short of them scrolled text that fits.
  content->ensurePolished();
  column->invalidate();
  // The hint includes the column's own margins but not the card's chrome, which is added below: a
  // hint of 150 asks for a card of 154.
  const int hint = column->hasHeightForWidth() ? column->totalHeightForWidth(contentWidth) : content->sizeHint().height();
  const CoachRect fitted = fitCoachCard(_placement, hint + kChrome, height(), CoachInsets{});
  // Stored back, since the arrow is worked out from the card's final rectangle.
  _placement.rect = fitted;
  // The height is rounded up, so that 153.2 takes 154 pixels and the last line does not lose a
  // fraction.
  _card->setGeometry(QRect(static_cast<int>(fitted.left), static_cast<int>(fitted.top), static_cast<int>(fitted.width),
                           static_cast<int>(std::ceil(fitted.height))));
  _card->show();
  update();
}

void CoachMarksOverlay::paintEvent(QPaintEvent*) {
  if (!_target) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath all;
  all.addRect(rect());
  QPainterPath hole;
  hole.addRoundedRect(toQRect(coachSpotlightHole(*_target)), 12, 12);
  // The shade covers everything but the hole at 199/255, about 78%. The hole is only left
  // unpainted: presses in it still land on this overlay, not on the target.
  p.fillPath(all.subtracted(hole), QColor(0, 0, 0, 199));
  QColor ring = argb(kAccent);
  ring.setAlphaF(_pulse);
  p.setPen(QPen(ring, 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hole);
  // The pointer from the card to the target.
  const QRectF a = toQRect(coachArrowRect(_placement, *_target));
  QPolygonF triangle;
  // The triangle's base lies on the card's side and its tip points at the target: with the card
  // below, the tip is at the top centre.
  switch (_placement.side) {
    case CoachTipSide::below: triangle << QPointF(a.left(), a.bottom()) << QPointF(a.center().x(), a.top()) << QPointF(a.right(), a.bottom()); break;
    case CoachTipSide::above: triangle << QPointF(a.left(), a.top()) << QPointF(a.center().x(), a.bottom()) << QPointF(a.right(), a.top()); break;
    case CoachTipSide::right: triangle << QPointF(a.right(), a.top()) << QPointF(a.left(), a.center().y()) << QPointF(a.right(), a.bottom()); break;
    case CoachTipSide::left: triangle << QPointF(a.left(), a.top()) << QPointF(a.right(), a.center().y()) << QPointF(a.left(), a.bottom()); break;
  }
  QColor border = argb(kAccent);
  border.setAlphaF(0.5);
  p.setPen(QPen(border, 1.5));
  p.setBrush(argb(kCard));
  p.drawPolygon(triangle);
}

void CoachMarksOverlay::mousePressEvent(QMouseEvent* event) {
  // Accepted, so that the press does not go on to the parent screen.
  event->accept();
  next();
}

void CoachMarksOverlay::next() {
  if (_finishing) return;
  // The cast to int keeps an empty list from wrapping round: 0 - 1 is -1, so the tour finishes.
  // With four targets, a press at index 2 moves to 3 and a press at 3 finishes.
  if (_index < static_cast<int>(_targets.size()) - 1) {
    ++_index;
    measure();
  } else {
    finish();
  }
}

void CoachMarksOverlay::skip() {
  finish();
}

void CoachMarksOverlay::finish() {
  // Skip, the last press and a later measurement can all arrive here; only the first one goes on
  // to the write.
  if (_finishing) return;
  _finishing = true;
  OnboardingService* service = _deps.service ? _deps.service : &OnboardingService::instance();
  // The second function reads _finished when it is called, not now. The first holds a plain
  // pointer, so the service must outlive the write.
  writeFlagThenFinish(this, [service] { return service->markCoachMarksSeen(); }, [this] { return _finished; });
}

}  // namespace corvane
