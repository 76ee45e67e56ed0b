#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "app/vision/quick_slot_editing.h"
#include "base/task.h"

class QLabel;
class QPainter;
class QPushButton;
class QRectF;

namespace corvane {

class StopActionConfigPanel;
class VisionQuickSlots;
namespace vision_kit {
class ChoiceChip;
class StepSlider;
}  // namespace vision_kit

// Draws a pose's landmark snapshot in a colour into a square (the setup sheet's mini
// painter). Without one the cards draw the landmarks as dots.
using SnapshotPainter = std::function<void(QPainter&, const QRectF&, const PoseGesture&, const QColor&)>;

// One quick slot's card: title, source text, preview and its buttons. The buttons only
// report: the sheet runs the flows (QuickSlotFlows) behind them.
class QuickSlotCard : public QFrame {
 public:
  QuickSlotCard(VisionSlot slot, QWidget* parent = nullptr);
  void setPose(std::optional<PoseGesture> pose);
  void setSnapshotPainter(SnapshotPainter painter);
  VisionSlot slot() const { return _slot; }

  std::function<void(VisionSlot)> onRecord;
  std::function<void(VisionSlot)> onEdit;
  std::function<void(VisionSlot)> onClear;

 private:
  class Preview;
  void restyle();

  VisionSlot _slot;
  std::optional<PoseGesture> _pose;
  QLabel* _source;
  Preview* _preview;
  QPushButton* _edit;
  QPushButton* _clear;
  QPushButton* _record;
};

// The row of the three cards, GO, STOP and VOLTAR, drawn from the slots.
class QuickSlotCardsRow : public QWidget {
 public:
  explicit QuickSlotCardsRow(QWidget* parent = nullptr);
  // Redraws every card from the slots (after a flow, or when the slots notify).
  void refresh(const VisionQuickSlots& quickSlots);
  QuickSlotCard* card(VisionSlot slot) const { return _cards[static_cast<std::size_t>(slot)]; }
  void setSnapshotPainter(const SnapshotPainter& painter);

  // Each card's buttons, by slot.
  std::function<void(VisionSlot)> onRecord;
  std::function<void(VisionSlot)> onEdit;
  std::function<void(VisionSlot)> onClear;

 private:
  std::array<QuickSlotCard*, 3> _cards{};
};

// "Editar GO": hold time, hands, for STOP the stop settings, "Regravar gesto". Works on its
// own copy of the pose. Open it with open(); `onAnswered` runs once, with nothing for
// "Cancelar", × or any other close.
class QuickSlotEditDialog : public QDialog {
 public:
  QuickSlotEditDialog(VisionSlot slot, PoseGesture pose, QWidget* parent = nullptr);
  ~QuickSlotEditDialog() override;
  const QuickSlotEditModel& model() const { return _model; }

  std::function<void(const QuickSlotEditAnswer&)> onAnswered;

 private:
  void answer(QuickSlotEditAnswer value);
  void refresh();

  QuickSlotEditModel _model;
  bool _answered = false;
  QLabel* _band;
  vision_kit::StepSlider* _hold;
  std::array<vision_kit::ChoiceChip*, 3> _hands{};
};

// The dialogs awaited by the cards' flows: each opens over `parent` and completes with the
// answer; a parent that is gone, or a dialog deleted before an answer, answers nothing.
Task<QuickSlotEditAnswer> askQuickSlotEdit(QPointer<QWidget> parent, VisionSlot slot, PoseGesture pose);
// "Limpar GO?": true only for "Limpar".
Task<bool> askClearQuickSlot(QPointer<QWidget> parent, VisionSlot slot);

// A flow host with the two dialogs filled in over `parent`; the sheet adds its preview,
// recorder, redraw and recogniser steps.
QuickSlotFlowHost quickSlotDialogsHost(QPointer<QWidget> parent);

}  // namespace corvane
