/*
 * Wires a complete set of services for a setup sheet on one manual loop and one in-memory store,
 * and passes them on as the sheet's dependencies. Tests steer it through the public members and
 * read the results there.
 */
#pragma once

#include <memory>
#include <vector>

#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_display_settings.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "app/vision/vision_setup_sheet_state.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/vision/scripted_vision.h"

namespace corvane::testing {

// The services a setup sheet uses, over the scripted engines (or the delivered build's
// absent ones) and a controller whose control list a test sets.
struct VisionSheetRig {
  // The loop and store come first because members below are built from them, and so they are also
  // destroyed last.
  ManualLoop loop;
  MemoryPreferenceStore store;
  std::shared_ptr<FakeCameraPlugin> cameras = [] {
    auto p = std::make_shared<FakeCameraPlugin>();
    p->cameras = {{"back0", CameraLensDirection::back, 0, ""}, {"front0", CameraLensDirection::front, 0, ""}};
    return p;
  }();
  CameraService camera{[this] { return cameras; }};
  std::shared_ptr<ScriptedVisionEngines> engines = std::make_shared<ScriptedVisionEngines>();
  CapabilityGateService gate;
  std::unique_ptr<VisionService> vision;
  // The number source is fixed at 1, so what the library derives from it is the same in each run.
  PoseGestureManager library{&store, [] { return std::int64_t{1}; }};
  VisionQuickSlots quickSlots{&store};
  VisionDisplaySettings display{&store};
  std::vector<OstrandControlRecord> controls;
  Listeners<> controllerChanged;
  int controlListRequests = 0;

  explicit VisionSheetRig(bool absentEngines = false) {
    engines->loop = &loop;
    if (absentEngines) {
      vision = std::make_unique<VisionService>(camera, std::make_shared<AbsentVisionEngines>(), gate);
    } else {
      vision = std::make_unique<VisionService>(camera, engines, gate);
    }
  }

  // The functions placed here keep a pointer to the rig, so it must stay in place and outlive the
  // sheet.
  VisionSetupSheetState::Deps deps() {
    VisionSetupSheetState::Deps d{loop, quickSlots, library, *vision, display, &store, {}, nullptr, {}};
    // Returns a copy of the list as it is at the time of the call, so a test may change it after
    // the sheet has opened and announce that through controllerChanged.
    d.controller.controls = [this] { return controls; };
    d.controller.requestControlList = [this]() -> Task<void> {
      ++controlListRequests;
      co_return;
    };
    d.controller.listen = [this](std::function<void()> fn) { return controllerChanged.add(std::move(fn)); };
    return d;
  }
};

}  // namespace corvane::testing
