#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/vision/vision_setup_sheet_state.h"
#include "base/state_holder.h"

class QToolButton;

namespace corvane::vision_views {

class VisionCalibrationTile;
class VisionLineStatus;

// The preview's layers: the camera layer (empty: no picture is drawn), then, while the
// skeleton overlay is on, the source's hint (or the detected landmarks) or the line overlay.
class VisionPreviewLayers : public QWidget {
 public:
  VisionPreviewLayers(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<VisionSetupSheetState> _state;
  Subscription _hand;
  Subscription _body;
  Subscription _line;
};

// The camera panel: a black box holding the preview layers and, outside full screen, the row
// of buttons at its upper right (camera, record, skeleton, camera picture, full screen).
class VisionCameraPanel : public QWidget {
 public:
  VisionCameraPanel(std::shared_ptr<VisionSetupSheetState> state, bool fullscreen,
                    std::function<void()> openFullscreen, QWidget* parent = nullptr);
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  std::shared_ptr<VisionSetupSheetState> _state;
  bool _fullscreen;
  VisionPreviewLayers* _layers;
  QWidget* _buttons = nullptr;
  QToolButton* _camera = nullptr;
  QToolButton* _record = nullptr;
  QToolButton* _skeleton = nullptr;
  QToolButton* _picture = nullptr;
  QToolButton* _full = nullptr;
};

// Holds a child at a fixed aspect ratio (width over height), centred, no taller than a cap.
class AspectBox : public QWidget {
 public:
  explicit AspectBox(QWidget* child, QWidget* parent = nullptr);
  void setAspect(double ratio);
  void setMaxHeight(int height);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _child;
  double _ratio = 4.0 / 3.0;
  int _maxHeight = 400;
};

// The full-screen view of the camera panel, over the whole window: its own buttons at the
// top, the line status or the calibration tile at the bottom. Closes with "Voltar" or Escape.
class VisionFullscreenPage : public QWidget {
 public:
  VisionFullscreenPage(std::shared_ptr<VisionSetupSheetState> state, QWidget* window);
  ~VisionFullscreenPage() override;
  std::function<void()> closed;
  void refresh();
  bool calibrating() const { return _calibrating; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closePage();
  void layoutPage();
  std::shared_ptr<VisionSetupSheetState> _state;
  bool _calibrating = false;
  bool _closing = false;
  VisionCameraPanel* _panel;
  AspectBox* _panelBox;
  QWidget* _topButtons;
  QToolButton* _tune;
  QToolButton* _camera;
  QToolButton* _record;
  QToolButton* _skeleton;
  QToolButton* _back;
  VisionLineStatus* _status;
  QWidget* _tileBox;
  VisionCalibrationTile* _tile;
  Subscription _changed;
  Subscription _display;
};

// The buttons' looks, shared by the panel and the page.
void applyRecordButton(QToolButton* button, const VisionSetupSheetState& state);
void applySkeletonButton(QToolButton* button, const VisionSetupSheetState& state);
void applyCameraButton(QToolButton* button, const VisionSetupSheetState& state);

}  // namespace corvane::vision_views
