#include "app/vision/views/vision_setup_sheet_defaults.h"

#include <QPainter>
#include <QPointer>
#include <utility>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/quick_slot_editing.h"
#include "app/vision/views/quick_slot_views.h"
#include "app/vision/views/vision_quick_recorder.h"
#include "app/vision/views/vision_sheet_widgets.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "base/async.h"
#include "base/completer.h"

namespace corvane {

namespace {

// A free coroutine owning its arguments: the flow that awaits it may outlive the card.
Task<void> recordSlot(std::shared_ptr<VisionSetupSheetState> state, VisionSlot slot) {
  VisionRecorderRequest request;
  request.slot = slot;
  request.isExtraGesture = false;
  Task<void> running = state->runRecorder(std::move(request));
  co_await std::move(running);
}

// What a card shows of a pose; an edit of the hold time or the hands changes none of it.
bool sameLook(const std::optional<PoseGesture>& a, const std::optional<PoseGesture>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->id == b->id && a->poseSource == b->poseSource && a->landmarkSnapshot == b->landmarkSnapshot;
}

class SheetQuickSlotCard final : public QuickSlotCard {
 public:
  SheetQuickSlotCard(QWidget* parent, VisionSlot slot, std::shared_ptr<VisionSetupSheetState> state)
      : QuickSlotCard(slot, parent), _state(std::move(state)), _flows(_state->quickSlots(), host(), _state->lifetime()) {
    setSnapshotPainter([](QPainter& p, const QRectF& box, const PoseGesture& pose, const QColor& colour) {
      vision_views::paintLandmarkSnapshot(p, box, pose.landmarkSnapshot, colour);
    });
    onRecord = [this](VisionSlot s) { spawn(_flows.record(s)); };
    onEdit = [this](VisionSlot s) { spawn(_flows.edit(s)); };
    onClear = [this](VisionSlot s) { spawn(_flows.clear(s)); };
    // The recorder stores its pose in the slot itself; the card follows the slots.
    _slotsChanged = _state->quickSlots().addListener([this] { redraw(); });
    redraw();
  }

  void redraw() {
    std::optional<PoseGesture> pose = _state->slotPose(slot());
    if (_drawn && sameLook(pose, _shown)) return;
    _drawn = true;
    _shown = pose;
    setPose(std::move(pose));
  }

 private:
  QuickSlotFlowHost host() {
    QuickSlotFlowHost h = quickSlotDialogsHost(QPointer<QWidget>(this));
    std::shared_ptr<VisionSetupSheetState> state = _state;
    const VisionSlot mine = slot();
    // The sheet's recorder flow stops the preview, holds it stopped while the page is open
    // and starts it again after; the card's own steps around it are left empty.
    h.runRecorder = [state](VisionSlot s) { return recordSlot(state, s); };
    QPointer<SheetQuickSlotCard> self(this);
    h.redraw = [self] {
      if (self) self->redraw();
    };
    h.refreshRecognizerPoses = [state] { state->refreshRecognizerPoses(); };
    h.reportError = [state, mine](const std::string& error) {
      state->reportFailure("Falha ao salvar o gesto " + quickSlotLook(mine).title + ": " + error);
    };
    return h;
  }

  std::shared_ptr<VisionSetupSheetState> _state;
  QuickSlotFlows _flows;
  Subscription _slotsChanged;
  std::optional<PoseGesture> _shown;
  bool _drawn = false;
};

Task<void> runRecorderPage(QuickRecorderServices services, QPointer<QWidget> host, VisionRecorderRequest request) {
  if (!host) co_return;
  QuickRecorderDeps deps{services, QuickRecorderOptions::fromSheetRequest(request), {}};
  Completer left;
  QPointer<VisionQuickRecorder> screen =
      openQuickRecorder(host, std::move(deps), [left](std::optional<PoseGesture>) mutable { left.complete(); });
  // Deleted without being left (its window went): the page is over all the same.
  QObject::connect(screen, &QObject::destroyed, [left]() mutable { left.complete(); });
  // The page is the sheet's: it goes when the sheet goes.
  QObject::connect(host, &QObject::destroyed, screen, [screen] {
    if (screen) screen->deleteLater();
  });
  Task<void> released = screen->model().released();
  Task<void> leaving = left.settled();
  co_await std::move(leaving);
  // `left` completes inside one of the model's own calls; it is closed on the next turn.
  auto turn = sleepFor(services.loop, 0);
  co_await turn;
  if (screen) screen->model().close();
  // The page's detection stops before the sheet takes the camera back: a stop arriving after
  // the sheet's start would end the sheet's preview.
  co_await std::move(released);
  // Back to the sheet, which takes the keys again (Escape closes it).
  if (host) host->setFocus();
}

}  // namespace

QWidget* makeSheetQuickSlotCard(QWidget* parent, VisionSlot slot, std::shared_ptr<VisionSetupSheetState> state) {
  if (!state) return nullptr;
  return new SheetQuickSlotCard(parent, slot, std::move(state));
}

std::function<Task<void>(QWidget*, VisionRecorderRequest)> quickRecorderOpener(QuickRecorderServices services) {
  return [services](QWidget* host, VisionRecorderRequest request) {
    return runRecorderPage(services, QPointer<QWidget>(host), std::move(request));
  };
}

VisionSetupSheetDeps joinedVisionSetupSheetDeps(VisionSetupSheetState::Deps state, VisionAudioStorage& audio,
                                                VisionRecorderPickers pickers) {
  QuickRecorderServices services{state.loop,
                                 state.vision,
                                 state.vision.camera(),
                                 state.library,
                                 state.quickSlots,
                                 audio,
                                 std::move(pickers.pickFromFiles),
                                 std::move(pickers.pickFromSoundHub),
                                 std::move(pickers.editAudioCue)};
  VisionSetupSheetDeps deps{std::move(state), makeSheetQuickSlotCard, {}};
  deps.openRecorder = quickRecorderOpener(std::move(services));
  return deps;
}

VisionSetupSheetDeps defaultVisionSetupSheetDeps(Loop& loop, VisionControllerLink controller,
                                                 VisionRecorderPickers pickers) {
  VisionSetupSheetState::Deps state{loop,
                                    VisionQuickSlots::instance(),
                                    PoseGestureManager::instance(),
                                    VisionService::instance(),
                                    VisionDisplaySettings::instance(),
                                    nullptr,
                                    std::move(controller),
                                    nullptr,
                                    {}};
  return joinedVisionSetupSheetDeps(std::move(state), VisionAudioStorage::instance(), std::move(pickers));
}

}  // namespace corvane
