/*
 * Answers questions about a cue list by index and builds a few key and log strings, keeping no
 * state and changing no cue. In the searches the index is held within sizeOf before at reads the
 * cell, since at does no check of its own. triggersNext and autoNextEnabled both go through
 * CueAutomation::from, so a stored cue and loose flags get the same verdict outside the grid.
 */
#include "app/home/home_cell_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/models/module_params.h"
#include "app/models/cue_automation.h"

namespace corvane::home_rules {

namespace {

int sizeOf(const std::vector<SimpleCue>& cues) {
  return static_cast<int>(cues.size());
}

const SimpleCue& at(const std::vector<SimpleCue>& cues, int index) {
  return cues[static_cast<std::size_t>(index)];
}

// Code points, so a key names an id the same way whatever its script.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (const unsigned char c : text) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character, so only the others count: "é" is
    // two bytes but adds one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

bool isHidden(const SimpleCue& cue) {
  return isHiddenCell(cue);
}

bool isVisible(const SimpleCue& cue) {
  return isVisibleCell(cue);
}

bool triggersNext(const SimpleCue& cue) {
  return CueAutomation::from(cue.loop(), cue.triggerNext(), cue.triggerNextInstant()).triggerNext;
}

std::optional<int> nextVisibleIndexFrom(const std::vector<SimpleCue>& cues, int index) {
  for (int i = std::max(index, 0); i < sizeOf(cues); ++i) {
    if (isVisible(at(cues, i))) return i;
  }
  return std::nullopt;
}

std::optional<int> nextUnhiddenIndexFrom(const std::vector<SimpleCue>& cues, int index) {
  for (int i = std::max(index, 0); i < sizeOf(cues); ++i) {
    if (!isHidden(at(cues, i))) return i;
  }
  return std::nullopt;
}

std::optional<int> nextVisibleIndexWrapping(const std::vector<SimpleCue>& cues, int start, int direction) {
  const int count = sizeOf(cues);
  if (count == 0) return std::nullopt;
  const int step = direction < 0 ? -1 : 1;
  for (int k = 0; k < count; ++k) {
    // The % operator keeps the sign, so count is added before the second one: start 0, step -1, k
    // 1 and count 3 give -1, then 2.
    const int index = (((start + step * k) % count) + count) % count;
    if (isVisible(at(cues, index))) return index;
  }
  return std::nullopt;
}

int findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) {
  const int size = sizeOf(cues);
  int current = index;
  while (current >= 0 && current < size && effectiveTriggerNextInstant(at(cues, current))) {
    int next = current + 1;
    while (next < size && at(cues, next).type() == CueType::actDivider) ++next;
    // With nothing but dividers left, the chain ends on the current cell, not on a divider.
    if (next >= size) break;
    current = next;
  }
  return current;
}

bool autoNextEnabled(bool gridMode, bool loop, bool triggerNext, bool triggerNextInstant) {
  if (gridMode) return false;
  return CueAutomation::from(loop, triggerNext, triggerNextInstant).triggerNext;
}

std::string delayGroupKey(std::int64_t sequence, const std::string& cueId) {
  return "delay:" + std::to_string(sequence) + ":" + std::to_string(characters(cueId)) + ":" + cueId;
}

std::string delayCueMarker(const std::string& cueId) {
  // The length keeps ids apart: "b" gives ":1:b:", which the marker of "a:b", ":3:a:b:", does not
  // contain.
  return ":" + std::to_string(characters(cueId)) + ":" + cueId + ":";
}

std::string bracketed(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ", ";
    out += ids[i];
  }
  return out + "]";
}

std::string decimal(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? end : buf);
  // to_chars writes 2.0 as "2", so ".0" is added; "1e+20" has an exponent and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace corvane::home_rules
