/*
 * Filters the cue list down to its visible cells and translates between list indexes and view
 * positions.
 */
#include "app/home/home_view_entries.h"

#include "app/home/home_cell_rules.h"

namespace corvane {

std::vector<HomeEntry> visibleEntries(const std::vector<SimpleCue>& cues) {
  std::vector<HomeEntry> entries;
  entries.reserve(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    // The pointer refers into the caller's vector, so entries must be rebuilt whenever that list
    // changes.
    if (!home_rules::isHidden(cues[i])) entries.push_back({static_cast<int>(i), &cues[i]});
  }
  return entries;
}

std::vector<int> cueIndexesOf(const std::vector<HomeEntry>& entries) {
  std::vector<int> indexes;
  indexes.reserve(entries.size());
  for (const HomeEntry& e : entries) indexes.push_back(e.cueIndex);
  return indexes;
}

// For cue indexes 0, 2, 3, needle 3 gives 2.
int viewNeedleOf(const std::vector<HomeEntry>& entries, int needle) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].cueIndex == needle - 1) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace corvane
