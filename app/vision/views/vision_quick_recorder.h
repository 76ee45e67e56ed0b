#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/vision/vision_quick_recorder.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace corvane {

class RecorderLiveBox;
class RecorderPulseWidget;
class RecorderQualityCard;
class RecorderOptionTile;

// What the recorder's screen is opened with.
struct QuickRecorderDeps {
  QuickRecorderServices services;
  QuickRecorderOptions options;
  // The settings panel of stopPlay, adjustVolume, executeCue or sendModuleCommand, made with
  // the action to edit and the callback that takes every change; a null answer: no panel for
  // it. Empty: the action panels (makeActionConfigPanel). (pause has a fixed box of the
  // recorder's own.)
  std::function<QWidget*(QWidget* parent, PoseActionType type, const PoseAction& action,
                         std::function<void(PoseAction)> onChanged)>
      makeConfigPanel;
};

// The quick recorder's page: a view of VisionQuickRecorderModel. It holds nothing beyond the
// open sections of the action chooser and the pulse of the countdown circle.
class VisionQuickRecorder final : public QWidget {
 public:
  // `done` runs once, when the page is left, with the pose stored or none; the page then
  // deletes itself.
  VisionQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                            std::function<void(std::optional<PoseGesture>)> done);
  ~VisionQuickRecorder() override;

  VisionQuickRecorderModel& model() { return *_model; }
  void render(const QuickRecorderState& state);
  // Stops the pulse at a fixed value (screenshots).
  void freezePulse(double value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildMessagePage(const QString& icon, QLabel*& text, QPushButton** button);
  QWidget* buildSetupPage();
  QWidget* buildActionChooser();
  QWidget* buildCountdownPage();
  QWidget* buildCapturingPage();
  QWidget* buildFailedPage();
  QWidget* buildDonePage();
  void renderStyles(const QuickRecorderState& state);
  void renderConfigPanel(const QuickRecorderState& state);
  void showNotice(const QString& text);

  QuickRecorderDeps _deps;
  std::unique_ptr<VisionQuickRecorderModel> _model;
  Subscription _changes;
  QVariantAnimation* _pulse = nullptr;
  double _pulseValue = 0;
  int _shownWarning = 0;
  std::optional<PoseActionType> _panelType;
  std::optional<std::uint32_t> _styledAccent;
  std::optional<PoseSource> _styledSource;

  QToolButton* _close = nullptr;
  QLabel* _headerIcon = nullptr;
  QLabel* _title = nullptr;
  QPushButton* _handChip = nullptr;
  QPushButton* _bodyChip = nullptr;
  QStackedWidget* _pages = nullptr;
  QWidget* _cameraFailedPage = nullptr;
  QLabel* _cameraFailedText = nullptr;
  QPushButton* _cameraClose = nullptr;
  QWidget* _preparingPage = nullptr;
  QLabel* _preparingText = nullptr;
  QWidget* _setupPage = nullptr;
  QWidget* _nameBox = nullptr;
  QLineEdit* _name = nullptr;
  QPushButton* _record = nullptr;
  RecorderLiveBox* _setupLive = nullptr;
  std::map<PoseActionType, RecorderOptionTile*> _tiles;
  RecorderOptionTile* _libraryTile = nullptr;
  QWidget* _panelHost = nullptr;
  QWidget* _panel = nullptr;
  QLabel* _chooserIcon = nullptr;
  QWidget* _countdownPage = nullptr;
  QLabel* _countdownHint = nullptr;
  RecorderPulseWidget* _circle = nullptr;
  RecorderLiveBox* _countdownLive = nullptr;
  QWidget* _capturingPage = nullptr;
  RecorderPulseWidget* _dot = nullptr;
  QProgressBar* _progress = nullptr;
  QLabel* _countLine = nullptr;
  RecorderLiveBox* _capturingLive = nullptr;
  QWidget* _failedPage = nullptr;
  QLabel* _failTitle = nullptr;
  QLabel* _failMessage = nullptr;
  RecorderQualityCard* _failCard = nullptr;
  RecorderLiveBox* _failedLive = nullptr;
  QPushButton* _adjust = nullptr;
  QPushButton* _retry = nullptr;
  QWidget* _donePage = nullptr;
  QLabel* _doneName = nullptr;
  RecorderQualityCard* _doneCard = nullptr;
  QPushButton* _finish = nullptr;
  QLabel* _notice = nullptr;
};

// Opens the quick recorder over the whole window of `parent` (shown at once, no nested
// loop); it owns the camera until it is left. `done` runs once with the pose that was stored
// in its slot or in the library, or with none when the page was closed without one.
VisionQuickRecorder* openQuickRecorder(QWidget* parent, QuickRecorderDeps deps,
                                             std::function<void(std::optional<PoseGesture>)> done);

}  // namespace corvane
