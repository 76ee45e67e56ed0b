#pragma once

#include <string>

namespace corvane {

// One act of a cue list (from its divider to the next divider or the end), or one run of cues
// before the first divider that belongs to no act (a loose block: dividerIndex -1, pos 0).
// An act's cues, divider included, are [dividerIndex, end); a loose block's are [start, end).
struct ActBlock {
  int dividerIndex = -1;
  std::string id;
  std::string title;
  int pos = 0;
  int start = 0;
  int end = 0;
  bool hidden = false;

  bool isLoose() const { return dividerIndex < 0; }
  // For diagnostics: ActBlock(pos=1, title="Intro", cues=1..4, count=3).
  std::string toString() const;

  friend bool operator==(const ActBlock&, const ActBlock&) = default;
};

}  // namespace corvane
