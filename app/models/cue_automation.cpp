/*
 * Applies the precedence rule for automation flags to whole cues, either by rewriting the flags or
 * by reading just the effective instant flag.
 */
#include "app/models/cue_automation.h"

#include "app/models/simple_cue.h"

namespace corvane {

namespace {
CueAutomation automationOf(const SimpleCue& cue) {
  return CueAutomation::from(cue.loop(), cue.triggerNext(), cue.triggerNextInstant());
}
}  // namespace

// With loop and trigger-next both set, the copy keeps loop and clears trigger-next.
SimpleCue normalizeAutomation(const SimpleCue& cue) {
  const auto rule = automationOf(cue);
  if (!rule.changed) return cue;
  SimpleCue::Changes changes;
  changes.loop = rule.loop;
  changes.triggerNext = rule.triggerNext;
  changes.triggerNextInstant = rule.triggerNextInstant;
  return cue.copyWith(changes);
}

bool effectiveTriggerNextInstant(const SimpleCue& cue) {
  return automationOf(cue).triggerNextInstant;
}

}  // namespace corvane
