#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/vision/api/bundle_pose_library.h"

namespace corvane {

class PoseGestureManager;

// The pose library as playlist bundles see it, over `library` (which outlives the adapter)
// and the folder `audioFolder` names.
std::shared_ptr<BundlePoseLibrary> bundlePoseLibrary(PoseGestureManager& library,
                                                     std::function<std::string()> audioFolder);
// The process's pose library and its "vision_audio" folder.
std::shared_ptr<BundlePoseLibrary> processBundlePoseLibrary();

}  // namespace corvane
