/*
 * Keeps the recorder's page in step with VisionQuickRecorderModel. Clicks call the model, the
 * model reports a new state to its listener, and render() writes that state into the widgets of
 * all pages and picks the one to show. An endless animation feeds the countdown circle and the
 * capture dot between states. The constructor has a fixed order: the model first, then the
 * widgets, then the listener, the first render and the start. openQuickRecorder() lays the page
 * over the host window and has it follow that window's size.
 */
#include "app/vision/views/vision_quick_recorder.h"
#include "app/vision/views/vision_quick_recorder_widgets.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "app/shell/views/material_icon.h"
#include "app/vision/pose_features.h"
#include "app/vision/views/action_config_panels.h"

namespace corvane {

VisionQuickRecorder::VisionQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                                                     std::function<void(std::optional<PoseGesture>)> done)
    : QWidget(parent), _deps(std::move(deps)) {
  // An empty factory is replaced here, before the first render can ask for a panel.
  if (!_deps.makeConfigPanel) _deps.makeConfigPanel = makeActionConfigPanel;
  setObjectName("visionQuickRecorder");
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kPageBlack);
  pal.setColor(QPalette::WindowText, kWhite);
  setPalette(pal);

  // The model's callback holds the page weakly, so the checks below can tell whether it still
  // exists.
  QPointer<VisionQuickRecorder> self(this);
  _model = std::make_unique<VisionQuickRecorderModel>(
      _deps.services, _deps.options, [self, done = std::move(done)](std::optional<PoseGesture> pose) {
        // Left from inside one of the model's own calls: the page goes once that call is over.
        if (self) {
          self->hide();
          self->deleteLater();
        }
        // The caller is told after the page is hidden. Page and model still exist at this point,
        // because deleteLater() waits for the event loop.
        if (done) done(std::move(pose));
      });

  // The value runs from 0 to 1 and back in 1600 ms: about 0.5 after 400 ms, 1 at 800 ms. Start and
  // end are equal, so the endless loop has no visible jump.
  _pulse = new QVariantAnimation(this);
  _pulse->setDuration(1600);
  _pulse->setStartValue(0.0);
  _pulse->setKeyValueAt(0.5, 1.0);
  _pulse->setEndValue(0.0);
  _pulse->setLoopCount(-1);
  connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _pulseValue = v.toDouble();
    const auto& st = _model->state();
    // The pulse is started before the pages are built, hence the null checks on both widgets. The
    // model is read without a check and therefore has to be created before the animation.
    if (_circle) _circle->set(argb(st.accent), st.countdown, _pulseValue);
    if (_dot) _dot->set(kRecordRed, 0, _pulseValue);
  });
  _pulse->start();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  _pages = new QStackedWidget(this);
  _cameraFailedPage = buildMessagePage("videocam_off", _cameraFailedText, &_cameraClose);
  _cameraFailedText->setText("Não foi possível abrir a câmera");
  _cameraClose->setText("Fechar");
  _cameraClose->setObjectName("recorderCameraClose");
  connect(_cameraClose, &QPushButton::clicked, this, [this] { _model->cancel(); });
  _preparingPage = buildMessagePage({}, _preparingText, nullptr);
  _preparingText->setText("Preparando câmera...");
  _setupPage = buildSetupPage();
  _countdownPage = buildCountdownPage();
  _capturingPage = buildCapturingPage();
  _failedPage = buildFailedPage();
  _donePage = buildDonePage();
  // setCurrentWidget() accepts just widgets that are in the stack, so a page that render() can
  // pick has to be added here.
  for (QWidget* page : {_cameraFailedPage, _preparingPage, _setupPage, _countdownPage, _capturingPage, _failedPage,
                        _donePage}) {
    _pages->addWidget(page);
  }
  layout->addWidget(_pages, 1);

  _notice = new QLabel(this);
  _notice->setTextFormat(Qt::PlainText);
  _notice->setWordWrap(true);
  _notice->setObjectName("recorderNotice");
  _notice->setStyleSheet(QString("background: %1; color: black; padding: 10px 16px; font-size: 14px;")
                             .arg(css(kFrameOrange)));
  _notice->hide();
  layout->addWidget(_notice);

  // render() writes to widgets of all the pages without null checks, so listening may begin only
  // after they are built. The state is drawn once by hand before start(), so the page has its
  // texts and colours before the model begins its work.
  _changes = _model->listen([this](const QuickRecorderState& st) { render(st); });
  render(_model->state());
  _model->start();
}

VisionQuickRecorder::~VisionQuickRecorder() {
  // The subscription ends first, so nothing the model does while it is destroyed can call render()
  // on a page that is going away. The model is then released while the child widgets still exist.
  _changes.cancel();
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  _model.reset();
}

void VisionQuickRecorder::freezePulse(double value) {
  _pulse->stop();
  _pulseValue = value;
  // Draws the circle and the dot at the fixed value; later renders reuse it, as the stopped
  // animation no longer overwrites it.
  render(_model->state());
}

// Watches the host window, on which openQuickRecorder() installs this filter. The page is in no
// layout of the host, so it has to copy each new size itself. The event is passed on, and the host
// still handles it.
bool VisionQuickRecorder::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == parentWidget()) setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void VisionQuickRecorder::renderStyles(const QuickRecorderState& st) {
  const QColor accent = argb(st.accent);
  _headerIcon->setPixmap(materialIconPixmap(QString::fromStdString(st.iconName), 26, accent, devicePixelRatioF()));
  // Both chips are restyled together, so the one that was just left loses its fill in the same
  // pass. The icon name comes from the property that buildHeader() stored on the chip.
  for (auto [chip, source] : {std::pair{_handChip, PoseSource::hand}, std::pair{_bodyChip, PoseSource::body}}) {
    const bool selected = st.source == source;
    chip->setIcon(materialIcon(chip->property("chipIcon").toString(), 18, selected ? kWhite : kGrey));
    chip->setStyleSheet(
        selected ? QString("QPushButton { background: %1; border: 1px solid %1; color: white; font-weight: bold; "
                           "border-radius: 16px; padding: 6px 14px; font-size: 13px; } QPushButton:focus { border: 2px "
                           "solid white; }")
                       .arg(css(accent))
                 : QString("QPushButton { background: transparent; border: 1px solid #9e9e9e; color: #9e9e9e; "
                           "border-radius: 16px; padding: 6px 14px; font-size: 13px; } QPushButton:focus { border: "
                           "2px solid white; }"));
  }
  _name->setStyleSheet(QString("QLineEdit { background: #1affffff; color: white; border: 1px solid #40ffffff; "
                               "border-radius: 8px; padding: 8px 10px; font-size: 15px; } QLineEdit:focus { border: "
                               "2px solid %1; }")
                           .arg(css(accent)));
  // The leading icon is an action of the line edit. Without removing the earlier one, each change
  // of accent or source would add another icon.
  for (QAction* a : _name->actions()) _name->removeAction(a);
  _name->addAction(materialIcon("drive_file_rename_outline", 20, accent), QLineEdit::LeadingPosition);
  _record->setIcon(materialIcon("fiber_manual_record", 20, kWhite));
  _record->setStyleSheet(filledButtonStyle(accent));
  _chooserIcon->setPixmap(materialIconPixmap("add_circle_outline", 22, accent, devicePixelRatioF()));
  _retry->setStyleSheet(filledButtonStyle(accent));
  _finish->setStyleSheet(filledButtonStyle(accent));
}

void VisionQuickRecorder::render(const QuickRecorderState& st) {
  const QColor accent = argb(st.accent);
  _title->setText(QString::fromStdString("Gravando → " + st.gestureName));
  // Styles are set only when what they show changes: samples arrive many times a second.
  if (_styledAccent != st.accent || _styledSource != st.source) {
    _styledAccent = st.accent;
    _styledSource = st.source;
    renderStyles(st);
  }

  QWidget* page = nullptr;
  // A failed camera goes before any phase. The done phase is exempt from the wait for the camera,
  // so the result stays on screen even if the camera is no longer ready.
  if (st.cameraFailed) {
    page = _cameraFailedPage;
  } else if (!st.cameraReady && st.phase != RecPhase::done) {
    page = _preparingPage;
  } else {
    switch (st.phase) {
      case RecPhase::setup: page = _setupPage; break;
      case RecPhase::countdown: page = _countdownPage; break;
      case RecPhase::capturing: page = _capturingPage; break;
      case RecPhase::failed: page = _failedPage; break;
      case RecPhase::done: page = _donePage; break;
    }
  }
  if (_pages->currentWidget() != page) _pages->setCurrentWidget(page);

  // The hidden boxes are fed as well, so a change of page shows the current sample at once.
  for (RecorderLiveBox* box : {_setupLive, _countdownLive, _capturingLive, _failedLive}) {
    box->setSample(st.source, st.latestHandPose, st.latestBodyPose);
  }

  // Setup page.
  _nameBox->setVisible(st.isExtraGesture);
  const QString name = QString::fromStdString(st.nameText);
  // Written only on a difference, since setText() would throw the cursor to the end while the
  // operator types. It does not emit textEdited, so the model is not called back.
  if (_name->text() != name) _name->setText(name);
  for (auto& [type, tile] : _tiles) tile->setSelected(st.selectedActionType == type);
  // Files and library both lead to playAudio, so both tiles are marked for that type.
  _libraryTile->setSelected(st.selectedActionType == PoseActionType::playAudio);
  renderConfigPanel(st);

  // Countdown and capture.
  _countdownHint->setText(st.source == PoseSource::body ? "Entre na janela e faça o gesto"
                                                         : "Mostre a mão e faça o gesto");
  _circle->set(accent, st.countdown, _pulseValue);
  _dot->set(kRecordRed, 0, _pulseValue);
  // QProgressBar ignores a value outside its range. Without the limit, a last time slightly over
  // kCaptureMs would leave the bar short of full.
  _progress->setValue(std::min(st.elapsedMs, VisionQuickRecorderModel::kCaptureMs));
  _countLine->setText(st.source == PoseSource::body ? QString("%1 frames").arg(st.bodySampleCount)
                                                     : QString("%1 amostras válidas").arg(st.handSampleCount));

  // Failure and done pages.
  _failTitle->setText(QString::fromStdString(st.failTitle.value_or("Não foi possível gravar")));
  _failMessage->setText(QString::fromStdString(
      st.failMessage.value_or("Ajuste o enquadramento e tente novamente quando o esqueleto aparecer.")));
  _failCard->setVisible(st.lastReport.has_value());
  _doneCard->setVisible(st.lastReport.has_value());
  if (st.lastReport) {
    _failCard->setReport(*st.lastReport);
    _doneCard->setReport(*st.lastReport);
  }
  _doneName->setText(QString::fromStdString(st.gestureName));

  // The same warning stays in the state over many renders; the serial tells a new one from a
  // repeat, even when the text is equal. It is stored before showNotice(), which reads it.
  if (st.warning && st.warningSerial != _shownWarning) {
    _shownWarning = st.warningSerial;
    showNotice(QString::fromStdString(*st.warning));
  }
}

void VisionQuickRecorder::renderConfigPanel(const QuickRecorderState& st) {
  std::optional<PoseActionType> wanted;
  if (actionNeedsConfigPanel(st.selectedActionType)) wanted = st.selectedActionType;
  // A panel is made once per chosen type: its own edits come back through setAction and
  // must not rebuild it under the operator's hands.
  if (wanted == _panelType) return;
  // Remembered even if no panel comes of it, so a factory that answers null is not asked again on
  // every sample.
  _panelType = wanted;
  if (_panel) {
    // Deleted later and not at once, because this render may have been set off by a call from
    // inside the old panel.
    _panel->deleteLater();
    _panel = nullptr;
  }
  if (!wanted) return;
  if (*wanted == PoseActionType::pause) {
    auto* box = new QWidget(_panelHost);
    box->setObjectName("recorderPausePanel");
    box->setStyleSheet(QString("#recorderPausePanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(css(QColor(0xFF, 0x98, 0x00, 30)), css(QColor(0xFF, 0x98, 0x00, 140))));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(iconLabel("pause", 26, kFrameOrange, box), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->addWidget(plainLabel("Pause/Play", box, 15, true, kFrameOrange));
    column->addWidget(plainLabel("Funciona como a célula Pause/Play da página inicial: pausa o áudio ativo sem "
                                 "avançar a agulha; o próximo disparo do gesto retoma do mesmo ponto.",
                                 box, 13));
    row->addLayout(column, 1);
    _panel = box;
  } else if (_deps.makeConfigPanel) {
    QPointer<VisionQuickRecorder> self(this);
    // The panel gets the current action as its starting point, and its changes go to the model.
    // The weak pointer covers a change that arrives after the page is gone.
    _panel = _deps.makeConfigPanel(_panelHost, *wanted, st.currentAction, [self](PoseAction action) {
      if (self) self->_model->setAction(action);
    });
  }
  if (_panel) _panelHost->layout()->addWidget(_panel);
}

void VisionQuickRecorder::showNotice(const QString& text) {
  _notice->setText(text);
  _notice->show();
  // The serial ties the timer to this notice. With warning 1 at 0 s and warning 2 at 3 s, the
  // first timer fires at 4 s, finds serial 2 and leaves the text alone; the second hides it at 7
  // s.
  const int serial = _shownWarning;
  QPointer<VisionQuickRecorder> self(this);
  QTimer::singleShot(4000, this, [self, serial] {
    if (self && self->_shownWarning == serial) self->_notice->hide();
  });
}

VisionQuickRecorder* openQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                                             std::function<void(std::optional<PoseGesture>)> done) {
  // The whole window is covered, not just the widget that asked. Without a parent the page becomes
  // a window of its own.
  QWidget* host = parent ? parent->window() : nullptr;
  auto* screen = new VisionQuickRecorder(host, std::move(deps), std::move(done));
  if (host) {
    screen->setGeometry(host->rect());
    // Lets the page follow the window's resizes; its destructor removes the filter again.
    host->installEventFilter(screen);
    screen->raise();
  } else {
    screen->setWindowFlag(Qt::Window);
    screen->resize(1280, 720);
  }
  screen->show();
  screen->setFocus();
  return screen;
}

}  // namespace corvane
