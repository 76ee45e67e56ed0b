#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/vision/pose_types.h"
#include "base/json.h"

namespace corvane {

// What holding a pose does. An immutable value: changes go through copyWith.
//
// audioCueJson and moduleParams hold JSON objects as compact JSON text, so this header stays
// free of the JSON library and the objects are written back exactly as they were read.
struct PoseAction {
  PoseActionType type = PoseActionType::go;
  bool stopAll = true;
  double stopFadeOut = 0;
  std::optional<std::string> audioPath;
  std::optional<std::string> audioTitle;
  double audioVolume = 1;
  bool audioLoop = false;
  double audioFadeIn = 0;
  double audioFadeOut = 0;
  double audioStartAt = 0;
  double audioEndAt = 0;
  std::optional<std::string> audioCueJson;
  std::optional<std::string> moduleType;
  std::optional<std::string> moduleTarget;
  std::optional<std::string> moduleCommand;
  std::optional<std::string> moduleParams;
  std::string moduleControlMode = "singleShot";
  std::optional<double> volumeDelta;
  std::optional<std::int64_t> targetCueIndex;
  std::optional<std::string> targetCueTitle;

  PoseAction() = default;
  explicit PoseAction(PoseActionType t) : type(t) {}

  // Not given: kept. moduleTarget holds an inner none to clear the target. The audio
  // fields cannot change here: a new audio needs a new action.
  struct Changes {
    std::optional<PoseActionType> type;
    std::optional<bool> stopAll;
    std::optional<double> stopFadeOut;
    std::optional<std::string> moduleType;
    std::optional<std::optional<std::string>> moduleTarget;
    std::optional<std::string> moduleCommand;
    std::optional<std::string> moduleParams;
    std::optional<std::string> moduleControlMode;
    std::optional<double> volumeDelta;
    std::optional<std::int64_t> targetCueIndex;
    std::optional<std::string> targetCueTitle;
  };
  PoseAction copyWith(const Changes& changes) const;

  std::string label() const;
  std::string audioSummary() const;

  Json toJson() const;
  // Throws PoseFormatError on a value of the wrong JSON type.
  static PoseAction fromJson(const Json& json);
};

// "2.0", "1.5": one digit after the point.
std::string oneDecimal(double value);

}  // namespace corvane
