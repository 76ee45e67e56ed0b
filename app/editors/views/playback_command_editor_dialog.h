#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/editors/playback_command_editor_model.h"
#include "app/editors/views/cue_editor_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace corvane {

class TargetRowDelegate;

// The editor of one stop, pause or stop-and-play cell: kind, title, scope, targets and fades.
class PlaybackCommandEditorDialog final : public CueEditorDialog {
 public:
  // Opens the editor and returns at once; `done` runs once when it has closed, with the
  // edited cell (the id of `cue`) or none. The receiver finds the cell by that id again.
  static PlaybackCommandEditorDialog* show(QWidget* parent, std::vector<SimpleCue> playlist,
                                           std::map<std::string, std::string> titlesById, const SimpleCue& cue,
                                           Completion done);
  using QDialog::show;

  PlaybackCommandEditorModel& model() { return _model; }
  void render();
  void pressSave();
  void pressCancel();
  QLabel* notice() const { return _notice; }

 private:
  PlaybackCommandEditorDialog(QWidget* parent, PlaybackCommandEditorModel model, Completion done);
  void build();
  void showTargets(const std::vector<PlaybackCandidate>& rows);

  PlaybackCommandEditorModel _model;
  QLabel* _titleIcon = nullptr;
  QLabel* _heading = nullptr;
  QPushButton* _kinds[3] = {nullptr, nullptr, nullptr};
  QWidget* _stopPlayBox = nullptr;
  QCheckBox* _loopExit = nullptr;
  QWidget* _pauseBox = nullptr;
  QLineEdit* _title = nullptr;
  QLabel* _scopeHeading = nullptr;
  QLabel* _scopeDescription = nullptr;
  QWidget* _modeRow = nullptr;
  QPushButton* _modeAll = nullptr;
  QPushButton* _modeSpecific = nullptr;
  QListWidget* _targets = nullptr;
  TargetRowDelegate* _rows = nullptr;
  QWidget* _noCandidates = nullptr;
  QLabel* _selectedCount = nullptr;
  QWidget* _fadeOutBox = nullptr;
  QLabel* _fadeOutLabel = nullptr;
  QSlider* _fadeOut = nullptr;
  QWidget* _fadeInBox = nullptr;
  QLabel* _fadeInLabel = nullptr;
  QSlider* _fadeIn = nullptr;
  QLabel* _hint = nullptr;
  QLabel* _notice = nullptr;
  QPushButton* _cancel = nullptr;
  QPushButton* _save = nullptr;
};

}  // namespace corvane
