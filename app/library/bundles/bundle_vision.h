#pragma once

#include <memory>

#include "app/vision/api/bundle_pose_library.h"

namespace corvane {

// What a playlist bundle needs of the pose library, handed in by whoever builds the bundle
// services. Without a library a bundle is written without its "vision/" part and one that
// holds it imports without it.
struct BundleVision {
  std::shared_ptr<BundlePoseLibrary> library;
};

}  // namespace corvane
