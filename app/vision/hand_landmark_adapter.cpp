/*
 * Sends the hand engine's camera and recording requests over a method channel and keeps the engine
 * state that listeners follow. A native stop goes out only while isActive() holds, and its failure
 * is logged, whereas failures of the other channel calls reach the caller. The answer listing the
 * cameras is checked entry by entry before it is used.
 */
#include "app/vision/hand_landmark_adapter.h"

#include "app/foundation/debug_print.h"
#include "base/async.h"

namespace corvane {

namespace {

std::string entryFault(std::size_t index, const char* what) {
  return "getCameraOptions: entry " + std::to_string(index) + " " + what;
}

// The native stop is not waited for when the adapter goes away: only the channel is kept.
Task<void> stopNative(std::shared_ptr<MethodChannel> channel) {
  // The failure ends here because stopDetection still has to reset its state afterwards, and
  // dispose does not wait for the result.
  try {
    Task<nlohmann::json> stopping = channel->invokeMethod("stopDetection", nullptr);
    co_await std::move(stopping);
  } catch (const std::exception& e) {
    debugPrint(std::string("⚠️ [MediaPipeHand] Erro ao parar nativo: ") + e.what());
  }
}

}  // namespace

std::vector<CameraOption> cameraOptionsFromChannel(const nlohmann::json& answer) {
  std::vector<CameraOption> options;
  if (answer.is_null()) return options;
  if (!answer.is_array()) throw ChannelAnswerInvalid("getCameraOptions: the answer is not a list");
  options.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const auto& entry = answer[i];
    if (!entry.is_object()) throw ChannelAnswerInvalid(entryFault(i, "is not a map"));
    const auto id = entry.find("id");
    // Nothing is converted: an id sent as the number 0 is refused, not read as "0".
    if (id == entry.end() || !id->is_string()) throw ChannelAnswerInvalid(entryFault(i, "has no text \"id\""));
    const auto label = entry.find("label");
    if (label == entry.end() || !label->is_string()) {
      throw ChannelAnswerInvalid(entryFault(i, "has no text \"label\""));
    }
    options.push_back({id->get<std::string>(), label->get<std::string>()});
  }
  return options;
}

MediaPipeHandAdapter::MediaPipeHandAdapter(std::shared_ptr<MethodChannel> channel)
    : _channel(channel ? std::move(channel) : std::make_shared<UnansweredMethodChannel>(kHandLandmarksChannel)) {}

// Listeners are told even when the new state equals the old one.
void MediaPipeHandAdapter::setEngineState(VisionEngineState state) {
  _state = state;
  _listeners.notify();
}

// Hand detection is not available in this build.
Task<bool> MediaPipeHandAdapter::startDetection(bool) { co_return false; }

Task<void> MediaPipeHandAdapter::stopDetection() {
  // With no active engine nothing is sent, yet the state is still reset and listeners are told.
  if (isActive()) {
    Task<void> stopping = stopNative(_channel);
    co_await std::move(stopping);
  }
  _state = VisionEngineState::uninitialized;
  debugPrint("🤚 [MediaPipeHand] Detecção parada (state → uninitialized)");
  _listeners.notify();
}

void MediaPipeHandAdapter::dispose() {
  // Has to come before the state changes, since isActive() would no longer hold. This is not a
  // coroutine, so the stop is spawned and not awaited.
  if (isActive()) spawn(stopNative(_channel));
  _state = VisionEngineState::uninitialized;
  debugPrint("🤚 [MediaPipeHand] Detecção parada (state → uninitialized)");
  _listeners.notify();
  _handPoses.close();
  // Set after the notification: listeners called above see uninitialized, and only later reads of
  // state() give disposed.
  _state = VisionEngineState::disposed;
}

Task<std::vector<CameraOption>> MediaPipeHandAdapter::getCameraOptions() {
  Task<nlohmann::json> asking = _channel->invokeMethod("getCameraOptions", nullptr);
  const nlohmann::json answer = co_await std::move(asking);
  co_return cameraOptionsFromChannel(answer);
}

Task<void> MediaPipeHandAdapter::selectCamera(std::string id) {
  // The nested braces make a JSON object with the single key "id", because nlohmann/json reads a
  // list of pairs that start with a string as an object.
  Task<nlohmann::json> selecting = _channel->invokeMethod("selectCamera", nlohmann::json{{"id", id}});
  co_await std::move(selecting);
}

// The answer is dropped, but a failed call throws to the caller.
Task<void> MediaPipeHandAdapter::startRecording() {
  Task<nlohmann::json> starting = _channel->invokeMethod("startRecording", nullptr);
  co_await std::move(starting);
}

Task<void> MediaPipeHandAdapter::stopRecording() {
  Task<nlohmann::json> stopping = _channel->invokeMethod("stopRecording", nullptr);
  co_await std::move(stopping);
}

Task<void> ChannelVisionMedia::saveVideo(std::string path) {
  Task<nlohmann::json> saving = _channel->invokeMethod("saveVideo", nlohmann::json{{"path", path}});
  co_await std::move(saving);
}

}  // namespace corvane
