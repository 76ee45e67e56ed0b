/*
 * Shows a full-page volume knob that follows the state of a screen model, with a loading page and
 * an error page in its place when needed. The constructor builds all the widgets, subscribes to
 * the model and draws its present state; from then on render alone turns a state into what is
 * visible. Showing the page starts the model, and changes of the application's active state are
 * passed on to it. Closing and destruction both cancel the subscription before they close the
 * model, so no late state reaches the widgets.
 */
#include "app/vision/views/wrist_volume_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

#include "app/vision/views/vision_cue_view_kit.h"

namespace corvane {

using namespace vision_cue_view;

namespace {
// Pixel sizes of the square scale and of the dial centred in it, which leaves (160 - 80) / 2 = 40
// px around the dial.
constexpr int kKnobBox = 160;
constexpr int kDial = 80;
}  // namespace

KnobArcPainter::KnobArcPainter(QWidget* parent) : QWidget(parent) {
  setObjectName("wristVolumeKnobScale");
  setFixedSize(kKnobBox, kKnobBox);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KnobArcPainter::setValue(double value) {
  // The value is kept even when no repaint follows, so a paint for any other reason draws from the
  // latest one. The comparison is with _drawn, which only paintEvent sets, so small steps are
  // measured against what is on screen and not against the previous call.
  _value = value;
  if (knob_geometry::scaleNeedsRepaint(_drawn, value)) update();
}

void KnobArcPainter::paintEvent(QPaintEvent*) {
  // Counts paints that took place, not requests, since Qt may merge several update calls into one.
  ++_paints;
  _drawn = _value;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2.0, height() / 2.0);
  // For the 160 px box this is 72. The ticks reach 6 px further, to 78, and so stay inside the
  // widget.
  const double radius = width() / 2.0 - 8;
  const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
  // Qt's angles run anticlockwise from the positive x axis; the knob's run clockwise.
  p.setPen(QPen(white(20), 6, Qt::SolidLine, Qt::RoundCap));
  // drawArc takes sixteenths of a degree, hence the factor 16. Both start and sweep are negated to
  // turn clockwise angles into Qt's direction.
  p.drawArc(circle, static_cast<int>(-knob_geometry::kStartDegrees * 16),
            static_cast<int>(-knob_geometry::kSweepDegrees * 16));
  p.setPen(QPen(white(40), 2));
  for (double fraction : {0.0, 0.5, 1.0}) {
    const double a = knob_geometry::tickAngle(fraction) * M_PI / 180.0;
    // No sign change here: y grows downwards on screen, so plain cosine and sine already run
    // clockwise.
    const QPointF dir(std::cos(a), std::sin(a));
    p.drawLine(centre + dir * (radius - 6), centre + dir * (radius + 6));
  }
}

KnobDial::KnobDial(QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
  setObjectName("wristVolumeKnobDial");
  setFixedSize(kDial, kDial);
  _animation->setDuration(60);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _shown = v.toDouble();
    update();
  });
}

void KnobDial::setValue(double value) {
  const double next = knob_geometry::indicatorRotation(value);
  // _first lets the first value through even when it equals the initial target. Afterwards an
  // unchanged target returns early, so a running turn is not started again by repeated states.
  if (next == _target && !_first) return;
  _target = next;
  // The first value, or one that arrives while the dial is hidden, is taken over without a turn
  // that nobody would see or that would start from an arbitrary angle.
  if (_first || !isVisible()) {
    _first = false;
    _shown = next;
    update();
    return;
  }
  _animation->stop();
  // Starts from the angle now drawn, not from the old target, so a value that arrives in the
  // middle of a turn causes no jump.
  _animation->setStartValue(_shown);
  _animation->setEndValue(next);
  _animation->start();
}

void KnobDial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(white(20), 2));
  p.setBrush(white(15));
  p.drawEllipse(disc);
  // The indicator: a 3 x 20 bar with 16 px below it, the pair centred on the dial, so the
  // bar stands above the centre; turned about the centre.
  p.translate(width() / 2.0, height() / 2.0);
  // Applied after the move to the centre, so the bar turns about the dial's middle. The disc is
  // drawn before both and stays put.
  p.rotate(_shown);
  const double columnHeight = 20 + 16;
  p.setPen(Qt::NoPen);
  p.setBrush(white(40));
  // With a column height of 36 the bar runs from y = -18 to y = 2 before rotation.
  p.drawRoundedRect(QRectF(-1.5, -columnHeight / 2, 3, 20), 1.5, 1.5);
}

VisionVolumeExecutionScreen::VisionVolumeExecutionScreen(std::unique_ptr<WristVolumeScreenModel> model,
                                                         std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent), _model(std::move(model)), _onClosed(std::move(onClosed)) {
  setObjectName("wristVolumeScreen");
  // Lets the page take keyboard focus, without which keyPressEvent would not get the keys that
  // close it.
  setFocusPolicy(Qt::StrongFocus);

  // The loading page, error page, hand layer and column are plain children without a common
  // layout, since they overlap. place() sets their geometry.
  _loading = new QWidget(this);
  _loading->setObjectName("wristVolumeLoading");
  auto* loadingColumn = new QVBoxLayout(_loading);
  loadingColumn->setAlignment(Qt::AlignCenter);
  loadingColumn->setSpacing(16);
  loadingColumn->addWidget(new Spinner(40, _loading), 0, Qt::AlignHCenter);
  auto* loadingText = makePlainLabel(QString::fromUtf8("Iniciando detecção de mãos..."), _loading);
  loadingText->setStyleSheet("color: rgba(255,255,255,200); font-size: 15px;");
  loadingColumn->addWidget(loadingText, 0, Qt::AlignHCenter);

  _errorPage = new QWidget(this);
  _errorPage->setObjectName("wristVolumeErrorPage");
  auto* errorPage = new QVBoxLayout(_errorPage);
  errorPage->setContentsMargins(20, 16, 20, 24);
  _errorTitle = makePlainLabel(QString(), _errorPage);
  _errorTitle->setObjectName("wristVolumeErrorTitle");
  _errorTitle->setStyleSheet("color: white; font-size: 18px; font-weight: 600;");
  errorPage->addWidget(_errorTitle);
  errorPage->addStretch(1);
  errorPage->addWidget(makeIconLabel("error_outline", 56, kErrorRed, _errorPage), 0, Qt::AlignHCenter);
  errorPage->addSpacing(12);
  _errorText = makePlainLabel(QString(), _errorPage);
  _errorText->setObjectName("wristVolumeErrorText");
  _errorText->setAlignment(Qt::AlignCenter);
  _errorText->setWordWrap(true);
  _errorText->setStyleSheet("color: white; font-size: 16px;");
  errorPage->addWidget(_errorText);
  errorPage->addSpacing(20);
  _back = new QPushButton(QStringLiteral("Voltar"), _errorPage);
  _back->setObjectName("wristVolumeBackButton");
  _back->setAccessibleName(QStringLiteral("Voltar"));
  _back->setCursor(Qt::PointingHandCursor);
  _back->setMinimumSize(140, 44);
  _back->setStyleSheet("QPushButton { color: white; background: rgba(255,255,255,30); border: 1px solid "
                       "rgba(255,255,255,60); border-radius: 10px; font-size: 15px; padding: 8px 24px; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(255,255,255,55); }");
  errorPage->addWidget(_back, 0, Qt::AlignHCenter);
  errorPage->addStretch(1);
  connect(_back, &QPushButton::clicked, this, [this] { closePage(); });

  _hand = new HandLayer(this);
  // The column below already asks for the hand; its second request would cover the knob.
  _hand->setPlaceholderShown(false);

  _column = new QWidget(this);
  _column->setObjectName("wristVolumeColumn");
  _column->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(_column);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(14);
  _title = makePlainLabel(QString(), _column);
  _title->setObjectName("wristVolumeTitle");
  _title->setAlignment(Qt::AlignCenter);
  QFont titleFont = _title->font();
  titleFont.setPixelSize(15);
  titleFont.setWeight(QFont::DemiBold);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  _title->setFont(titleFont);
  _title->setStyleSheet("color: rgba(255,255,255,180);");
  column->addWidget(_title);
  auto* knob = new QWidget(_column);
  knob->setFixedSize(kKnobBox, kKnobBox);
  _scale = new KnobArcPainter(knob);
  _scale->move(0, 0);
  // Created after the scale, so it is stacked above it.
  _dial = new KnobDial(knob);
  _dial->move((kKnobBox - kDial) / 2, (kKnobBox - kDial) / 2);
  column->addWidget(knob, 0, Qt::AlignHCenter);
  _value = makePlainLabel(QString::fromUtf8("—"), _column);
  _value->setObjectName("wristVolumeValue");
  _value->setAlignment(Qt::AlignCenter);
  column->addWidget(_value);
  _showHand = makePlainLabel(QString::fromUtf8(kShowHandText), _column);
  _showHand->setAlignment(Qt::AlignCenter);
  _showHand->setStyleSheet("color: rgba(255,255,255,120); font-size: 14px;");
  column->addWidget(_showHand);

  _knobPill = new Pill("tune", this);
  _knobPill->setObjectName("wristVolumeKnobPill");
  _knobPill->setText(QStringLiteral("VOLUME KNOB"));
  _fps = new FrameRatePill(this);
  _hint = makeBottomHint(QStringLiteral("GO para aplicar e sair"), this);

  // Under an application object without a GUI the cast gives null and no connection is made. The
  // page is the context object, so the connection ends with it.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // closePage does not delete the widget, so the signal can still arrive after the model was
      // closed.
      if (_closed) return;
      if (state == Qt::ApplicationInactive) _model->appInactive();
      if (state == Qt::ApplicationActive) _model->appResumed();
    });
  }
  // Comes after all widgets exist, because render touches nearly all of them. The direct call
  // draws the state the model holds now, without waiting for its next change.
  _subscription = _model->listen([this](const WristVolumeScreenState& s) { render(s); });
  render(_model->state());
}

VisionVolumeExecutionScreen::~VisionVolumeExecutionScreen() {
  // The subscription captures this, so it is cancelled before anything else. After closePage both
  // calls run a second time and have to put up with that. The closing callback is not called from
  // here.
  _subscription.cancel();
  _model->close();
}

void VisionVolumeExecutionScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown more than once, and each show calls start again unless the page is closed.
  if (!_closed) _model->start();
}

void VisionVolumeExecutionScreen::closePage() {
  if (_closed) return;
  // Set first, so that a second request, such as a key press right after the button, finds the
  // page closed and does nothing.
  _closed = true;
  _subscription.cancel();
  _model->close();
  // The callback is moved into a local and the member emptied before the call, so it runs at most
  // once and outlives the member. No member is touched after it returns.
  if (auto done = std::exchange(_onClosed, {})) done();
}

void VisionVolumeExecutionScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    closePage();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VisionVolumeExecutionScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void VisionVolumeExecutionScreen::render(const WristVolumeScreenState& s) {
  // Together with !s.ready these two flags split the states into loading, error and live, exactly
  // one at a time. An error that arrives before the model is ready stays behind the loading page.
  const bool error = s.ready && s.errorText.has_value();
  const bool live = s.ready && !s.errorText;
  _loading->setVisible(!s.ready);
  _errorPage->setVisible(error);
  if (error) {
    _errorTitle->setText(QString::fromStdString(s.title));
    _errorText->setText(QString::fromStdString(*s.errorText));
  }
  _hand->setVisible(live && s.handDetectionRunning);
  // Samples are passed on only while the layer is shown.
  if (live && s.handDetectionRunning) _hand->setSample(s.latestHand, s.handLayer);
  for (QWidget* w : {static_cast<QWidget*>(_column), static_cast<QWidget*>(_knobPill), static_cast<QWidget*>(_hint)}) {
    w->setVisible(live);
  }
  _title->setText(QString::fromStdString(s.title).toUpper());
  _scale->setValue(s.knobValue);
  _dial->setValue(s.knobValue);
  // No percentage is a state of its own, apart from 0: it gives a thin, dim dash, while 0 gives a
  // bright "0%". The sheet is set in both branches because labels keep the look of the previous
  // state.
  if (s.valuePercent) {
    _value->setText(QString::number(*s.valuePercent) + "%");
    _value->setStyleSheet("color: white; font-size: 44px; font-weight: 700;");
  } else {
    _value->setText(QString::fromUtf8("—"));
    _value->setStyleSheet("color: rgba(255,255,255,90); font-size: 44px; font-weight: 300;");
  }
  _fps->setRate(live ? s.frameRate : 0);
  // New texts change the size hints, so the overlays are placed again after each state and not
  // only on a resize.
  place();
}

void VisionVolumeExecutionScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void VisionVolumeExecutionScreen::place() {
  const QRect r = rect();
  _loading->setGeometry(r);
  _errorPage->setGeometry(r);
  _hand->setGeometry(r);
  const QSize column = _column->sizeHint();
  // At least 360 px wide, but 16 px clear of either side on a narrow page. A page of 400 gives 360
  // at x = 20; a page of 320 gives 288 at x = 16, if the hint is not wider.
  const int columnWidth = std::min(std::max(column.width(), 360), r.width() - 32);
  _column->setGeometry((r.width() - columnWidth) / 2, (r.height() - column.height()) / 2, columnWidth,
                       column.height());
  _knobPill->adjustSize();
  _knobPill->move(20, 20);
  // The pill is aligned by its right edge, so its width must be up to date before the move. On a
  // page of 800, a pill of 90 lands at x = 690.
  _fps->adjustSize();
  _fps->move(r.width() - _fps->width() - 20, 24);
  _hint->setGeometry(24, r.height() - 56, r.width() - 48, 28);
  // The hand layer covers the whole page, so it goes to the bottom of the stack and the knob,
  // pills and hint stay visible above it.
  _hand->lower();
}

}  // namespace corvane
