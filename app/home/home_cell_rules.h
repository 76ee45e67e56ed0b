#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"

namespace corvane::home_rules {

// A cell tagged "corvane:hidden".
bool isHidden(const SimpleCue& cue);
// Neither hidden nor an act divider: a cell GO can land on.
bool isVisible(const SimpleCue& cue);
// The effective trigger-next (loop wins over it).
bool triggersNext(const SimpleCue& cue);

// The first index at or after `index` whose cell is visible / not hidden; none when there is
// none up to the end (no wrapping). A negative index counts from 0.
std::optional<int> nextVisibleIndexFrom(const std::vector<SimpleCue>& cues, int index);
std::optional<int> nextUnhiddenIndexFrom(const std::vector<SimpleCue>& cues, int index);
// The first visible index met going from `start` in `direction` (1 or -1), continuing at the
// other end of the list; none when no cell is visible.
std::optional<int> nextVisibleIndexWrapping(const std::vector<SimpleCue>& cues, int start, int direction = 1);

// The last index of the instant chain starting at `index`: while the cell has the instant
// trigger in effect, step to the next cell that is not an act divider. Hidden cells chain too.
int findInstantChainEnd(const std::vector<SimpleCue>& cues, int index);

// Off in the grid view; else whether trigger-next is in effect for these flags.
bool autoNextEnabled(bool gridMode, bool loop, bool triggerNext, bool triggerNextInstant);

// "delay:<sequence>:<length of the id>:<id>".
std::string delayGroupKey(std::int64_t sequence, const std::string& cueId);
// ":<length of the id>:<id>:", which every timer key of that cue's delayed starts contains.
std::string delayCueMarker(const std::string& cueId);

// "[a, b, c]".
std::string bracketed(const std::vector<std::string>& ids);
// A real number as the log lines write it: "2.0", "0.5", "1.25".
std::string decimal(double value);

}  // namespace corvane::home_rules
