#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/models/simple_cue.h"
#include "app/vision/pose_action_panels.h"
#include "base/alive_token.h"
#include "base/task.h"

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QGridLayout;
class QHBoxLayout;

namespace corvane {

namespace vision_kit {
class ChoiceChip;
class SelectCard;
class StepSlider;
class MiniCounter;
}  // namespace vision_kit

// The panels that edit the settings of a pose's action. Each is created with the action to
// edit and `onChanged`; it reads the action once, emits nothing when it opens, and after
// every user change calls `onChanged` with the action it holds in which only its own fields
// are replaced. The parent stores what it receives and may hand its latest copy back with
// setAction (which never resets the panel's state). `onChanged` may delete the panel.
using PoseActionChanged = std::function<void(const PoseAction&)>;

// "Configuracao Stop": stopAll and stopFadeOut.
class StopActionConfigPanel : public QWidget {
 public:
  StopActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent = nullptr);
  void setAction(PoseAction action) { _action = std::move(action); }
  const StopActionModel& model() const { return _model; }

 private:
  void refresh();
  void emitChange();

  PoseAction _action;
  PoseActionChanged _onChanged;
  StopActionModel _model;
  vision_kit::ChoiceChip* _all;
  vision_kit::ChoiceChip* _audioOnly;
  QLabel* _fadeLabel;
  vision_kit::StepSlider* _fade;
  QLabel* _immediate;
};

// "Configuracao Volume": volumeDelta.
class VolumeActionConfigPanel : public QWidget {
 public:
  VolumeActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent = nullptr);
  void setAction(PoseAction action) { _action = std::move(action); }
  const VolumeActionModel& model() const { return _model; }

 private:
  void refresh();
  void emitChange();

  PoseAction _action;
  PoseActionChanged _onChanged;
  VolumeActionModel _model;
  vision_kit::SelectCard* _raise;
  vision_kit::SelectCard* _lower;
  QLabel* _figure;
  vision_kit::StepSlider* _slider;
  std::vector<vision_kit::ChoiceChip*> _chips;
};

// Loads the cues of the active playlist (default: the storage service's saved list).
using CueListLoader = std::function<Task<std::optional<std::vector<SimpleCue>>>()>;

// "Executar Cue": targetCueIndex and targetCueTitle, picked from the saved active playlist,
// which is loaded once when the panel opens. A panel closed before the load ends drops it.
class ExecuteCueConfigPanel : public QWidget {
 public:
  ExecuteCueConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent = nullptr,
                        CueListLoader loader = {});
  void setAction(PoseAction action) { _action = std::move(action); }
  const ExecuteCueModel& model() const { return _model; }

 private:
  static Task<void> load(QPointer<ExecuteCueConfigPanel> self, AliveToken alive, CueListLoader loader);
  void loaded(std::optional<std::vector<SimpleCue>> cues, bool failed);
  void refresh();
  void pick(int row);

  AliveFlag _alive;
  PoseAction _action;
  PoseActionChanged _onChanged;
  ExecuteCueModel _model;
  QProgressBar* _spinner;
  QWidget* _warning;
  QWidget* _banner;
  QLabel* _bannerText;
  QListView* _list;
  QLabel* _pickNote;
  class RowsModel;
  RowsModel* _rows;
};

// "Configuracao Modulo": the five module fields.
class ModuleActionConfigPanel : public QWidget {
 public:
  ModuleActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent = nullptr);
  void setAction(PoseAction action) { _action = std::move(action); }
  const ModuleActionModel& model() const { return _model; }

 private:
  void refresh();
  void rebuildCommandChips();
  void emitChange();

  PoseAction _action;
  PoseActionChanged _onChanged;
  ModuleActionModel _model;
  std::vector<vision_kit::ChoiceChip*> _kindChips;
  QLabel* _warning;
  QWidget* _details;
  QWidget* _modeSection;
  vision_kit::SelectCard* _singleShot;
  vision_kit::SelectCard* _realtime;
  QWidget* _realtimeBox;
  std::vector<vision_kit::ChoiceChip*> _motorChips;
  vision_kit::ChoiceChip* _forward;
  vision_kit::ChoiceChip* _backward;
  QWidget* _commandRow;
  QHBoxLayout* _commandChipsLayout;
  std::vector<vision_kit::ChoiceChip*> _commandChips;
  std::optional<std::string> _commandChipsKind;
  QWidget* _repeatsRow;
  vision_kit::MiniCounter* _repeats;
  QWidget* _speedRow;
  QLabel* _speedLabel;
  vision_kit::StepSlider* _speed;
  QWidget* _durationRow;
  QLabel* _durationLabel;
  vision_kit::StepSlider* _duration;
  QWidget* _positionRow;
  QLabel* _positionLabel;
  vision_kit::StepSlider* _position;
  QWidget* _angleRow;
  QLabel* _angleLabel;
  vision_kit::StepSlider* _angle;
  QLineEdit* _target;
};

// The settings panel of an action type (stopPlay, adjustVolume, executeCue,
// sendModuleCommand) over `action`, or null for a type without one. Every change reaches
// `onChanged` with the panel's copy of the action.
QWidget* makeActionConfigPanel(QWidget* parent, PoseActionType type, const PoseAction& action,
                               std::function<void(PoseAction)> onChanged);

}  // namespace corvane
