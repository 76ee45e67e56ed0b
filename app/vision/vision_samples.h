#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/vision/pose_features.h"
#include "app/vision/pose_types.h"
#include "base/state_holder.h"
#include "platform/api/camera.h"

namespace corvane {

struct Landmark {
  double x = 0;  // normalised 0..1
  double y = 0;
  double z = 0;
};

// A hand-landmark sample: the 21 landmarks in the snapshot order (wrist first), the side,
// and the feature vector the engine computed from them.
struct CorvaneHandPose {
  std::vector<Landmark> landmarks;
  Handedness handedness = Handedness::unknown;
  std::optional<HandPoseFeatures> features;
  std::int64_t timestampMs = 0;

  // The share of the image the hand's bounding box covers (0 without landmarks).
  double area() const;
};

// A body-pose sample.
struct CorvanePose {
  std::vector<Landmark> landmarks;
  std::optional<BodyPoseFeatures> features;
  std::int64_t timestampMs = 0;
};

// A camera image with the camera it came from.
struct CameraFrame {
  CameraImage image;
  CameraDescription camera;
};

// A broadcast stream with synchronous delivery on the loop. Adding after close drops the
// value; listeners stay subscribed until they cancel.
template <typename T>
class BroadcastStream {
 public:
  Subscription listen(std::function<void(const T&)> fn) { return _listeners.add(std::move(fn)); }
  void add(const T& value) {
    if (!_closed) _listeners.notify(value);
  }
  void close() {
    _closed = true;
    _listeners.clear();
  }
  bool isClosed() const { return _closed; }
  std::size_t listenerCount() const { return _listeners.size(); }

 private:
  Listeners<T> _listeners;
  bool _closed = false;
};

}  // namespace corvane
