#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/task.h"

namespace corvane {

// The kind of module behind a control. The code (the position) is what module identities
// (moduleIndex + 1000 x code) and a show's module roster store.
enum class OstrandModuleType { unknown, pluma, servo, audio };

constexpr int moduleTypeCode(OstrandModuleType type) {
  return static_cast<int>(type);
}

// The module commands; each value is the code written to the controller.
enum class CorvaneModuleCommand {
  coast = 0,
  drive = 1,
  servoMove = 6,
  servoSetZero = 7,
  servoStop = 8,
  setRampRates = 10,
  audioStop = 13,
  servoSaveStrike = 14,
  servoStrike = 15,
};

// Only confirmedByModule means the module carried the command out.
enum class CorvaneModuleCommandState { confirmedByModule, deliveryFailed, expired, rejected, supersededByStop };

// Failure texts name commands and states exactly as written here.
constexpr std::string_view moduleCommandName(CorvaneModuleCommand command) {
  switch (command) {
    case CorvaneModuleCommand::coast:
      return "coast";
    case CorvaneModuleCommand::drive:
      return "drive";
    case CorvaneModuleCommand::servoMove:
      return "servoMove";
    case CorvaneModuleCommand::servoSetZero:
      return "servoSetZero";
    case CorvaneModuleCommand::servoStop:
      return "servoStop";
    case CorvaneModuleCommand::setRampRates:
      return "setRampRates";
    case CorvaneModuleCommand::audioStop:
      return "audioStop";
    case CorvaneModuleCommand::servoSaveStrike:
      return "servoSaveStrike";
    case CorvaneModuleCommand::servoStrike:
      return "servoStrike";
  }
  return "unknown";
}

constexpr std::string_view moduleCommandStateName(CorvaneModuleCommandState state) {
  switch (state) {
    case CorvaneModuleCommandState::confirmedByModule:
      return "confirmedByModule";
    case CorvaneModuleCommandState::deliveryFailed:
      return "deliveryFailed";
    case CorvaneModuleCommandState::expired:
      return "expired";
    case CorvaneModuleCommandState::rejected:
      return "rejected";
    case CorvaneModuleCommandState::supersededByStop:
      return "supersededByStop";
  }
  return "unknown";
}

// One control (an output of a module) as the controller reported it. A value; the client
// replaces its whole list when the controller reports again.
struct OstrandControlRecord {
  int controlId = 0;    // the controller's id of the control
  int moduleIndex = 0;  // the module's number as texts show it
  OstrandModuleType moduleType = OstrandModuleType::unknown;
  bool present = false;  // a control that is not present is never a target
  bool online = false;   // the module answers
  bool batteryKnown = false;
  int batteryPercent = 0;

  bool operator==(const OstrandControlRecord&) const = default;
};

struct CorvaneModuleCommandResult {
  int moduleIndex = 0;  // of the control the command was for
  CorvaneModuleCommand command = CorvaneModuleCommand::coast;
  CorvaneModuleCommandState state = CorvaneModuleCommandState::deliveryFailed;

  bool confirmed() const { return state == CorvaneModuleCommandState::confirmedByModule; }
  bool operator==(const CorvaneModuleCommandResult&) const = default;
};

// The named, optional arguments of a module command. The client converts power for drive
// and limits the other fields to their ranges before writing.
struct ModuleCommandArgs {
  int power = 0;
  bool priority = false;
  std::optional<int> positionPercent;
  std::optional<int> speedPercent;
  std::optional<int> angleDegrees;
  std::optional<int> pin;

  bool operator==(const ModuleCommandArgs&) const = default;
};

// The end of the Ostrand controller link that cue handlers see: the reported controls and
// the module-command queue. Loop thread only.
class IOstrandClient {
 public:
  virtual ~IOstrandClient() = default;

  // In the order reported; empty until the controller has reported and after a disconnection.
  virtual const std::vector<OstrandControlRecord>& controls() const = 0;
  // Connected or pairing, to a hub or a motor module.
  virtual bool isHubConnected() const = 0;
  // The default travel range of a motor cue.
  virtual int defaultRangeMin() const = 0;
  virtual int defaultRangeMax() const = 0;
  // How long the most recent command waited before its write began, and how long the write
  // took; 0 before the first command. Only logged.
  virtual std::int64_t lastQueueMs() const = 0;
  virtual std::int64_t lastWriteMs() const = 0;

  // Always completes with a result: a refused or undelivered command is a result, not an
  // error. A servo command other than servoStop without a pin in 0..254 is rejected at once.
  // coast, servoStop and any priority command skip the queue and supersede the non-priority
  // commands still queued for that control; others are written in call order.
  virtual Task<CorvaneModuleCommandResult> sendModuleCommand(CorvaneModuleCommand command, OstrandControlRecord control,
                                                             ModuleCommandArgs args) = 0;
};

}  // namespace corvane
