#pragma once

#include <vector>

#include "app/models/simple_cue.h"

namespace corvane {

// One cell as a view shows it: its index in the controller's list and the cue.
struct HomeEntry {
  int cueIndex = 0;
  const SimpleCue* cue = nullptr;
};

// The cells the views show (every one not tagged hidden), in list order.
std::vector<HomeEntry> visibleEntries(const std::vector<SimpleCue>& cues);
// The cue indexes of those entries, for MappedCueListActions.
std::vector<int> cueIndexesOf(const std::vector<HomeEntry>& entries);
// 1 + the position among `entries` of the entry of cue index needle - 1; 0 when the
// needle's cell is hidden or absent.
int viewNeedleOf(const std::vector<HomeEntry>& entries, int needle);

}  // namespace corvane
