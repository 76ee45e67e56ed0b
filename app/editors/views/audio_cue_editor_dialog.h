#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "app/editors/audio_cue_editor_controller.h"
#include "app/texts/app_localizations.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

namespace corvane {

class CueBehaviorSwitches;
class CueDelaySection;
class TrimRangeStrip;

// The audio cue editor: a view of AudioCueEditorController, opened without a nested event
// loop so that the preview's positions, the show's timers and GO keep running behind it.
class AudioCueEditorDialog final : public QDialog {
 public:
  using Completion = std::function<void(std::optional<SimpleCue>)>;

  // Opens the editor for `cue` above `parent` and returns at once. `done` runs exactly once,
  // after the dialog has gone and its clean-up (preview released, unused copies deleted) has
  // run: with the edited cue, whose id is the id of `cue`, or with none. The receiver finds
  // the cue again by that id before writing (replaceCueById), so a cue deleted meanwhile
  // stays deleted.
  static AudioCueEditorDialog* show(QWidget* parent, AudioCueEditorServices services, const SimpleCue& cue,
                                    FolderProvider folderProvider, EditorNotify notify, double showVolume,
                                    double speechVolume, Completion done);
  using QDialog::show;
  ~AudioCueEditorDialog() override;

  AudioCueEditorController& controller() { return *_controller; }
  // Draws every control from the controller's values.
  void render();

  // Buttons the tests press.
  void pressSave();
  void pressCancel();

 // A back action: Cancel, refused while busy.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  AudioCueEditorDialog(QWidget* parent, std::shared_ptr<AudioCueEditorController> controller, Loop& loop,
                       Completion done);
  void build();
  QWidget* buildPreviewAndTrim(QWidget* parent);
  QWidget* buildFades(QWidget* parent);
  QWidget* buildVolume(QWidget* parent);
  QWidget* buildBalance(QWidget* parent);
  QWidget* buildRepeat(QWidget* parent);
  QWidget* buildMirror(QWidget* parent);
  void finish(std::optional<SimpleCue> result);

  std::shared_ptr<AudioCueEditorController> _controller;
  Loop& _loop;
  Completion _done;
  bool _finished = false;
  Subscription _changes;
  std::unique_ptr<AppLocalizations> _texts;

  QToolButton* _close = nullptr;
  QLineEdit* _title = nullptr;
  QToolButton* _colour = nullptr;
  QMenu* _colourMenu = nullptr;
  QPushButton* _fileRow = nullptr;
  QLabel* _fileLabel = nullptr;
  QLabel* _previewTitle = nullptr;
  QToolButton* _play = nullptr;
  QToolButton* _stop = nullptr;
  QToolButton* _back10 = nullptr;
  QToolButton* _forward10 = nullptr;
  QSlider* _position = nullptr;
  QLabel* _time = nullptr;
  QLabel* _rangeText = nullptr;
  TrimRangeStrip* _strip = nullptr;
  QLineEdit* _start = nullptr;
  QLineEdit* _end = nullptr;
  QLabel* _duration = nullptr;
  QSlider* _fadeIn = nullptr;
  QSlider* _fadeOut = nullptr;
  QLabel* _fadeInValue = nullptr;
  QLabel* _fadeOutValue = nullptr;
  QLabel* _fadesWarning = nullptr;
  QToolButton* _volumeHelp = nullptr;
  QWidget* _volumeHelpBox = nullptr;
  QPushButton* _presets[3] = {nullptr, nullptr, nullptr};
  QLabel* _volumeIcon = nullptr;
  QSlider* _volume = nullptr;
  QLabel* _volumeValue = nullptr;
  QSlider* _balance = nullptr;
  QLabel* _balanceValue = nullptr;
  QLabel* _balanceL = nullptr;
  QLabel* _balanceR = nullptr;
  CueBehaviorSwitches* _behavior = nullptr;
  QWidget* _repeat = nullptr;
  QComboBox* _repeatChoice = nullptr;
  QWidget* _countBox = nullptr;
  QLineEdit* _loopCount = nullptr;
  QLabel* _loopCountError = nullptr;
  QCheckBox* _mirror = nullptr;
  QFrame* _mirrorPanel = nullptr;
  QLabel* _mirrorIcon = nullptr;
  QLabel* _mirrorText = nullptr;
  QProgressBar* _mirrorProgress = nullptr;
  QPushButton* _sync = nullptr;
  CueDelaySection* _delay = nullptr;
  QPushButton* _cancel = nullptr;
  QPushButton* _save = nullptr;
};

// The file choice over the system's file dialog, opened without a nested loop: when the cue
// already has a file, a small choice between its folder and another source comes first.
// For the lead's own source picker (with the built-in sound library) pass another one in
// AudioCueEditorServices::pickAudio.
std::function<void(AudioPickRequest, std::function<void(std::optional<PickedAudioFile>)>)> systemAudioPicker(
    QWidget* parent);

// m:ss of a time in milliseconds; "--:--" when none is known.
QString formatPlayerTime(std::optional<std::int64_t> ms);

}  // namespace corvane
