#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "base/task.h"

namespace corvane {

// The channels the native recognition side answers on.
inline constexpr const char* kHandLandmarksChannel = "com.corvane/hand_landmarks";
inline constexpr const char* kVisionMediaChannel = "com.corvane/vision_media";

// What a platform channel answers for a method no native side implements.
class ChannelNotImplemented : public std::runtime_error {
 public:
  explicit ChannelNotImplemented(const std::string& method)
      : std::runtime_error("not implemented: " + method) {}
};

// The native side answered a call with an error.
class ChannelCallFailed : public std::runtime_error {
 public:
  ChannelCallFailed(std::string code, const std::string& message)
      : std::runtime_error(code + ": " + message), _code(std::move(code)) {}
  const std::string& code() const { return _code; }

 private:
  std::string _code;
};

// The native side answered with a value of a shape the call does not accept.
class ChannelAnswerInvalid : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A named method channel to a native side. Arguments and answers are values of the
// standard method codec: null, bools, numbers, texts, lists and maps with text keys.
// Loop thread only.
class MethodChannel {
 public:
  virtual ~MethodChannel() = default;
  virtual const std::string& name() const = 0;
  // Throws ChannelNotImplemented when nothing answers the method and ChannelCallFailed
  // when the native side reports an error.
  virtual Task<nlohmann::json> invokeMethod(std::string method, nlohmann::json arguments) = 0;
};

// A channel with no native side behind it: every method is "not implemented".
class UnansweredMethodChannel final : public MethodChannel {
 public:
  explicit UnansweredMethodChannel(std::string name) : _name(std::move(name)) {}
  const std::string& name() const override { return _name; }
  Task<nlohmann::json> invokeMethod(std::string method, nlohmann::json arguments) override;

 private:
  std::string _name;
};

}  // namespace corvane
