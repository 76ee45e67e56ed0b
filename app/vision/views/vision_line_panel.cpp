/*
 * Builds two control blocks for the camera preview: the line status with its arm button, and the
 * collapsible calibration tile. Both work on a shared sheet state: a user action calls a method of
 * that state, and refresh() reads the state back and rewrites the labels and controls. Both
 * constructors create the children first, then start listening, then call refresh(), because
 * refresh() uses the children without checking them. The arm button tells a tap from a one-second
 * hold, so that arming and disarming can take different gestures.
 */
#include "app/vision/views/vision_line_panel.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_sheet_texts.h"
#include "base/async.h"

namespace corvane::vision_views {

namespace {

// The 1 px height and the background draw the line; the frame's own border is switched off so that
// it adds nothing to it.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet("background:rgba(255,255,255,30);border:none;");
  return line;
}

// The switch has no default, so a compiler can warn when a tone is added without a colour. The
// return after it covers a value outside the enum.
std::uint32_t toneColour(LineStatusLine::Tone tone) {
  switch (tone) {
    case LineStatusLine::Tone::cyan: return colours::kCyan;
    case LineStatusLine::Tone::orange: return colours::kOrange;
    case LineStatusLine::Tone::grey: return colours::kGrey;
  }
  return colours::kGrey;
}

QPushButton* outlinedButton(const QString& objectName, const QString& icon, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(materialIcon(icon, 18, Qt::white), text, parent);
  button->setObjectName(objectName);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      "QPushButton{color:white;background:transparent;border:1px solid rgba(255,255,255,80);border-radius:8px;"
      "padding:7px 12px;}QPushButton:disabled{color:rgba(255,255,255,90);border-color:rgba(255,255,255,40);}"
      "QPushButton:focus{border-color:#FFC107;}");
  return button;
}

}  // namespace

// --- HoldButton ---

HoldButton::HoldButton(QWidget* parent) : QPushButton(parent), _hold(new QTimer(this)) {
  _hold->setSingleShot(true);
  _hold->setInterval(1000);
  connect(_hold, &QTimer::timeout, this, [this] {
    _held = true;
    if (onLongPress) onLongPress();
  });
  // A click (mouse release before the hold, Space, a test's click()) is the tap.
  connect(this, &QPushButton::clicked, this, [this] {
    if (onTap) onTap();
  });
}

// The left button does not reach the base class, so the pressed look is set by hand and the base's
// own click on release does not add a second tap. Clearing _held here starts each press afresh,
// whatever the last one did.
void HoldButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QPushButton::mousePressEvent(event);
  _held = false;
  setDown(true);
  _hold->start();
  event->accept();
}

// Decides between tap and hold. Released after 400 ms, the timer is stopped before it fires and
// click() reports a tap; released after 1200 ms, the long press already ran at 1000 ms and nothing
// more happens. A release outside the button is not a tap either.
void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QPushButton::mouseReleaseEvent(event);
  setDown(false);
  // _held is copied, then the timer and the flag are cleared, all before click(), so that a tap
  // callback runs with the press fully finished.
  const bool wasHeld = _held;
  _hold->stop();
  _held = false;
  if (!wasHeld && rect().contains(event->position().toPoint())) click();
  event->accept();
}

// Enter and Return give a tap at once. Other keys go to the base class, where Space ends in the
// same clicked signal, so no key handled here leads to the long press.
void HoldButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

// Runs the long-press callback straight away, without the timer. Accepting the event keeps it from
// going on to the parent widget.
void HoldButton::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (onLongPress) onLongPress();
}

// --- VisionLineStatus ---

VisionLineStatus::VisionLineStatus(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent)
    : QWidget(parent), _state(std::move(state)) {
  setObjectName("visionLineStatus");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(4);
  _stateLine = plainLabel({}, this, colours::kGrey, 0, true, true);
  _stateLine->setObjectName("visionLineStateText");
  _motorLine = plainLabel({}, this, colours::kGrey, 0, false, true);
  _motorLine->setObjectName("visionLineMotorText");
  _arm = new HoldButton(this);
  _arm->setObjectName("visionLineArmButton");
  _arm->setCursor(Qt::PointingHandCursor);
  _arm->setMinimumHeight(40);
  // The state offers only a toggle, so both callbacks check armed() first and each works in one
  // direction: a hold can only arm, a tap can only disarm. The release that ends an arming hold
  // must not count as a tap, or it would disarm the motors again; HoldButton's _held flag prevents
  // that.
  _arm->onLongPress = [this] {
    if (!_state->lineController().armed()) _state->toggleLinhaPlumaArmed();
  };
  _arm->onTap = [this] {
    if (_state->lineController().armed()) _state->toggleLinhaPlumaArmed();
  };
  _error = plainLabel({}, this, colours::kRed, 0, false, true);
  _error->setObjectName("visionLineSendError");
  column->addWidget(_stateLine);
  column->addWidget(_motorLine);
  column->addWidget(_arm);
  column->addWidget(_error);
  // The result itself is ignored; its arrival only triggers a full reread of the state. A change
  // that comes without a line result appears at the next refresh().
  _lineResult = _state->lineResult().listen([this](const LinhaPlumaResult&) { refresh(); });
  refresh();
}

void VisionLineStatus::refresh() {
  const bool armed = _state->lineController().armed();
  const auto stateLine = lineStateLine(armed, _state->commandGate().heldHeightPower());
  _stateLine->setText(qs(stateLine.text));
  setLabelColour(_stateLine, toneColour(stateLine.tone));
  // The namespace is needed: inside this class, plain motorLine would find the member that returns
  // the label.
  const auto motors = corvane::motorLine(_state->controls());
  _motorLine->setText(qs(motors.text));
  setLabelColour(_motorLine, toneColour(motors.tone));
  // The "1 s" in the text is the 1000 ms interval set in HoldButton's constructor; change the two
  // together.
  _arm->setText(armed ? QStringLiteral("Desarmar motores") : QStringLiteral("Segure 1 s para ligar motores"));
  _arm->setIcon(materialIcon(armed ? "lock_open" : "lock", 18, Qt::white));
  // Taken from the text just set, so a screen reader announces the action that is possible now.
  _arm->setAccessibleName(_arm->text());
  _arm->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:10px;"
                                     "padding:8px 14px;font-weight:bold;}QPushButton:focus{border:2px solid #FFC107;}")
                          .arg(armed ? "#00838F" : "#5E35B1"));
  const auto& error = _state->motorSendError();
  // The text is written only when there is an error. Without one the label is hidden, and its old
  // text stays in it unseen.
  _error->setVisible(error.has_value());
  if (error) _error->setText(QStringLiteral("Falha ao enviar: ") + qs(*error));
}

// --- VisionCalibrationTile ---

VisionCalibrationTile::VisionCalibrationTile(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent)
    : QWidget(parent), _state(std::move(state)) {
  setObjectName("visionCalibrationTile");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  _header = new QPushButton(this);
  _header->setObjectName("visionCalibrationTileHeader");
  _header->setCursor(Qt::PointingHandCursor);
  // The button has no text of its own, since its titles are child labels, so its accessible name
  // has to be given here.
  _header->setAccessibleName("Calibrar câmera e controles");
  _header->setStyleSheet("QPushButton{background:transparent;border:none;text-align:left;}"
                         "QPushButton:focus{border:1px solid #FFC107;border-radius:6px;}");
  auto* headerRow = new QHBoxLayout(_header);
  headerRow->setContentsMargins(4, 8, 4, 8);
  headerRow->setSpacing(12);
  headerRow->addWidget(iconLabel("tune", 22, colours::kLightBlue, _header));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(plainLabel("Calibrar câmera e controles", _header, colours::kWhite, 0, true));
  titles->addWidget(plainLabel("Ajuste imagem, sensibilidade e potência útil", _header, colours::kFaintText, 11));
  headerRow->addLayout(titles, 1);
  auto* arrow = new QLabel(_header);
  arrow->setObjectName("visionCalibrationTileArrow");
  headerRow->addWidget(arrow);
  // A push button takes its size hint from its own text and icon, not from a layout inside it.
  // Without a minimum height this empty button could end up too low for its two title lines.
  _header->setMinimumHeight(56);
  column->addWidget(_header);
  // The new value must reach the state as well. If it still said expanded after the user closed
  // the tile, the next refresh() would open it again.
  connect(_header, &QPushButton::clicked, this, [this] {
    setExpanded(!_expanded);
    _state->setCalibrationTileExpanded(_expanded);
  });

  _body = new QWidget(this);
  auto* body = new QVBoxLayout(_body);
  body->setContentsMargins(8, 0, 8, 8);
  body->setSpacing(4);
  column->addWidget(_body);

  auto* camera = new CalibSection("Câmera", colours::kLightBlue, _body);
  camera->setObjectName("visionCalibSectionCamera");
  // The switches in this tile follow one pattern: the callback writes the user's choice to the
  // state, and refresh() sets the switch from the state's display settings.
  _showCamera = new SwitchRow("Mostrar Câmera", [this](bool v) { _state->setShowCameraPreview(v); }, camera);
  _showCamera->box()->setObjectName("visionSwitchShowCamera");
  _showSkeleton = new SwitchRow("Mostrar esqueletos", [this](bool v) { _state->setShowSkeletonOverlay(v); }, camera);
  _showSkeleton->box()->setObjectName("visionSwitchShowSkeleton");
  camera->content()->addWidget(_showCamera);
  camera->content()->addWidget(_showSkeleton);
  body->addWidget(camera);
  body->addWidget(divider(_body));

  auto* motor = new CalibSection("Controle do Motor DC", colours::kCyan, _body);
  motor->setObjectName("visionCalibSectionMotor");
  _motorHelp = plainLabel({}, motor, colours::kFaintText, 11, false, true);
  motor->content()->addWidget(_motorHelp);
  _invert = new SwitchRow("Inverter esquerda/direita", [this](bool v) { _state->setInvertHorizontal(v); }, motor);
  _invert->box()->setObjectName("visionSwitchInvertHorizontal");
  motor->content()->addWidget(_invert);

  // Holds the calibration message and its two buttons in one widget, so refresh() can show or hide
  // them together when the preview source changes.
  _calibrationBlock = new QWidget(motor);
  auto* block = new QVBoxLayout(_calibrationBlock);
  block->setContentsMargins(0, 4, 0, 4);
  block->setSpacing(6);
  _calibrationMessage = plainLabel({}, _calibrationBlock, colours::kOrange, 0, false, true);
  _calibrationMessage->setObjectName("visionCalibrationMessage");
  _together = outlinedButton("visionCalibrateTogether", "timer", "Gravar mãos juntas (5 s)", _calibrationBlock);
  _apart = outlinedButton("visionCalibrateApart", "timer", "Gravar mãos separadas (5 s)", _calibrationBlock);
  block->addWidget(_calibrationMessage);
  block->addWidget(_together);
  block->addWidget(_apart);
  motor->content()->addWidget(_calibrationBlock);
  // A click handler cannot wait, so spawn() starts the recording and returns. Progress comes back
  // through calibrationStatus(), whose listener calls refresh().
  connect(_together, &QPushButton::clicked, this,
          [this] { spawn(_state->calibrateLinhaDistance(LinhaCalibrationTarget::handsTogether)); });
  connect(_apart, &QPushButton::clicked, this,
          [this] { spawn(_state->calibrateLinhaDistance(LinhaCalibrationTarget::handsApart)); });

  // The index ties a slider to its object name and to its place in _sliders. refresh() repeats
  // this list, so a new order or a new slider has to be entered in both lists and in kNames.
  static constexpr std::array<LinhaSlider, 4> kSliders{LinhaSlider::motionSensitivity, LinhaSlider::powerRate,
                                                       LinhaSlider::lateralSensitivity, LinhaSlider::lateralPower};
  static constexpr std::array<const char*, 4> kNames{"visionSliderMotionSensitivity", "visionSliderPowerRate",
                                                     "visionSliderLateralSensitivity", "visionSliderLateralPower"};
  for (std::size_t i = 0; i < kSliders.size(); ++i) {
    // A copy for each pass, captured by value, because the callback runs long after the loop has
    // ended.
    const auto which = kSliders[i];
    const auto spec = linhaSliderSpec(which);
    _sliders[i] = new LinhaPlumaSlider(spec.minimum, spec.maximum, spec.divisions,
                                       [this, which](double v) { _state->setLinhaSlider(which, v); }, motor);
    _sliders[i]->slider()->setObjectName(kNames[i]);
    motor->content()->addWidget(_sliders[i]);
  }
  body->addWidget(motor);
  body->addWidget(divider(_body));

  auto* quality = new CalibSection("Qualidade e fluidez", colours::kAmber, _body);
  quality->setObjectName("visionCalibSectionQuality");
  auto* levels = new QHBoxLayout;
  levels->setSpacing(6);
  static constexpr std::array<const char*, 3> kLevels{"Econômica", "Equilibrada", "Alta"};
  // The position is the level that is sent: 0 for "Econômica", 1 for "Equilibrada", 2 for "Alta".
  // refresh() compares devicePerformance() with the same index, so reordering the names would
  // change what the buttons mean.
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    _levels[i] = new PresetButton(QString::fromUtf8(kLevels[i]), quality);
    _levels[i]->setObjectName(QStringLiteral("visionPerformanceLevel%1").arg(i));
    const auto level = static_cast<std::int64_t>(i);
    connect(_levels[i], &QPushButton::clicked, this, [this, level] { spawn(_state->changePerformanceLevel(level)); });
    levels->addWidget(_levels[i], 1);
  }
  quality->content()->addLayout(levels);
  quality->content()->addWidget(
      plainLabel("Qualidade maior pode reduzir a fluidez; a troca reinicia o detector.", quality, colours::kFaintText,
                 9, false, true));
  body->addWidget(quality);

  auto* resetRow = new QHBoxLayout;
  resetRow->addStretch(1);
  auto* reset = new QPushButton("Resetar padrões", _body);
  reset->setObjectName("visionResetDefaults");
  reset->setCursor(Qt::PointingHandCursor);
  reset->setStyleSheet("QPushButton{color:#FF9800;background:transparent;border:none;padding:6px 10px;"
                       "font-weight:bold;}QPushButton:focus{border:1px solid #FF9800;border-radius:6px;}");
  connect(reset, &QPushButton::clicked, this, [this] { _state->resetDisplayDefaults(); });
  resetRow->addWidget(reset);
  body->addLayout(resetRow);

  // From here on refresh() may run, so this stays below the creation of the widgets it writes to.
  // The initial setExpanded() also needs the body and the arrow in place.
  _status = _state->calibrationStatus().listen([this](const CalibrationStatus&) { refresh(); });
  setExpanded(_state->calibrationTileExpanded());
  refresh();
}

// Changes only the widget; the header's click handler is what stores the choice in the state.
void VisionCalibrationTile::setExpanded(bool expanded) {
  _expanded = expanded;
  _body->setVisible(expanded);
  // The arrow has no member and is found by its object name. It gets its picture only here, so
  // renaming it in the constructor alone would leave it blank.
  if (auto* arrow = findChild<QLabel*>("visionCalibrationTileArrow")) {
    arrow->setPixmap(materialIconPixmap(expanded ? "expand_less" : "expand_more", 22, Qt::white));
  }
}

void VisionCalibrationTile::refresh() {
  // Works in one direction: a state that says expanded opens the tile, but a state that says
  // collapsed does not close a tile that is open.
  if (_state->calibrationTileExpanded() && !_expanded) setExpanded(true);
  const auto& display = _state->display();
  const auto source = _state->source();
  _showCamera->setValue(display.showCameraPreview());
  _showSkeleton->setValue(display.showSkeletonOverlay());
  _invert->setValue(display.linhaPlumaInvertHorizontal());
  // The source decides the help text and whether the two-hands recording is offered; it is also
  // passed on for the sliders' help and value texts.
  const bool line = source == PreviewSource::linhaPluma;
  _motorHelp->setText(line ? QStringLiteral("Linha vertical: a posição inicial vira o neutro; afaste e mantenha para "
                                            "subir, aproxime para descer e volte ao neutro para sustentar. Linha "
                                            "horizontal: arraste para ajustar o lado; ao parar, a diferença fica "
                                            "mantida.")
                           : QStringLiteral("Esquerda: mova para cima ou para baixo para regular a altura. Direita: "
                                            "saia do centro para deslocar para o lado; volte ao centro para parar."));
  _calibrationBlock->setVisible(line);
  // One copy is used for the message and both buttons, so they describe the same moment.
  const auto status = _state->calibrationStatus().value();
  _calibrationMessage->setText(
      status.message.empty()
          ? QStringLiteral("Escolha uma posição, toque em gravar e use os 5 segundos para voltar ao enquadramento.")
          : qs(status.message));
  // Both buttons are disabled while either recording runs, so a second one cannot be started from
  // this tile.
  _together->setEnabled(!status.running);
  _apart->setEnabled(!status.running);
  // Same order as the list in the constructor, since _sliders is filled by index there and read by
  // index here.
  static constexpr std::array<LinhaSlider, 4> kSliders{LinhaSlider::motionSensitivity, LinhaSlider::powerRate,
                                                       LinhaSlider::lateralSensitivity, LinhaSlider::lateralPower};
  for (std::size_t i = 0; i < kSliders.size(); ++i) {
    // Read once, so that the number in the text and the position of the slider come from the same
    // value.
    const double value = _state->linhaSliderValue(kSliders[i]);
    _sliders[i]->setTexts(qs(linhaSliderSpec(kSliders[i]).title), qs(linhaSliderHelp(kSliders[i], source)),
                          qs(linhaSliderValueText(kSliders[i], value, source)));
    _sliders[i]->setValue(value);
  }
  // At most one button is marked. A stored level of 1 selects the middle one, and a level outside
  // 0 to 2 leaves all three unselected.
  for (std::size_t i = 0; i < _levels.size(); ++i) {
    _levels[i]->setSelected(display.devicePerformance() == static_cast<std::int64_t>(i));
  }
}

}  // namespace corvane::vision_views
