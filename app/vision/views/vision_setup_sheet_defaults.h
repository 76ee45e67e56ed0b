#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/vision/views/vision_setup_sheet.h"
#include "app/vision/vision_quick_recorder.h"

class QWidget;

namespace corvane {

class VisionAudioStorage;

// What a recording from the sheet reaches outside vision: the system file dialog, the
// built-in sound library and the audio cue editor (see QuickRecorderServices). An empty hook
// answers nothing.
struct VisionRecorderPickers {
  std::function<void(std::function<void(std::optional<RecorderAudioPick>)> done)> pickFromFiles;
  std::function<void(std::function<void(std::optional<RecorderAudioPick>)> done)> pickFromSoundHub;
  std::function<void(SimpleCue cue, std::string audioDirectory, std::function<void(std::string)> onError,
                     std::function<void(std::optional<SimpleCue>)> done)>
      editAudioCue;
};

// The card of one quick slot on the sheet: it shows the slot's pose (and follows the slots),
// and its buttons run the record, edit and clear flows against the sheet's state. A
// recording goes through the sheet's recorder flow, which holds the preview stopped while the
// recorder page is open.
QWidget* makeSheetQuickSlotCard(QWidget* parent, VisionSlot slot, std::shared_ptr<VisionSetupSheetState> state);

// Opens the quick recorder over the window of the sheet's host for a request, with
// `services` (whose quick slots and library must be the sheet's). The returned task
// completes once the page has closed and the detection it started has stopped, so the sheet
// can start its preview on a free camera. Closing the sheet closes the page.
std::function<Task<void>(QWidget* host, VisionRecorderRequest request)> quickRecorderOpener(
    QuickRecorderServices services);

// The sheet with its seams joined: the real quick-slot cards, and the quick recorder (with
// the action panels) over the same services as the sheet's state.
VisionSetupSheetDeps joinedVisionSetupSheetDeps(VisionSetupSheetState::Deps state, VisionAudioStorage& audio,
                                                VisionRecorderPickers pickers = {});

// The same over the process-wide vision services; a caller passes only its loop, the
// controller link and the audio hooks.
VisionSetupSheetDeps defaultVisionSetupSheetDeps(Loop& loop, VisionControllerLink controller = {},
                                                 VisionRecorderPickers pickers = {});

}  // namespace corvane
