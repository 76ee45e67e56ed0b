#pragma once

namespace corvane {

class SimpleCue;

// A cue's automation flags after precedence: loop wins over trigger-next, which wins over
// trigger-next-instant. `changed` says the rule had to drop a requested flag.
struct CueAutomation {
  bool loop = false;
  bool triggerNext = false;
  bool triggerNextInstant = false;
  bool changed = false;

  static constexpr CueAutomation from(bool loop, bool triggerNext, bool triggerNextInstant) {
    CueAutomation a;
    a.loop = loop;
    a.triggerNext = loop ? false : triggerNext;
    a.triggerNextInstant = (loop || triggerNext) ? false : triggerNextInstant;
    a.changed = a.triggerNext != triggerNext || a.triggerNextInstant != triggerNextInstant;
    return a;
  }

  friend constexpr bool operator==(const CueAutomation&, const CueAutomation&) = default;
};

// The cue itself (the same record) when the rule changes nothing, else a copy with the
// normalised flags.
SimpleCue normalizeAutomation(const SimpleCue& cue);

// The instant-chain flag that counts: a stored one is ignored while loop or trigger-next is set.
bool effectiveTriggerNextInstant(const SimpleCue& cue);

}  // namespace corvane
