#pragma once

#include <functional>
#include <string>

namespace corvane {

class PoseGestureManager;

// What a playlist bundle needs of the pose library: the library itself and the folder its
// sounds are kept in (made when missing). Without a library a bundle is written without its
// "vision/" part and one that holds it imports without it.
struct BundleVision {
  PoseGestureManager* library = nullptr;
  std::function<std::string()> audioFolder;

  // The process's pose library and its "vision_audio" folder.
  static BundleVision processWide();
};

}  // namespace corvane
