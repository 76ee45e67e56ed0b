#pragma once

// Shared by the cue's JSON value and text code only: the stored keys, and the one writer
// that fixes their order and omissions. Includes nlohmann: keep it out of public headers.

#include <array>
#include <string_view>

#include "app/models/json_read.h"
#include "app/models/simple_cue.h"

namespace corvane::cue_format {

// The keys in writing order; the reader looks each stored key up here.
enum Slot : std::size_t {
  kId,
  kType,
  kTitle,
  kSubtitle,
  kPath,
  kChannel,
  kGroupId,
  kParentId,
  kTargetId,
  kTargetIds,
  kTargetAll,
  kFinishLoop,
  kVolume,
  kVolumePreset,
  kBalance,
  kLoop,
  kLoopCount,
  kFadeIn,
  kFadeOut,
  kStartAt,
  kEndAt,
  kHasError,
  kModuleParams,
  kIsChild,
  kParentType,
  kDelayMs,
  kNextDelayMs,
  kVisualGroup,
  kNotifyDelay,
  kIsLocked,
  kProtectUntilFinished,
  kTriggerNext,
  kTriggerNextInstant,
  kTags,
  kColorValue,
  kSlotCount
};

constexpr std::array<std::string_view, kSlotCount> kKeys = {
    "id",
    "type",
    "title",
    "subtitle",
    "path",
    "channel",
    "group_id",
    "parent_id",
    "target_id",
    "target_ids",
    "target_all",
    "finish_loop",
    "volume",
    "volume_preset",
    "balance",
    "loop",
    "loop_count",
    "fade_in",
    "fade_out",
    "start_at",
    "end_at",
    "has_error",
    "module_params",
    "is_child",
    "parent_type",
    "delay_ms",
    "next_delay_ms",
    "visual_group",
    "notify_delay",
    "is_locked",
    "protect_until_finished",
    "trigger_next",
    "trigger_next_instant",
    "tags",
    "color_value",
};

// Files we wrote hold the keys in writing order, so the key after the last match is tried
// first; anything else falls back to a scan.
inline std::size_t slotOf(std::string_view key, std::size_t& hint) {
  if (hint < kSlotCount && kKeys[hint] == key) return hint++;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    if (kKeys[i] == key) {
      hint = i + 1;
      return i;
    }
  }
  return kSlotCount;
}

using Slots = std::array<const Json*, kSlotCount>;

// A cue from its stored values, one per key (nullptr for a missing or null key); throws
// json_read::ReadFailure for a value of the wrong kind in a checked key.
SimpleCue readCue(const Slots& slot);
// The same cue as its fields, not yet made into a cue.
SimpleCue::Fields readFields(const Slots& slot);

// The one place that fixes the written keys, their order and what is omitted: toJson and the
// direct text writer (dumpList) both go through it, so they cannot drift apart.
template <class Sink>
void writeCue(const SimpleCue::Fields& f, const Json* migratedParams, Sink& out) {
  out.text("id", f.id);
  if (f.type == CueType::unknown && f.rawType) {
    out.text("type", *f.rawType);
  } else {
    out.text("type", cueTypeName(f.type));
  }
  out.text("title", f.title);
  out.text("subtitle", f.subtitle);
  out.text("path", f.path);
  out.nullableText("channel", f.channel);
  out.nullableText("group_id", f.groupId);
  out.nullableText("parent_id", f.parentId);
  out.nullableText("target_id", f.targetId);
  out.textList("target_ids", f.targetIds);
  out.boolean("target_all", f.targetAll);
  out.boolean("finish_loop", f.finishLoop);
  out.real("volume", f.volume);
  out.nullableText("volume_preset", f.volumePreset);
  if (f.balance != 0) out.real("balance", f.balance);
  out.boolean("loop", f.loop);
  out.integer("loop_count", f.loopCount);
  out.real("fade_in", f.fadeIn);
  out.real("fade_out", f.fadeOut);
  out.real("start_at", f.startAt);
  out.real("end_at", f.endAt);
  out.boolean("has_error", f.hasError);
  out.json("module_params", migratedParams);
  out.boolean("is_child", f.isChild);
  out.text("parent_type", parentTypeName(f.parentType));
  out.integer("delay_ms", f.delayMs);
  if (f.nextDelayMs > 0) out.integer("next_delay_ms", f.nextDelayMs);
  if (f.visualGroup) out.text("visual_group", *f.visualGroup);
  out.boolean("notify_delay", f.notifyDelay);
  out.boolean("is_locked", f.isLocked);
  out.boolean("protect_until_finished", f.protectUntilFinished);
  out.boolean("trigger_next", f.triggerNext);
  out.boolean("trigger_next_instant", f.triggerNextInstant);
  out.textList("tags", f.tags);
  if (f.colorValue) out.integer("color_value", *f.colorValue);
}

}  // namespace corvane::cue_format
