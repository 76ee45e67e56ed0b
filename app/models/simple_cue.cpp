/*
 * Creates cue handles over shared immutable records, derives changed cues from them, and converts
 * whole lists to and from JSON. copyWith edits a private copy of the record before wrapping it in
 * a new handle, so existing handles never see a change. The list functions leave each element to
 * the toJson and fromJson of the single cue and add the position to a failure.
 */
#include "app/models/simple_cue.h"

#include <nlohmann/json.hpp>

namespace corvane {

// Each call allocates its own record, so two cues made from equal fields are not ==.
SimpleCue::SimpleCue(Fields fields) : _d(std::make_shared<const Fields>(std::move(fields))) {}

// Shares the given record without copying it. The pointer must not be null, since the accessors
// dereference it unchecked.
SimpleCue::SimpleCue(std::shared_ptr<const Fields> fields) : _d(std::move(fields)) {}

SimpleCue::SimpleCue(std::string id, CueType type, std::string title, std::string path)
    : SimpleCue(Fields{.id = std::move(id), .type = type, .title = std::move(title), .path = std::move(path)}) {}

// Copies the record even when no change is given, so the result never equals the original. The
// moduleParams object itself stays shared.
SimpleCue SimpleCue::copyWith(const Changes& c) const {
  Fields f = *_d;
  if (c.id) f.id = *c.id;
  if (c.type) f.type = *c.type;
  if (c.title) f.title = *c.title;
  if (c.subtitle) f.subtitle = *c.subtitle;
  if (c.path) f.path = *c.path;
  if (c.targetId) f.targetId = c.targetId;
  if (c.targetIds) f.targetIds = *c.targetIds;
  if (c.targetAll) f.targetAll = *c.targetAll;
  if (c.finishLoop) f.finishLoop = *c.finishLoop;
  if (c.volume) f.volume = *c.volume;
  if (c.volumePreset) f.volumePreset = c.volumePreset;
  if (c.balance) f.balance = *c.balance;
  if (c.loop) f.loop = *c.loop;
  if (c.loopCount) f.loopCount = *c.loopCount;
  if (c.fadeIn) f.fadeIn = *c.fadeIn;
  if (c.fadeOut) f.fadeOut = *c.fadeOut;
  // With start 2 and startAtSeconds 5, startAt becomes 2.
  if (c.start) {
    f.startAt = *c.start;
  } else if (c.startAtSeconds) {
    f.startAt = *c.startAtSeconds;
  }
  if (c.end) {
    f.endAt = *c.end;
  } else if (c.endAtSeconds) {
    f.endAt = *c.endAtSeconds;
  }
  if (c.hasError) f.hasError = *c.hasError;
  if (c.moduleParams) f.moduleParams = c.moduleParams;
  if (c.delayMs) f.delayMs = *c.delayMs;
  if (c.nextDelayMs) f.nextDelayMs = *c.nextDelayMs;
  if (c.isLocked) f.isLocked = *c.isLocked;
  if (c.protectUntilFinished) f.protectUntilFinished = *c.protectUntilFinished;
  if (c.triggerNext) f.triggerNext = *c.triggerNext;
  if (c.triggerNextInstant) f.triggerNextInstant = *c.triggerNextInstant;
  if (c.tags) f.tags = *c.tags;
  if (c.colorValue) f.colorValue = c.colorValue;
  // The clear flags come after the assignments so that they win over a given value.
  if (c.clearColorValue) f.colorValue.reset();
  if (c.clearTargetId) f.targetId.reset();
  if (c.clearVisualGroup) f.visualGroup.reset();
  if (c.clearVolumePreset) f.volumePreset.reset();
  return SimpleCue(std::move(f));
}

Json SimpleCue::listToJson(const std::vector<SimpleCue>& cues) {
  Json array = Json::array();
  auto& elements = array.get_ref<Json::array_t&>();
  elements.reserve(cues.size());
  for (const auto& cue : cues) elements.push_back(cue.toJson());
  return array;
}

Result<std::vector<SimpleCue>, JsonTypeError> SimpleCue::listFromJson(const Json& array) {
  if (!array.is_array()) return Failure<JsonTypeError>(JsonTypeError{"cue list: expected a list"});
  std::vector<SimpleCue> cues;
  cues.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    const Json& element = array[i];
    // The first bad element ends the read and the cues already read are discarded. Positions count
    // from zero.
    if (!element.is_object()) {
      return Failure<JsonTypeError>(JsonTypeError{"cue " + std::to_string(i) + ": expected an object"});
    }
    auto cue = fromJson(element);
    if (!cue) return Failure<JsonTypeError>(JsonTypeError{"cue " + std::to_string(i) + ": " + cue.failure().message});
    cues.push_back(std::move(cue).value());
  }
  return Success<std::vector<SimpleCue>>(std::move(cues));
}

}  // namespace corvane
