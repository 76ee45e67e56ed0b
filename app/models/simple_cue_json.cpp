// The stored form of a cue. Playlist files, bundles, backups and remote snapshots all carry
// it, so key names, key order, omissions and number kinds are a file format.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "app/models/cue_json_format.h"
#include "app/models/cue_rules.h"

namespace corvane {

namespace cue_format {

using namespace json_read;

namespace {

// Kept as rawType when "type" gives no text, which includes an explicit null, since fromJson
// leaves null members out of the slots.
constexpr std::string_view kMissingType = "(ausente)";

// The number that stands for "the map object being read" in generated ids: any non-negative
// number tied to one read serves, and a counter also keeps ids made in one microsecond apart.
std::uint64_t nextReadIdentity() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Joins the clock's microseconds and the counter, which starts at 1: "cue_1700000000000000_1", for
// instance.
std::string generatedCueId() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string id = "cue_";
  id += std::to_string(micros);
  id += '_';
  id += std::to_string(nextReadIdentity());
  return id;
}

}  // namespace

SimpleCue readCue(const Slots& slot) { return SimpleCue(readFields(slot)); }

// Turns the slots, one pointer per known key and null where the key is absent, into a complete
// record. Both fromJson and the streaming list reader go through here, so a changed default or
// limit reaches both. Failures leave as ReadFailure, which the callers catch.
SimpleCue::Fields readFields(const Slots& slot) {
  SimpleCue::Fields f;

  auto id = text(slot[kId], "id");
  // A missing or empty id gets a new one at each read, so reading the same text twice yields
  // different ids for that cue.
  f.id = (id && !id->empty()) ? std::move(*id) : generatedCueId();

  bool forcedFinishLoop = false;
  bool forcedError = false;
  const auto typeText = text(slot[kType], "type");
  // "loopExit" becomes a stopPlay cue whose finishLoop is set whatever "finish_loop" holds; the
  // short-circuit below does not even read that key.
  if (typeText && *typeText == "loopExit") {
    f.type = CueType::stopPlay;
    forcedFinishLoop = true;
  } else if (auto known = typeText ? cueTypeFromName(*typeText) : std::nullopt) {
    f.type = *known;
  } else if (typeText && *typeText == "play") {
    // Reached from fromJson and the plain list read; the stored-list reader drops "play" cues
    // before calling this function.
    f.type = CueType::audio;
  } else {
    // An unrecognised type does not reject the cue: it loads with hasError set and its original
    // text in rawType.
    f.type = CueType::unknown;
    f.rawType = typeText ? *typeText : std::string(kMissingType);
    forcedError = true;
  }

  f.path = text(slot[kPath], "path").value_or("");
  f.title = text(slot[kTitle], "title").value_or("");
  f.subtitle = text(slot[kSubtitle], "subtitle").value_or("");

  f.channel = text(slot[kChannel], "channel");
  f.groupId = text(slot[kGroupId], "group_id");
  f.parentId = text(slot[kParentId], "parent_id");
  f.targetId = text(slot[kTargetId], "target_id");
  f.volumePreset = text(slot[kVolumePreset], "volume_preset");

  f.targetIds = textList(slot[kTargetIds], "target_ids");
  f.tags = textList(slot[kTags], "tags");

  f.targetAll = boolean(slot[kTargetAll], "target_all", false);
  f.loop = boolean(slot[kLoop], "loop", false);
  f.isChild = boolean(slot[kIsChild], "is_child", false);
  f.notifyDelay = boolean(slot[kNotifyDelay], "notify_delay", false);
  f.isLocked = boolean(slot[kIsLocked], "is_locked", false);
  f.triggerNext = boolean(slot[kTriggerNext], "trigger_next", false);
  f.triggerNextInstant = boolean(slot[kTriggerNextInstant], "trigger_next_instant", false);
  f.finishLoop = forcedFinishLoop || boolean(slot[kFinishLoop], "finish_loop", false);
  f.hasError = forcedError || boolean(slot[kHasError], "has_error", false);
  // Tested by hand so that a value of another kind simply counts as false.
  f.protectUntilFinished = slot[kProtectUntilFinished] && slot[kProtectUntilFinished]->is_boolean() &&
                           slot[kProtectUntilFinished]->get<bool>();

  const auto volume = number(slot[kVolume], "volume");
  // A stored 1.7 becomes 1.0 and -0.2 becomes 0.0, while a missing or non-finite volume means full
  // volume.
  f.volume = (volume && std::isfinite(*volume)) ? std::clamp(*volume, 0.0, 1.0) : 1.0;
  const auto balance = number(slot[kBalance], "balance");
  f.balance = balance ? std::clamp(*balance, -1.0, 1.0) : 0.0;

  // Negative, non-finite and missing times all become 0, so -2.5 reads as 0.0.
  const auto seconds = [&](Slot s) {
    const auto v = number(slot[s], kKeys[s]);
    return (v && std::isfinite(*v) && *v >= 0) ? *v : 0.0;
  };
  f.fadeIn = seconds(kFadeIn);
  f.fadeOut = seconds(kFadeOut);
  f.startAt = seconds(kStartAt);
  f.endAt = seconds(kEndAt);

  if (slot[kLoopCount]) {
    // Clamped while still 64 bits wide, so 5000000000 becomes 10000 instead of being cut down by
    // the cast to int.
    if (const auto n = integerOf(*slot[kLoopCount]))
      f.loopCount = static_cast<int>(std::clamp<std::int64_t>(*n, 0, 10000));
  }
  if (const Json* v = slot[kDelayMs]) {
    // A non-number here refuses the whole cue, whereas "next_delay_ms" below falls back to 0 when
    // integerOf finds nothing.
    if (!v->is_number()) fail("delay_ms", "number", *v);
    f.delayMs = std::max<std::int64_t>(integerOf(*v).value_or(0), 0);
  }
  if (const Json* v = slot[kNextDelayMs]) f.nextDelayMs = std::max<std::int64_t>(integerOf(*v).value_or(0), 0);

  if (const Json* v = slot[kVisualGroup]; v && v->is_string()) f.visualGroup = v->get_ref<const std::string&>();
  // The object is copied because the slot only borrows it: the list reader reuses its slot values
  // for the next cue.
  if (const Json* v = slot[kModuleParams]; v && v->is_object()) f.moduleParams = std::make_shared<const Json>(*v);

  if (const auto parent = text(slot[kParentType], "parent_type")) {
    // A parent type with an unknown name is read as none, without an error.
    f.parentType = parentTypeFromName(*parent).value_or(ParentType::none);
  }
  if (const Json* v = slot[kColorValue]) {
    const auto color = integerOf(*v);
    if (!color) fail("color_value", "integer", *v);
    f.colorValue = *color;
  }

  // Comes last because it works in place on the filled record.
  migrateAudioModuleParams(f);
  return f;
}

}  // namespace cue_format

namespace {

using namespace cue_format;

// Offers writeCue the same calls as TextSink in simple_cue_text.cpp, so one routine drives both
// outputs. A new kind of value needs a method in both sinks.
class JsonSink {
 public:
  JsonSink() : _out(kSlotCount) {}
  void text(std::string_view key, std::string_view value) { _out.add(key, value); }
  void nullableText(std::string_view key, const std::optional<std::string>& value) {
    _out.add(key, value ? Json(*value) : Json(nullptr));
  }
  void textList(std::string_view key, const std::vector<std::string>& value) { _out.add(key, value); }
  void boolean(std::string_view key, bool value) { _out.add(key, value); }
  void integer(std::string_view key, std::int64_t value) { _out.add(key, value); }
  void real(std::string_view key, double value) { _out.add(key, value); }
  void json(std::string_view key, const Json* value) { _out.add(key, value ? *value : Json(nullptr)); }
  Json take() { return _out.take(); }

 private:
  ObjectBuilder _out;
};

}  // namespace

Json SimpleCue::toJson() const {
  // Only the module parameters come from the migrated copy; the other fields are written from this
  // cue's own record. dumpList does the same, which keeps both outputs alike.
  const SimpleCue migrated = migrateAudioModuleParams(*this);
  JsonSink out;
  writeCue(*_d, migrated.moduleParams(), out);
  return out.take();
}

Result<SimpleCue, JsonTypeError> SimpleCue::fromJson(const Json& object) {
  if (!object.is_object())
    return Failure<JsonTypeError>(JsonTypeError{"cue: expected an object, found " + std::string(kindName(object))});
  try {
    Slots slot{};
    std::size_t hint = 0;
    for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
      // Unknown keys get an index of at least kSlotCount and are ignored. Nulls stay out too, so
      // "title": null reads like a missing title, as "".
      const auto s = slotOf(key, hint);
      if (s < kSlotCount && !value.is_null()) slot[s] = &value;
    }
    return Success<SimpleCue>(readCue(slot));
  } catch (const ReadFailure& e) {
    // Only ReadFailure becomes a result; other exceptions, such as running out of memory, pass to
    // the caller.
    return Failure<JsonTypeError>(JsonTypeError{e.message});
  }
}

}  // namespace corvane
