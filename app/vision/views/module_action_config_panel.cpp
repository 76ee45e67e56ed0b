// The pose action panel of a module command: the module, its control mode, motors and
// directions, the command chips and the repeats.
#include "app/vision/views/action_config_panels.h"

#include <cmath>
#include <exception>

#include <QAbstractListModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"
#include "app/storage/corvane_storage_service.h"
#include "app/vision/views/action_config_panel_kit.h"
#include "app/vision/views/vision_panel_kit.h"
#include "base/async.h"

namespace corvane {

using namespace vision_kit;
using namespace action_panel_kit;

// _model is built from the member _action because the parameter has already been moved from, so
// _action has to be declared before _model in the class. The constructor builds the sections once;
// refresh() decides which are visible and rebuildCommandChips() fills the command row.
ModuleActionConfigPanel::ModuleActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent)
    : QWidget(parent), _action(std::move(action)), _onChanged(std::move(onChanged)), _model(_action) {
  setObjectName(QStringLiteral("moduleActionPanel"));
  ConfigContainer* frame =
      framePanel(this, QStringLiteral("Configuracao Modulo"), QStringLiteral("developer_board"), kTeal);
  QVBoxLayout* body = frame->body();
  body->addWidget(textLabel(QStringLiteral("Tipo de modulo:"), frame, 13, true));
  auto* kinds = new QWidget(frame);
  auto* grid = new QGridLayout(kinds);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(6);
  int index = 0;
  for (const ModuleOption& option : moduleOptions()) {
    auto* chip = new ChoiceChip(qs(option.label), qs(option.icon), argb(option.colour), kinds);
    chip->setObjectName(QStringLiteral("moduleKind_") + qs(option.key));
    // Fills rows of three: index 4 goes to row 1, column 1.
    grid->addWidget(chip, index / 3, index % 3);
    ++index;
    _kindChips.push_back(chip);
    const std::string key = option.key;
    // The click handlers in this panel follow one pattern: change the model, then call
    // emitChange() to redraw and report. The key is captured as a copy, so the handler does not
    // depend on the loop variable.
    QObject::connect(chip, &QPushButton::clicked, this, [this, key] {
      _model.pickKind(key);
      emitChange();
    });
  }
  body->addWidget(kinds);
  _warning = textLabel(QStringLiteral("⚠ Selecione um tipo de modulo"), frame, 13, false, argb(kOrange));
  body->addWidget(_warning);

  QVBoxLayout* details = nullptr;
  // column() and row() return the container and hand back its layout through the pointer.
  // Everything put in _details disappears together while no module type is chosen.
  _details = column(frame, &details);
  body->addWidget(_details);
  details->addWidget(divider(_details));

  // Mode cards and the real-time box (reel only).
  QVBoxLayout* mode = nullptr;
  _modeSection = column(_details, &mode);
  details->addWidget(_modeSection);
  mode->addWidget(textLabel(QStringLiteral("Modo de controle:"), _modeSection, 13, true));
  QHBoxLayout* cards = nullptr;
  mode->addWidget(row(_modeSection, &cards));
  _singleShot = new SelectCard(QStringLiteral("touch_app"), QStringLiteral("Comando Único"),
                               QStringLiteral("Pose dispara um comando"), argb(kBlue), _modeSection);
  _singleShot->setObjectName(QStringLiteral("moduleModeSingleShot"));
  _realtime = new SelectCard(QStringLiteral("sensors"), QStringLiteral("Tempo Real"),
                             QStringLiteral("Mão controla potência"), argb(kOrange), _modeSection);
  _realtime->setObjectName(QStringLiteral("moduleModeRealtime"));
  cards->addWidget(_singleShot);
  cards->addWidget(_realtime);
  auto* box = new QFrame(_modeSection);
  box->setObjectName(QStringLiteral("realtimeBox"));
  // The selector names this one box because QLabel is itself a QFrame: a plain QFrame rule would
  // put the border round the labels inside too.
  box->setStyleSheet(QStringLiteral("QFrame#realtimeBox{background:%1;border:1px solid %2;border-radius:10px;}")
                         .arg(css(argb(kOrange), 0.08), css(argb(kOrange), 0.6)));
  _realtimeBox = box;
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 10);
  boxLayout->setSpacing(8);
  boxLayout->addWidget(textLabel(QStringLiteral("Controle em Tempo Real"), box, 13, true, argb(kOrange)));
  QLabel* explain = textLabel(
      QStringLiteral("Ao reconhecer a pose, a tela entrará no modo de controle contínuo. A altura da sua mão "
                     "controlará a potência do motor (0-100%). Mão no topo = máximo, mão embaixo = mínimo."),
      box, 12, false, dimText());
  explain->setWordWrap(true);
  boxLayout->addWidget(explain);
  QHBoxLayout* motors = nullptr;
  boxLayout->addWidget(row(box, &motors));
  motors->addWidget(textLabel(QStringLiteral("Motor:"), box, 13, true));
  // refresh() matches these chips to their keys by position, so its motors array has to list the
  // same keys in the same order.
  for (const char* key : {"A", "B", "both"}) {
    const std::string motor = key;
    const QString label = motor == "both" ? QStringLiteral("Ambos") : QStringLiteral("Motor ") + qs(motor);
    auto* chip = new ChoiceChip(label, QString(), argb(kOrange), box);
    chip->setObjectName(QStringLiteral("realtimeMotor_") + qs(motor));
    motors->addWidget(chip);
    _motorChips.push_back(chip);
    QObject::connect(chip, &QPushButton::clicked, this, [this, motor] {
      _model.pickMotor(motor);
      emitChange();
    });
  }
  motors->addStretch(1);
  QHBoxLayout* directions = nullptr;
  boxLayout->addWidget(row(box, &directions));
  directions->addWidget(textLabel(QStringLiteral("Direção:"), box, 13, true));
  _forward = new ChoiceChip(QStringLiteral("Frente"), QStringLiteral("arrow_upward"), argb(kOrange), box);
  _forward->setObjectName(QStringLiteral("realtimeForward"));
  _backward = new ChoiceChip(QStringLiteral("Trás"), QStringLiteral("arrow_downward"), argb(kOrange), box);
  _backward->setObjectName(QStringLiteral("realtimeBackward"));
  directions->addWidget(_forward);
  directions->addWidget(_backward);
  directions->addStretch(1);
  mode->addWidget(box);
  mode->addWidget(divider(_modeSection));
  QObject::connect(_singleShot, &QPushButton::clicked, this, [this] {
    _model.chooseSingleShot();
    emitChange();
  });
  QObject::connect(_realtime, &QPushButton::clicked, this, [this] {
    _model.chooseRealtime();
    emitChange();
  });
  QObject::connect(_forward, &QPushButton::clicked, this, [this] {
    _model.pickDirection(1);
    emitChange();
  });
  QObject::connect(_backward, &QPushButton::clicked, this, [this] {
    _model.pickDirection(-1);
    emitChange();
  });

  // Command chips, rebuilt when the kind changes.
  QVBoxLayout* commandColumn = nullptr;
  _commandRow = column(_details, &commandColumn);
  commandColumn->addWidget(textLabel(QStringLiteral("Comando:"), _commandRow, 13, true));
  // The chip layout is kept in a member so rebuildCommandChips() can insert into it later. The
  // stretch added here stays last and pushes the chips to the left.
  commandColumn->addWidget(row(_commandRow, &_commandChipsLayout));
  _commandChipsLayout->addStretch(1);
  details->addWidget(_commandRow);

  QHBoxLayout* repeatsLayout = nullptr;
  _repeatsRow = row(_details, &repeatsLayout);
  repeatsLayout->addWidget(textLabel(QStringLiteral("Repeticoes: "), _repeatsRow, 13, true));
  _repeats = new MiniCounter(1, 10, _repeatsRow);
  _repeats->setObjectName(QStringLiteral("moduleRepeats"));
  repeatsLayout->addWidget(_repeats);
  repeatsLayout->addStretch(1);
  details->addWidget(_repeatsRow);
  _repeats->onChanged = [this](int value) {
    _model.setRepeats(value);
    emitChange();
  };

  // Builds one labelled slider and writes its three widgets through the out pointers into the
  // panel's members. Each call appends to details, so the order of the calls below is the order on
  // screen.
  auto sliderRow = [&](QWidget** rowOut, QLabel** labelOut, StepSlider** sliderOut, double min, double max, int steps,
                       bool valueLabel, const QString& name) {
    QVBoxLayout* layout = nullptr;
    *rowOut = column(_details, &layout);
    layout->setSpacing(2);
    *labelOut = textLabel(QString(), *rowOut, 13, true);
    layout->addWidget(*labelOut);
    *sliderOut = new StepSlider(min, max, steps, argb(kTeal), valueLabel, *rowOut);
    (*sliderOut)->slider()->setObjectName(name);
    layout->addWidget(*sliderOut);
    details->addWidget(*rowOut);
  };
  // The range divided by the step count gives 1 for speed, 5995 for duration, 5 for position and 5
  // for angle.
  sliderRow(&_speedRow, &_speedLabel, &_speed, 0, 100, 100, false, QStringLiteral("moduleSpeed"));
  sliderRow(&_durationRow, &_durationLabel, &_duration, 500, 600000, 100, true, QStringLiteral("moduleDuration"));
  sliderRow(&_positionRow, &_positionLabel, &_position, 0, 100, 20, true, QStringLiteral("modulePosition"));
  sliderRow(&_angleRow, &_angleLabel, &_angle, 0, 180, 36, true, QStringLiteral("moduleAngle"));
  _speed->onChanged = [this](double v) {
    _model.setSpeed(std::round(v));
    emitChange();
  };
  _duration->onChanged = [this](double v) {
    _model.setDurationMs(v);
    emitChange();
  };
  _position->onChanged = [this](double v) {
    _model.setPosition(v);
    emitChange();
  };
  _angle->onChanged = [this](double v) {
    _model.setAngle(v);
    emitChange();
  };

  body->addWidget(textLabel(QStringLiteral("Modulo alvo (opcional):"), frame, 13, true));
  body->addWidget(
      textLabel(QStringLiteral("Deixe vazio para enviar para todos os modulos do tipo"), frame, 12, false, dimText()));
  _target = new QLineEdit(frame);
  _target->setObjectName(QStringLiteral("moduleTarget"));
  _target->setPlaceholderText(QStringLiteral("Ex: sino_1, carretel_main..."));
  _target->addAction(materialIcon(QStringLiteral("hub"), 18, dimText()), QLineEdit::LeadingPosition);
  // setText() does not emit textEdited, so filling in the saved target is not reported as a
  // change; a missing target shows as an empty field with the placeholder.
  _target->setText(qs(_model.moduleTarget().value_or("")));
  _target->setMinimumWidth(240);
  _target->setStyleSheet(QStringLiteral("QLineEdit{color:%1;background:%2;border:1px solid %3;border-radius:8px;"
                                        "padding:6px 8px;}QLineEdit:focus{border:1px solid %4;}")
                             .arg(css(textColour()), css(dimText(), 0.10), css(dimText(), 0.35), css(argb(kTeal))));
  body->addWidget(_target);
  QObject::connect(_target, &QLineEdit::textEdited, this, [this](const QString& text) {
    _model.setTarget(text.toStdString());
    // The field already shows what was typed: no redraw.
    _action = _model.applyTo(_action);
    if (_onChanged) _onChanged(_action);
  });

  // Draws the first state through refresh() and not emitChange(), so opening the panel does not
  // call _onChanged. It has to come after the widgets exist, since refresh() uses them.
  refresh();
}

void ModuleActionConfigPanel::rebuildCommandChips() {
  // A redraw with the same kind keeps its chips. The test for an empty list lets the first build
  // through even if the remembered kind already equals the model's.
  if (_commandChipsKind == _model.moduleType() && !_commandChips.empty()) return;
  for (ChoiceChip* chip : _commandChips) {
    // deleteLater() acts only when control is back in the event loop, so the old chips are hidden
    // first or they would show beside the new ones.
    chip->hide();
    chip->deleteLater();  // one of them may be the sender of the click being handled
  }
  _commandChips.clear();
  _commandChipsKind = _model.moduleType();
  const ModuleOption* kind = _model.option();
  if (!kind) return;
  int at = 0;
  for (const std::string& command : kind->commands) {
    auto* chip = new ChoiceChip(qs(moduleCommandLabel(command)), QString(), argb(kind->colour), _commandRow);
    chip->setObjectName(QStringLiteral("moduleCommand_") + qs(command));
    // Inserting from position 0 upwards puts the new chips before the constructor's stretch and
    // before old chips still waiting to be deleted.
    _commandChipsLayout->insertWidget(at++, chip);
    _commandChips.push_back(chip);
    QObject::connect(chip, &QPushButton::clicked, this, [this, command] {
      _model.pickCommand(command);
      emitChange();
    });
  }
}

// Redraws the whole panel from the model without calling _onChanged itself. It runs on each change
// made through emitChange(), so a choice that affects other rows, such as another kind, shows or
// hides them at once.
void ModuleActionConfigPanel::refresh() {
  const auto& options = moduleOptions();
  // Chip i stands for options[i], as moduleOptions() gave them to the constructor, so the list has
  // to keep its order and length while the panel lives.
  for (std::size_t i = 0; i < _kindChips.size(); ++i) _kindChips[i]->setChosen(_model.moduleType() == options[i].key);
  _warning->setVisible(_model.showsKindWarning());
  const ModuleOption* kind = _model.option();
  // Hiding this container hides the rows in it whatever their own setting; they are still updated
  // below, ready for when a kind is picked.
  _details->setVisible(kind != nullptr);
  _modeSection->setVisible(_model.showsModeCards());
  _singleShot->setChosen(!_model.isRealtime());
  _realtime->setChosen(_model.isRealtime());
  _realtimeBox->setVisible(_model.isRealtime());
  const char* motors[] = {"A", "B", "both"};
  for (std::size_t i = 0; i < _motorChips.size(); ++i) _motorChips[i]->setChosen(_model.realtimeMotor() == motors[i]);
  _forward->setChosen(_model.realtimeDirection() == 1);
  _backward->setChosen(_model.realtimeDirection() == -1);

  // Comes before the marks below, which pair chip i with kind->commands[i] and need the chips of
  // the current kind.
  rebuildCommandChips();
  _commandRow->setVisible(_model.showsCommandChips());
  if (kind) {
    for (std::size_t i = 0; i < _commandChips.size() && i < kind->commands.size(); ++i) {
      _commandChips[i]->setChosen(_model.command() == kind->commands[i]);
    }
  }
  // The sliders take the colour of the chosen kind; teal stands in while there is none and kind is
  // null.
  const QColor accent = argb(kind ? kind->colour : kTeal);
  _repeatsRow->setVisible(_model.showsRepeats());
  _repeats->setValue(_model.repeats());
  _speedRow->setVisible(_model.showsSpeed());
  // lround() gives the label a whole number: a loaded speed of 66.6 reads 67%, while the slider is
  // still given 66.6.
  _speedLabel->setText(QStringLiteral("Velocidade: %1%").arg(std::lround(_model.speed())));
  _speed->setValue(_model.speed());
  _speed->setColour(accent);
  const QString duration = qs(moduleDurationText(_model.durationMs()));
  _durationRow->setVisible(_model.showsDuration());
  _durationLabel->setText(QStringLiteral("Duracao: ") + duration);
  _duration->setValue(_model.durationMs());
  _duration->setValueText(duration);
  _duration->setColour(accent);
  _positionRow->setVisible(_model.showsPosition());
  _positionLabel->setText(QStringLiteral("Posicao: %1%").arg(_model.position()));
  _position->setValue(_model.position());
  _position->setValueText(QStringLiteral("%1%").arg(_model.position()));
  _position->setColour(accent);
  _angleRow->setVisible(_model.showsAngle());
  _angleLabel->setText(QStringLiteral("Ângulo: %1°").arg(_model.angle()));
  _angle->setValue(_model.angle());
  _angle->setValueText(QStringLiteral("%1°").arg(_model.angle()));
  _angle->setColour(accent);
}

// Common end of the control handlers, called after the model has been changed. The new values are
// applied onto the last action, which becomes the base for the next change, and the listener runs
// last, when the panel already shows the new state. An empty _onChanged is allowed.
void ModuleActionConfigPanel::emitChange() {
  refresh();
  _action = _model.applyTo(_action);
  if (_onChanged) _onChanged(_action);
}

// Picks the panel for an action type and makes it a child of parent. Types without a panel give
// null, so the caller has to check before adding the result to a layout.
QWidget* makeActionConfigPanel(QWidget* parent, PoseActionType type, const PoseAction& action,
                               std::function<void(PoseAction)> onChanged) {
  // This wrapper is itself never empty, so the test for a callback in ModuleActionConfigPanel
  // passes even without a listener, and an empty onChanged has to be caught here.
  PoseActionChanged changed = [onChanged = std::move(onChanged)](const PoseAction& next) {
    if (onChanged) onChanged(next);
  };
  switch (type) {
    case PoseActionType::stopPlay: return new StopActionConfigPanel(action, std::move(changed), parent);
    case PoseActionType::adjustVolume: return new VolumeActionConfigPanel(action, std::move(changed), parent);
    case PoseActionType::executeCue: return new ExecuteCueConfigPanel(action, std::move(changed), parent);
    case PoseActionType::sendModuleCommand: return new ModuleActionConfigPanel(action, std::move(changed), parent);
    default: return nullptr;
  }
}

}  // namespace corvane
