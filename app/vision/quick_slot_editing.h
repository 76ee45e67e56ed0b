#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/vision/pose_gesture.h"
#include "base/alive_token.h"
#include "base/task.h"

namespace corvane {

class VisionQuickSlots;

// How the setup sheet shows a quick slot.
struct QuickSlotLook {
  std::string title;  // "GO", "STOP", "VOLTAR"
  std::string icon;
  std::uint32_t colour;
  PoseActionType actionType;
};
QuickSlotLook quickSlotLook(VisionSlot slot);
// "Mão", "Corpo", "Corpo + Mão"
std::string poseSourceText(PoseSource source);

// The preset band a hold time falls in: "Rápido (200 ms)" in orange, ...
struct HoldTimeBand {
  std::string text;
  std::uint32_t colour;
};
HoldTimeBand holdTimeBand(std::int64_t milliseconds);

// The answer of the quick-slot edit dialog: nothing, a request to record again, or the pose
// to store.
enum class QuickSlotEditResult { rerecord };
using QuickSlotEditAnswer = std::variant<std::monostate, QuickSlotEditResult, PoseGesture>;

// The edit dialog's own copy of a slot's pose: nothing reaches the slot until the sheet
// stores a saved answer.
class QuickSlotEditModel {
 public:
  static constexpr std::int64_t kMinHoldMs = 100;
  static constexpr std::int64_t kMaxHoldMs = 1500;

  QuickSlotEditModel(VisionSlot slot, PoseGesture pose);

  void setHoldTimeMs(double milliseconds);
  void setDetectionMode(HandDetectionMode mode) { _detectionMode = mode; }
  // What the stop panel emitted.
  void setAction(PoseAction action) { _action = std::move(action); }
  PoseGesture saved() const;

  VisionSlot slot() const { return _slot; }
  const PoseGesture& pose() const { return _pose; }
  std::int64_t holdTimeMs() const { return _holdTimeMs; }
  HandDetectionMode detectionMode() const { return _detectionMode; }
  const PoseAction& action() const { return _action; }
  // "Editar GO"
  std::string title() const;
  HoldTimeBand band() const { return holdTimeBand(_holdTimeMs); }
  // The slider's place for the stored time, held inside the slider's range.
  std::int64_t sliderHoldMs() const;
  bool showsDetectionRow() const { return _pose.poseSource != PoseSource::body; }
  bool showsStopPanel() const { return _slot == VisionSlot::stop; }

 private:
  VisionSlot _slot;
  PoseGesture _pose;
  std::int64_t _holdTimeMs;
  HandDetectionMode _detectionMode;
  PoseAction _action;
};

// The texts of the clear confirmation.
struct ClearSlotTexts {
  std::string title;  // "Limpar GO?"
  std::string text;
};
ClearSlotTexts clearSlotTexts(VisionSlot slot);

// What the record, edit and clear flows of the quick-slot cards need from the sheet that
// shows them. Every member is called on the loop thread, and never after the sheet's alive
// token died.
struct QuickSlotFlowHost {
  // The clear confirmation; true for "Limpar".
  std::function<Task<bool>(VisionSlot)> confirmClear;
  // The edit dialog on the slot's pose.
  std::function<Task<QuickSlotEditAnswer>(VisionSlot, PoseGesture)> editPose;
  // The sheet's live preview.
  std::function<Task<void>()> stopLivePreview;
  std::function<Task<void>()> startLivePreview;
  // Opens the quick recorder for the slot as a page; completes when the page closed.
  std::function<Task<void>(VisionSlot)> runRecorder;
  // The recorder mark, which keeps the preview from starting while the recorder is open.
  std::function<void(bool)> setRecorderOpen;
  std::function<void()> redraw;
  // The sheet hands its recogniser the current poses.
  std::function<void()> refreshRecognizerPoses;
  // A slot could not be written; the slot has changed in memory.
  std::function<void(const std::string&)> reportError;
};

// The flows behind the three cards' buttons. Each runs as its own task; the sheet may close
// while one waits, and then the flow ends at its next step without touching the sheet.
class QuickSlotFlows {
 public:
  QuickSlotFlows(VisionQuickSlots& quickSlots, QuickSlotFlowHost host, AliveToken alive);

  Task<void> clear(VisionSlot slot) const;
  Task<void> edit(VisionSlot slot) const;
  Task<void> record(VisionSlot slot) const;

 private:
  struct Context {
    VisionQuickSlots* quickSlots;
    QuickSlotFlowHost host;
    AliveToken alive;
  };
  static Task<void> clearFlow(std::shared_ptr<const Context> context, VisionSlot slot);
  static Task<void> editFlow(std::shared_ptr<const Context> context, VisionSlot slot);
  static Task<void> recordFlow(std::shared_ptr<const Context> context, VisionSlot slot);
  static void afterChange(const Context& context);

  std::shared_ptr<const Context> _context;
};

}  // namespace corvane
