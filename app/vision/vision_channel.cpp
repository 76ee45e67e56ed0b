/*
 * Fails each call on an unanswered channel with ChannelNotImplemented.
 */
#include "app/vision/vision_channel.h"

namespace corvane {

Task<nlohmann::json> UnansweredMethodChannel::invokeMethod(std::string method, nlohmann::json) {
  throw ChannelNotImplemented(method);
  // Never reached, but it makes the function a coroutine, so the exception goes through the Task.
  co_return nullptr;
}

}  // namespace corvane
