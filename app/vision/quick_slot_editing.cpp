/*
 * Supplies the texts, colours and action types the setup sheet shows for a quick slot, keeps the
 * edit dialog's working copy of a pose, and runs the clear, edit and record flows as coroutines.
 * The public flow methods pass a shared context to static coroutines, so a waiting flow does not
 * depend on the QuickSlotFlows object that started it. After an await, a flow tests the alive
 * token before it touches the sheet or the slots again.
 */
#include "app/vision/quick_slot_editing.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/vision/vision_quick_slots.h"

namespace corvane {

QuickSlotLook quickSlotLook(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return {"GO", "play_arrow", 0xFF4CAF50, PoseActionType::go};
    case VisionSlot::stop: return {"STOP", "stop", 0xFFF44336, PoseActionType::stop};
    case VisionSlot::back: return {"VOLTAR", "skip_previous", 0xFF2196F3, PoseActionType::back};
  }
  // Reached only by a value outside the enum, because each named slot returns inside the switch.
  return {"GO", "play_arrow", 0xFF4CAF50, PoseActionType::go};
}

std::string poseSourceText(PoseSource source) {
  switch (source) {
    case PoseSource::hand: return "Mão";
    case PoseSource::body: return "Corpo";
    case PoseSource::both: return "Corpo + Mão";
  }
  return "Mão";
}

HoldTimeBand holdTimeBand(std::int64_t milliseconds) {
  // The shared tail carries the closing bracket, so 200 ends up as "Rápido (200 ms)".
  const std::string value = std::to_string(milliseconds) + " ms)";
  // The middle band includes both of its ends: 249 is Rápido, 250 and 800 are Equilibrado, 801 is
  // Preciso.
  if (milliseconds < 250) return {"Rápido (" + value, 0xFFFF9800};
  if (milliseconds <= 800) return {"Equilibrado (" + value, 0xFF9E9E9E};
  return {"Preciso (" + value, 0xFF26A69A};
}

ClearSlotTexts clearSlotTexts(VisionSlot slot) {
  return {"Limpar " + quickSlotLook(slot).title + "?", "Essa ação remove o gesto gravado deste comando."};
}

// ---- the edit dialog's copy ----

QuickSlotEditModel::QuickSlotEditModel(VisionSlot slot, PoseGesture pose)
    : _slot(slot),
      _pose(std::move(pose)),
      _holdTimeMs(_pose.holdTimeMs),
      _detectionMode(_pose.detectionMode),
      _action(_pose.action) {
  // The slot decides the action type, whatever the stored pose carried. saved() sets it again
  // because setAction can replace the whole action in between.
  _action.type = quickSlotLook(slot).actionType;
}

void QuickSlotEditModel::setHoldTimeMs(double milliseconds) {
  _holdTimeMs = static_cast<std::int64_t>(std::llround(milliseconds));
}

// Clamps for display only: a stored 2000 puts the slider at 1500, while holdTimeMs() and saved()
// keep 2000 until setHoldTimeMs is called.
std::int64_t QuickSlotEditModel::sliderHoldMs() const { return std::clamp(_holdTimeMs, kMinHoldMs, kMaxHoldMs); }

std::string QuickSlotEditModel::title() const { return "Editar " + quickSlotLook(_slot).title; }

// Starts from the original pose so that fields the dialog does not edit, such as the id, survive.
// acceptAnyHand is derived from the detection mode, so the two cannot disagree in the result.
PoseGesture QuickSlotEditModel::saved() const {
  PoseGesture next = _pose;
  next.holdTimeMs = _holdTimeMs;
  next.detectionMode = _detectionMode;
  next.acceptAnyHand = _detectionMode == HandDetectionMode::both;
  next.action = _action;
  next.action.type = quickSlotLook(_slot).actionType;
  return next;
}

// ---- the cards' flows ----

QuickSlotFlows::QuickSlotFlows(VisionQuickSlots& quickSlots, QuickSlotFlowHost host, AliveToken alive)
    : _context(std::make_shared<const Context>(Context{&quickSlots, std::move(host), std::move(alive)})) {}

Task<void> QuickSlotFlows::clear(VisionSlot slot) const { return clearFlow(_context, slot); }
Task<void> QuickSlotFlows::edit(VisionSlot slot) const { return editFlow(_context, slot); }
Task<void> QuickSlotFlows::record(VisionSlot slot) const { return recordFlow(_context, slot); }

void QuickSlotFlows::afterChange(const Context& context) {
  if (context.host.redraw) context.host.redraw();
  if (context.host.refreshRecognizerPoses) context.host.refreshRecognizerPoses();
}

// The context is taken by value: the coroutine frame then owns a share of it for as long as the
// flow waits.
Task<void> QuickSlotFlows::clearFlow(std::shared_ptr<const Context> context, VisionSlot slot) {
  if (!context->alive || !context->host.confirmClear) co_return;
  Task<bool> asking = context->host.confirmClear(slot);
  const bool confirmed = co_await std::move(asking);
  if (!context->alive || !confirmed) co_return;
  try {
    context->quickSlots->clearSlot(slot);
  } catch (const std::exception& error) {
    // A failed write still goes on to afterChange, because the sheet and recogniser must follow
    // the slot's state in memory.
    if (context->host.reportError) context->host.reportError(error.what());
  }
  afterChange(*context);
}

Task<void> QuickSlotFlows::editFlow(std::shared_ptr<const Context> context, VisionSlot slot) {
  if (!context->alive || !context->host.editPose) co_return;
  // A copy, since the slot can change while the dialog is open.
  const std::optional<PoseGesture> current = context->quickSlots->pose(slot);
  if (!current) co_return;
  const std::string poseId = current->id;
  Task<QuickSlotEditAnswer> editing = context->host.editPose(slot, *current);
  QuickSlotEditAnswer answer = co_await std::move(editing);
  if (!context->alive) co_return;
  if (std::holds_alternative<QuickSlotEditResult>(answer)) {
    Task<void> recording = recordFlow(context, slot);
    co_await std::move(recording);
    co_return;
  }
  const auto* edited = std::get_if<PoseGesture>(&answer);
  if (!edited) co_return;
  // The slot may have been cleared or recorded again while the dialog was open: an edit of
  // the old pose must not bring it back.
  const auto& now = context->quickSlots->pose(slot);
  if (!now || now->id != poseId) co_return;
  try {
    context->quickSlots->assignSlot(slot, *edited);
  } catch (const std::exception& error) {
    if (context->host.reportError) context->host.reportError(error.what());
  }
  afterChange(*context);
}

Task<void> QuickSlotFlows::recordFlow(std::shared_ptr<const Context> context, VisionSlot slot) {
  if (!context->alive) co_return;
  const QuickSlotFlowHost& host = context->host;
  if (host.setRecorderOpen) host.setRecorderOpen(true);
  if (host.stopLivePreview) {
    Task<void> stopping = host.stopLivePreview();
    co_await std::move(stopping);
  }
  if (!context->alive) co_return;
  if (host.runRecorder) {
    Task<void> recording = host.runRecorder(slot);
    co_await std::move(recording);
  }
  if (!context->alive) co_return;
  // The mark must be lowered before startLivePreview, as it holds the preview back while it is
  // set.
  if (host.setRecorderOpen) host.setRecorderOpen(false);
  afterChange(*context);
  if (host.startLivePreview) {
    Task<void> starting = host.startLivePreview();
    co_await std::move(starting);
  }
}

}  // namespace corvane
