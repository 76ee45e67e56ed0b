#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/vision/vision_setup_sheet_state.h"
#include "base/state_holder.h"

class QLabel;
class QTimer;

namespace corvane::vision_views {

class CalibSection;
class LinhaPlumaSlider;
class PresetButton;
class SwitchRow;

// A button with a tap and a long press (held 1 s; the context-menu key or a right click is
// its keyboard and mouse form).
class HoldButton : public QPushButton {
 public:
  explicit HoldButton(QWidget* parent = nullptr);
  std::function<void()> onTap;
  std::function<void()> onLongPress;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QTimer* _hold;
  bool _held = false;
};

// Under the preview: the state line, the online motors, the arm button and the last send
// error.
class VisionLineStatus : public QWidget {
 public:
  VisionLineStatus(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent = nullptr);
  void refresh();
  HoldButton* armButton() const { return _arm; }
  QLabel* stateLine() const { return _stateLine; }
  QLabel* motorLine() const { return _motorLine; }

 private:
  std::shared_ptr<VisionSetupSheetState> _state;
  QLabel* _stateLine;
  QLabel* _motorLine;
  HoldButton* _arm;
  QLabel* _error;
  Subscription _lineResult;
};

// "Calibrar câmera e controles": camera switches, DC motor settings, the two-hands
// calibration (line source only), quality presets and the reset to defaults.
class VisionCalibrationTile : public QWidget {
 public:
  VisionCalibrationTile(std::shared_ptr<VisionSetupSheetState> state, QWidget* parent = nullptr);
  void refresh();
  void setExpanded(bool expanded);
  bool expanded() const { return _expanded; }

 private:
  std::shared_ptr<VisionSetupSheetState> _state;
  bool _expanded = false;
  QPushButton* _header;
  QWidget* _body;
  SwitchRow* _showCamera;
  SwitchRow* _showSkeleton;
  SwitchRow* _invert;
  QLabel* _motorHelp;
  QWidget* _calibrationBlock;
  QLabel* _calibrationMessage;
  QPushButton* _together;
  QPushButton* _apart;
  std::array<LinhaPlumaSlider*, 4> _sliders{};
  std::array<PresetButton*, 3> _levels{};
  Subscription _status;
};

}  // namespace corvane::vision_views
