#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/vision/vision_setup_sheet_state.h"
#include "base/state_holder.h"

class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace corvane {

// What the vision setup sheet is opened with.
//
// The panels other screens build plug in here (joinedVisionSetupSheetDeps fills both); while a
// factory is empty the sheet shows a placeholder in its place:
// - quickSlotCard: the card of one quick slot (GO, STOP, BACK), made with the sheet's state;
//   a card records through state->runRecorder with the request's slot set. Placeholder
//   objectName: "visionQuickSlotCard_go" / "_stop" / "_back".
// - openRecorder: shows the pose recorder page over `host` (the sheet) for a request and
//   completes when that page has closed. Empty: "Adicionar gesto extra" and "Regravar" stop
//   and restart the preview without a page.
struct VisionSetupSheetDeps {
  VisionSetupSheetState::Deps state;
  std::function<QWidget*(QWidget* parent, VisionSlot slot, std::shared_ptr<VisionSetupSheetState> state)>
      quickSlotCard;
  std::function<Task<void>(QWidget* host, VisionRecorderRequest request)> openRecorder;
};

namespace vision_views {
class AspectBox;
class PresetButton;
class SourceButton;
class VisionCalibrationTile;
class VisionCameraPanel;
class VisionFullscreenPage;
class VisionLineStatus;
}  // namespace vision_views

// The vision setup sheet's content: header, quick-slot row, preview panel (sources, camera
// panel, line status, calibration tile, recognition settings) and the extra gestures.
class VisionSetupSheet : public QWidget {
 public:
  VisionSetupSheet(std::shared_ptr<VisionSetupSheetState> state, const VisionSetupSheetDeps& deps,
                   QWidget* parent = nullptr);
  ~VisionSetupSheet() override;
  void refresh();
  void openFullscreen();
  std::shared_ptr<VisionSetupSheetState> state() const { return _state; }
  vision_views::VisionFullscreenPage* fullscreenPage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildPreviewPanel(QWidget* parent);
  QWidget* buildRecognitionPanel(QWidget* parent);
  QWidget* buildExtrasPanel(QWidget* parent);
  void rebuildExtras();
  void showNotice(const VisionSheetNotice& notice);

  std::shared_ptr<VisionSetupSheetState> _state;
  QScrollArea* _scroll = nullptr;
  std::array<vision_views::SourceButton*, 3> _sources{};
  vision_views::AspectBox* _previewBox = nullptr;
  QWidget* _previewStack = nullptr;
  vision_views::VisionCameraPanel* _camera = nullptr;
  QWidget* _blackBox = nullptr;
  vision_views::VisionLineStatus* _lineStatus = nullptr;
  vision_views::VisionCalibrationTile* _tile = nullptr;
  QWidget* _recognition = nullptr;
  QWidget* _holdBar = nullptr;
  QLabel* _result = nullptr;
  std::array<vision_views::PresetButton*, 3> _areaPresets{};
  QLabel* _thresholdText = nullptr;
  QSlider* _threshold = nullptr;
  QLabel* _extrasCount = nullptr;
  QVBoxLayout* _extrasList = nullptr;
  std::vector<std::string> _extrasShown;
  bool _extrasBuilt = false;
  QLabel* _notice = nullptr;
  int _noticeSerial = 0;
  QPointer<vision_views::VisionFullscreenPage> _fullscreen;
  Subscription _changed;
  Subscription _notices;
  Subscription _hold;
  Subscription _recognized;
  Subscription _display;
};

// Opens the vision setup sheet over `parent`'s window as a bottom sheet and starts its
// preview. `closed` runs once the sheet has closed (a click outside it or Escape). Returns
// the sheet's host (the overlay over the window).
//
// The home screen's openVisionSetupSheet hook calls it with defaultVisionSetupSheetDeps
// (vision_setup_sheet_defaults.h): the process-wide services, the real quick-slot cards and
// the quick recorder.
QWidget* openVisionSetupSheet(QWidget* parent, VisionSetupSheetDeps deps, std::function<void()> closed);

}  // namespace corvane
