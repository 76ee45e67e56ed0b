/*
 * Copies pose actions with changes, describes them in Portuguese for display and converts them to
 * and from JSON. Writing and reading use the same key names and must be changed together, or a
 * saved field comes back as its default. The nested cue and module objects live as text inside the
 * action, so they are parsed on the way out and dumped back to text on the way in. Display text
 * depends on the action's kind, and fields of other kinds are ignored there.
 */
#include "app/vision/pose_action.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/vision/pose_json_read.h"

namespace corvane {

// The output is cut at 63 characters, as snprintf stays within the buffer and ends the text
// itself.
std::string oneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// An empty optional means no change, so most optional fields can be replaced here but not cleared.
// The target is wrapped twice for that reason: an outer value holding an inner none passes the
// test and empties it.
PoseAction PoseAction::copyWith(const Changes& c) const {
  PoseAction next = *this;
  if (c.type) next.type = *c.type;
  if (c.stopAll) next.stopAll = *c.stopAll;
  if (c.stopFadeOut) next.stopFadeOut = *c.stopFadeOut;
  if (c.moduleType) next.moduleType = *c.moduleType;
  if (c.moduleTarget) next.moduleTarget = *c.moduleTarget;
  if (c.moduleCommand) next.moduleCommand = *c.moduleCommand;
  if (c.moduleParams) next.moduleParams = *c.moduleParams;
  if (c.moduleControlMode) next.moduleControlMode = *c.moduleControlMode;
  if (c.volumeDelta) next.volumeDelta = *c.volumeDelta;
  if (c.targetCueIndex) next.targetCueIndex = *c.targetCueIndex;
  if (c.targetCueTitle) next.targetCueTitle = *c.targetCueTitle;
  return next;
}

// Collects the parts first and joins them afterwards, so a skipped part leaves no stray separator.
// A titled looping audio with a 2 second fade in reads "Title | FadeIn: 2.0s | Loop".
std::string PoseAction::audioSummary() const {
  std::vector<std::string> parts;
  parts.push_back(audioTitle ? *audioTitle : audioPath ? *audioPath : "Tocar audio");
  // An end of 0 counts as no end. Start 2 and end 0 give "Corte: 2.0s", while start 0 and end 5
  // give "Corte: 0.0s-5.0s".
  if (audioStartAt > 0 || audioEndAt > 0) {
    std::string cut = "Corte: " + oneDecimal(audioStartAt) + "s";
    if (audioEndAt > 0) cut += "-" + oneDecimal(audioEndAt) + "s";
    parts.push_back(cut);
  }
  if (audioFadeIn > 0) parts.push_back("FadeIn: " + oneDecimal(audioFadeIn) + "s");
  if (audioFadeOut > 0) parts.push_back("FadeOut: " + oneDecimal(audioFadeOut) + "s");
  if (audioLoop) parts.push_back("Loop");
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += " | ";
    text += parts[i];
  }
  return text;
}

std::string PoseAction::label() const {
  switch (type) {
    case PoseActionType::go:
      return "GO (avancar)";
    case PoseActionType::stop: {
      std::string text = stopAll ? "STOP TUDO" : "STOP";
      if (stopFadeOut > 0) text += " (fade " + oneDecimal(stopFadeOut) + "s)";
      return text;
    }
    case PoseActionType::stopPlay:
      return "STOP PLAY";
    case PoseActionType::pause:
      return "PAUSE/PLAY";
    case PoseActionType::play:
      return "PLAY";
    case PoseActionType::playAudio:
      return audioSummary();
    case PoseActionType::sendModuleCommand:
      if (moduleControlMode == "realtime") return "Carretel Real-Time: " + moduleTarget.value_or("todos");
      return "Modulo: " + (moduleTarget ? *moduleTarget : moduleType ? *moduleType : std::string("?"));
    case PoseActionType::adjustVolume: {
      const double delta = volumeDelta.value_or(0);
      // Rounding matters because 0.29 * 100 falls just below 29 in binary and a plain cast would
      // show 28.
      const auto percent = static_cast<long long>(std::round(delta * 100));
      // Only the plus is added by hand; to_string brings the minus, so -0.1 gives "Volume -10%".
      return std::string("Volume ") + (delta > 0 ? "+" : "") + std::to_string(percent) + "%";
    }
    case PoseActionType::executeCue:
      if (targetCueTitle) return *targetCueTitle;
      // Indices count from 0 and are shown from 1: index 2 reads "#3".
      return "Executar cue #" + std::to_string(targetCueIndex.value_or(0) + 1);
    case PoseActionType::back:
      return "VOLTAR (celula anterior)";
    case PoseActionType::actDivider:
      return "Separar ato";
    case PoseActionType::nextPlaylist:
      return "Próxima playlist";
  }
  // Reached only by a value outside the listed kinds.
  return {};
}

namespace {

Json textOrNull(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Puts the stored text back as a real JSON object instead of a quoted string. Text that does not
// parse is written as null, so one bad field does not stop the save.
Json objectOrNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto parsed = json::parse(*text);
  return parsed ? std::move(*parsed) : Json(nullptr);
}

// The reverse of objectOrNull. A missing key gives none, but a value of another type throws, so
// the caller learns of a malformed action.
std::optional<std::string> readObjectText(const Json& object, const char* key) {
  const Json* value = poseJson::field(object, key);
  if (!value) return std::nullopt;
  if (!value->is_object()) throw PoseFormatError(std::string("\"") + key + "\" must be an object");
  return json::dump(*value);
}

}  // namespace

// Absent optionals are written as null, so the set of keys is the same for every action.
Json PoseAction::toJson() const {
  Json j = Json::object();
  j["type"] = memberName(type);
  j["stopAll"] = stopAll;
  j["stopFadeOut"] = stopFadeOut;
  j["audioPath"] = textOrNull(audioPath);
  j["audioTitle"] = textOrNull(audioTitle);
  j["audioVolume"] = audioVolume;
  j["audioLoop"] = audioLoop;
  j["audioFadeIn"] = audioFadeIn;
  j["audioFadeOut"] = audioFadeOut;
  j["audioStartAt"] = audioStartAt;
  j["audioEndAt"] = audioEndAt;
  j["audioCueJson"] = objectOrNull(audioCueJson);
  j["moduleType"] = textOrNull(moduleType);
  j["moduleTarget"] = textOrNull(moduleTarget);
  j["moduleCommand"] = textOrNull(moduleCommand);
  j["moduleParams"] = objectOrNull(moduleParams);
  j["moduleControlMode"] = moduleControlMode;
  j["volumeDelta"] = volumeDelta ? Json(*volumeDelta) : Json(nullptr);
  j["targetCueIndex"] = targetCueIndex ? Json(*targetCueIndex) : Json(nullptr);
  j["targetCueTitle"] = textOrNull(targetCueTitle);
  return j;
}

// The fallbacks equal the member defaults in the struct, so an action saved without a key reads
// like a newly made one. Change both places together.
PoseAction PoseAction::fromJson(const Json& j) {
  using namespace poseJson;
  if (!j.is_object()) throw PoseFormatError("an action must be an object");
  PoseAction a;
  a.type = PoseActionType::go;
  if (const Json* type = field(j, "type"); type && type->is_string()) {
    const auto name = type->get<std::string>();
    // The bound needs nextPlaylist to be the last enumerator and the values to run without gaps
    // from 0. A kind added after it would be read back as go, as is any name that matches nothing.
    for (int i = 0; i <= static_cast<int>(PoseActionType::nextPlaylist); ++i) {
      if (name == memberName(static_cast<PoseActionType>(i))) a.type = static_cast<PoseActionType>(i);
    }
  }
  a.stopAll = readBool(j, "stopAll").value_or(true);
  a.stopFadeOut = readNumber(j, "stopFadeOut").value_or(0);
  a.audioPath = readText(j, "audioPath");
  a.audioTitle = readText(j, "audioTitle");
  a.audioVolume = readNumber(j, "audioVolume").value_or(1);
  a.audioLoop = readBool(j, "audioLoop").value_or(false);
  a.audioFadeIn = readNumber(j, "audioFadeIn").value_or(0);
  a.audioFadeOut = readNumber(j, "audioFadeOut").value_or(0);
  a.audioStartAt = readNumber(j, "audioStartAt").value_or(0);
  a.audioEndAt = readNumber(j, "audioEndAt").value_or(0);
  a.audioCueJson = readObjectText(j, "audioCueJson");
  a.moduleType = readText(j, "moduleType");
  a.moduleTarget = readText(j, "moduleTarget");
  a.moduleCommand = readText(j, "moduleCommand");
  a.moduleParams = readObjectText(j, "moduleParams");
  a.moduleControlMode = readText(j, "moduleControlMode").value_or("singleShot");
  a.volumeDelta = readNumber(j, "volumeDelta");
  a.targetCueIndex = readInteger(j, "targetCueIndex");
  a.targetCueTitle = readText(j, "targetCueTitle");
  return a;
}

}  // namespace corvane
