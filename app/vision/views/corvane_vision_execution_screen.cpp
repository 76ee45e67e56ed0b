/*
 * Draws a full-page view of the pose detector from the state its model publishes. Each new state
 * goes through render(), which fills the child widgets and then calls place(), because changed
 * texts change their sizes; a resize calls place() alone. Showing the page starts the model, and
 * changes of the application state are passed on to it. closePage() and the destructor both stop
 * listening before they close the model, so closing it no longer redraws the page.
 */
#include "app/vision/views/corvane_vision_execution_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <utility>

#include "app/vision/views/vision_cue_view_kit.h"

namespace corvane {

using namespace vision_cue_view;

// The match flash over the whole page; its opacity eases out over 90 ms. Lets touches
// through.
class CorvaneVisionExecutionScreen::FlashLayer final : public QWidget {
 public:
  explicit FlashLayer(QWidget* parent) : QWidget(parent), _animation(new QVariantAnimation(this)) {
    setObjectName("visionFlashLayer");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _animation->setDuration(90);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _opacity = v.toDouble();
      update();
    });
  }
  void setFlash(QColor colour, double opacity) {
    _colour = colour;
    // Compares with the target, not the drawn opacity, so states that repeat the same flash during
    // the fade do not restart it.
    if (opacity == _target) return;
    _target = opacity;
    _animation->stop();
    // Starts from what is on screen now, so a flash that turns round midway does not jump: a rise
    // to 0.6 stopped at 0.4 fades to 0 from 0.4.
    _animation->setStartValue(_opacity);
    _animation->setEndValue(opacity);
    _animation->start();
  }
  double opacity() const { return _opacity; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_opacity <= 0) return;
    QPainter p(this);
    QColor c = _colour;
    c.setAlphaF(static_cast<float>(std::clamp(_opacity, 0.0, 1.0)));
    p.fillRect(rect(), c);
  }

 private:
  QVariantAnimation* _animation;
  QColor _colour;
  double _opacity = 0;
  double _target = 0;
};

CorvaneVisionExecutionScreen::CorvaneVisionExecutionScreen(std::unique_ptr<PoseDetectorScreenModel> model,
                                                           std::function<void()> onClosed, QWidget* parent)
    : QWidget(parent), _model(std::move(model)), _onClosed(std::move(onClosed)) {
  setObjectName("poseDetectorScreen");
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);

  _flash = new FlashLayer(this);
  _hand = new HandLayer(this);

  _error = new QWidget(this);
  _error->setObjectName("poseDetectorError");
  auto* errorColumn = new QVBoxLayout(_error);
  errorColumn->setSpacing(12);
  errorColumn->addStretch(1);
  errorColumn->addWidget(makeIconLabel("error_outline", 56, kErrorRed, _error), 0, Qt::AlignHCenter);
  _errorText = makePlainLabel(QString(), _error);
  _errorText->setObjectName("poseDetectorErrorText");
  _errorText->setAlignment(Qt::AlignCenter);
  _errorText->setWordWrap(true);
  _errorText->setStyleSheet("color: white; font-size: 17px;");
  errorColumn->addWidget(_errorText);
  errorColumn->addStretch(1);

  _groupPill = new Pill("visibility", this);
  _groupPill->setObjectName("poseDetectorGroupPill");
  _fps = new FrameRatePill(this);

  _banner = new QWidget(this);
  _banner->setObjectName("poseDetectorMatchBanner");
  _banner->setAttribute(Qt::WA_StyledBackground);
  _banner->setAttribute(Qt::WA_TransparentForMouseEvents);
  _banner->setStyleSheet("#poseDetectorMatchBanner { background: rgba(105,240,174,40);"
                         " border: 2px solid rgba(105,240,174,200); border-radius: 18px; }");
  auto* bannerColumn = new QVBoxLayout(_banner);
  bannerColumn->setContentsMargins(28, 14, 28, 14);
  bannerColumn->setSpacing(4);
  _bannerTitle = makePlainLabel(QString(), _banner);
  _bannerTitle->setObjectName("poseDetectorMatchName");
  _bannerTitle->setAlignment(Qt::AlignCenter);
  _bannerTitle->setStyleSheet("color: white; font-size: 26px; font-weight: 700; background: transparent;");
  _bannerAction = makePlainLabel(QString(), _banner);
  _bannerAction->setAlignment(Qt::AlignCenter);
  _bannerAction->setStyleSheet("color: rgb(105,240,174); font-size: 15px; background: transparent;");
  bannerColumn->addWidget(_bannerTitle);
  bannerColumn->addWidget(_bannerAction);

  _hint = makeBottomHint(QString::fromUtf8("Faça as poses para executar ações • GO para sair"), this);

  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Only the inactive and active states reach the model; hidden and suspended ones are dropped
    // here. With this as the context, Qt ends the connection when the page is destroyed.
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (_closed) return;
      if (state == Qt::ApplicationInactive) _model->appInactive();
      if (state == Qt::ApplicationActive) _model->appResumed();
    });
  }
  // Has to come last: render() and place() use the child widgets created above. The direct
  // render() fills the page from the current state without waiting for a change.
  _subscription = _model->listen([this](const PoseDetectorScreenState& s) { render(s); });
  render(_model->state());
}

CorvaneVisionExecutionScreen::~CorvaneVisionExecutionScreen() {
  // After closePage() this cancels and closes a second time, so both calls have to accept a
  // repeat. A page destroyed without closePage() does not report through _onClosed.
  _subscription.cancel();
  _model->close();
}

void CorvaneVisionExecutionScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each later show calls start() again while the page is open; once closed, showing it again does
  // not.
  if (!_closed) _model->start();
}

void CorvaneVisionExecutionScreen::closePage() {
  if (_closed) return;
  // Set before anything else, so a closePage() call made from inside the callback returns at once.
  // The callback is moved to a local first, and no member is touched after it runs.
  _closed = true;
  _subscription.cancel();
  _model->close();
  if (auto done = std::exchange(_onClosed, {})) done();
}

void CorvaneVisionExecutionScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    closePage();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CorvaneVisionExecutionScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void CorvaneVisionExecutionScreen::render(const PoseDetectorScreenState& s) {
  _flash->setFlash(QColor::fromRgba(s.flashColour), s.flashOpacity);
  _hand->setVisible(s.handDetectionRunning);
  if (s.handDetectionRunning) _hand->setSample(s.latestHand, s.handLayer);
  _error->setVisible(s.errorText.has_value());
  if (s.errorText) _errorText->setText(QString::fromStdString(*s.errorText));
  _groupPill->setText(QString::fromStdString(s.groupName));
  _fps->setRate(s.frameRate);
  _banner->setVisible(s.matchVisible && s.recognisedPoseName.has_value());
  if (s.recognisedPoseName) {
    _bannerTitle->setText(QString::fromStdString(*s.recognisedPoseName));
    _bannerAction->setText(QString::fromStdString(s.recognisedActionLabel));
  }
  place();
}

void CorvaneVisionExecutionScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void CorvaneVisionExecutionScreen::place() {
  const QRect r = rect();
  _flash->setGeometry(r);
  _hand->setGeometry(r);
  // Leaves 24 on each side until 560 is reached: a 500 page gives 452 at x 24, a 1000 page gives
  // 560 at x 220.
  const int errorWidth = std::min(r.width() - 48, 560);
  _error->setGeometry((r.width() - errorWidth) / 2, r.height() / 2 - 110, errorWidth, 220);
  // A long group name is elided by the pill; the frame-rate pill keeps its corner.
  _groupPill->setMaximumWidth(std::max(120, r.width() - 160));
  _groupPill->adjustSize();
  _groupPill->move(20, 20);
  _fps->adjustSize();
  _fps->move(r.width() - _fps->width() - 20, 24);
  _banner->adjustSize();
  // At least 320 wide, but the page limit wins: a size hint of 200 gives 320 on a 1280 page and
  // 252 on a 300 page.
  const int bannerWidth = std::min(std::max(_banner->sizeHint().width(), 320), r.width() - 48);
  _banner->setGeometry((r.width() - bannerWidth) / 2, std::max(76, r.height() / 5), bannerWidth,
                       _banner->sizeHint().height());
  _hint->setGeometry(24, r.height() - 56, r.width() - 48, 28);
  // Each raise() goes above the one before, so this order is the stacking order, with the hint on
  // top; the flash is the exception, as it is lowered at the end.
  _flash->raise();
  _hand->raise();
  _error->raise();
  _groupPill->raise();
  _fps->raise();
  _banner->raise();
  _hint->raise();
  // The flash is drawn behind everything, as the back layer of the page.
  _flash->lower();
}

}  // namespace corvane
