#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/vision/pose_detector_screen_model.h"
#include "app/vision/wrist_volume_screen_model.h"

class QWidget;

namespace corvane {

class CorvaneVisionExecutionScreen;
class VisionVolumeExecutionScreen;

// The pages of vision cues. Each opens over `parent` (filling it and following its size), or
// as a window of its own when `parent` is null, takes the keyboard focus and starts its work
// when shown. The caller keeps the returned page (in a QPointer) as its way to close it on
// GO: page->closePage(). `closed` runs once after the page closed, whether by closePage(),
// by Escape or by "Voltar"; the page's work has ended by then, and the page deletes itself
// on a later turn of the event loop, never from inside the call that closed it.

// The pose detector over the active poses of group `groupId`; a recognised pose's action goes
// to `actions` (GO, STOP, BACK, volume, cues, modules; sounds play on the pose audio player).
// Over the process-wide vision services on the main loop.
CorvaneVisionExecutionScreen* openPoseDetectorScreen(QWidget* parent, std::string groupId, std::string groupName,
                                                     std::shared_ptr<VisionLiveCallbacks> actions,
                                                     std::function<void()> closed);
CorvaneVisionExecutionScreen* openPoseDetectorScreen(QWidget* parent, std::unique_ptr<PoseDetectorScreenModel> model,
                                                     std::function<void()> closed);

// The wrist volume knob; `onVolume` gets every knob value a wrist sets (0..1) for the home
// screen's master volume. Over the process-wide vision services on the main loop.
VisionVolumeExecutionScreen* openWristVolumeScreen(QWidget* parent, WristVolumeScreenModel::Options options,
                                                   std::function<void(double)> onVolume,
                                                   std::function<void()> closed);
VisionVolumeExecutionScreen* openWristVolumeScreen(QWidget* parent, std::unique_ptr<WristVolumeScreenModel> model,
                                                   std::function<void()> closed);

}  // namespace corvane
