#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/editors/simple_editor_models.h"
#include "app/editors/views/cue_editor_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace corvane {

// The master fader's cell: title, target, level and fade time.
class VolumeCueEditorDialog final : public CueEditorDialog {
 public:
  // `audioCells`: the cells a volume cell may target, in list order. Returns at once; `done`
  // runs once with the edited cell (the id of `cue`) or none.
  static VolumeCueEditorDialog* show(QWidget* parent, std::vector<SimpleCue> audioCells, const SimpleCue& cue,
                                     Completion done);
  using QDialog::show;

  VolumeCueEditorModel& model() { return _model; }
  void render();
  void pressSave();
  void pressCancel();

 private:
  VolumeCueEditorDialog(QWidget* parent, VolumeCueEditorModel model, Completion done);

  VolumeCueEditorModel _model;
  QLineEdit* _title = nullptr;
  QComboBox* _target = nullptr;
  QLabel* _targetNote = nullptr;
  QLabel* _level = nullptr;
  QSlider* _volume = nullptr;
  QLabel* _fadeLabel = nullptr;
  QSlider* _fade = nullptr;
};

// A wait cell's title and duration.
class WaitCueEditorDialog final : public CueEditorDialog {
 public:
  using Formatter = std::function<std::string(std::int64_t ms)>;
  // `format` writes a duration (the home screen's formatter; formatWaitDuration
  // when none is given). Returns at once; `done` runs once with the edited cell or none.
  static WaitCueEditorDialog* show(QWidget* parent, const SimpleCue& cue, Formatter format, Completion done);
  using QDialog::show;

  WaitCueEditorModel& model() { return _model; }
  void render();
  void pressSave();
  void pressCancel();

 private:
  WaitCueEditorDialog(QWidget* parent, WaitCueEditorModel model, Formatter format, Completion done);

  WaitCueEditorModel _model;
  Formatter _format;
  QLineEdit* _title = nullptr;
  QLabel* _duration = nullptr;
  QSlider* _slider = nullptr;
};

}  // namespace corvane
