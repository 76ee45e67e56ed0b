#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// What the host must do after a handler returned: both families are closed sets of
// immutable values with value equality.
struct TurnPageAction {
  bool operator==(const TurnPageAction&) const = default;
};
struct VisionWristVolumeAction {
  std::string title;
  double initialVolume = 0;                  // 0..1
  std::optional<std::string> preferredHand;  // "left" and "right" are recognised
  double sensitivity = 180;
  bool operator==(const VisionWristVolumeAction&) const = default;
};
struct VisionPoseDetectorAction {
  std::string groupId;
  std::string groupName;
  bool operator==(const VisionPoseDetectorAction&) const = default;
};
struct VisionUnavailableAction {
  std::string message;
  bool operator==(const VisionUnavailableAction&) const = default;
};

using CueDeferredAction =
    std::variant<TurnPageAction, VisionWristVolumeAction, VisionPoseDetectorAction, VisionUnavailableAction>;

// The cue's action was carried out or started (a sound: started, not finished).
struct CueActionCompleted {
  bool operator==(const CueActionCompleted&) const = default;
};
// The cell is passed over without action (act dividers).
struct CueActionSkipped {
  bool operator==(const CueActionSkipped&) const = default;
};
// Not carried out; the caller shows or logs the message.
struct CueActionFailed {
  std::string message;
  bool operator==(const CueActionFailed&) const = default;
};
// A pause cell paused these sounds, in the order paused; the next GO resumes them.
struct CueActionPauseActivated {
  std::vector<std::string> pausedCueIds;
  bool operator==(const CueActionPauseActivated&) const = default;
};
// The host runs the action after the handler returned.
struct CueActionDeferred {
  CueDeferredAction action;
  bool operator==(const CueActionDeferred&) const = default;
};

// The outcome of running one cue.
class CueActionResult {
 public:
  using Value =
      std::variant<CueActionCompleted, CueActionSkipped, CueActionFailed, CueActionPauseActivated, CueActionDeferred>;

  CueActionResult(CueActionCompleted v) : _value(v) {}                  // NOLINT(google-explicit-constructor)
  CueActionResult(CueActionSkipped v) : _value(v) {}                    // NOLINT(google-explicit-constructor)
  CueActionResult(CueActionFailed v) : _value(std::move(v)) {}          // NOLINT(google-explicit-constructor)
  CueActionResult(CueActionPauseActivated v) : _value(std::move(v)) {}  // NOLINT(google-explicit-constructor)
  CueActionResult(CueActionDeferred v) : _value(std::move(v)) {}        // NOLINT(google-explicit-constructor)

  static CueActionResult completed() { return CueActionCompleted{}; }
  static CueActionResult skipped() { return CueActionSkipped{}; }
  static CueActionResult failed(std::string message) { return CueActionFailed{std::move(message)}; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(_value);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&_value);
  }
  const Value& value() const { return _value; }

  // The failure text, or none for every other kind.
  std::optional<std::string> failureMessage() const {
    if (const auto* f = as<CueActionFailed>()) return f->message;
    return std::nullopt;
  }

  bool operator==(const CueActionResult&) const = default;

 private:
  Value _value;
};

// "CueActionCompleted", "CueActionFailed(<message>)", ...: for logs and test output.
std::string toString(const CueActionResult& result);
std::string toString(const CueDeferredAction& action);

}  // namespace corvane
