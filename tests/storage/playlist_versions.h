#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/simple_cue.h"

// Saves of one playlist told apart by their content, for the tests where loads race saves:
// save number v holds the cues "v<v>-0" ... in a length fixed by v, or no cue at all for the
// empty saves. Shared by the in-process race test and the child process of the kill test.
namespace corvane::playlist_versions {

// A round of the race: the three-cue list X, the empty list, then A and B.
constexpr int kSavesPerRound = 4;

// The number of cues of each save of a round: X, the empty save, A, B.
constexpr int kCueCounts[kSavesPerRound] = {3, 0, 2, 4};

inline int cueCount(int version) {
  return kCueCounts[version % kSavesPerRound];
}

inline std::vector<SimpleCue> cuesOf(int version) {
  std::vector<SimpleCue> cues;
  for (int i = 0; i < cueCount(version); ++i) {
    std::string id = "v" + std::to_string(version) + "-" + std::to_string(i);
    cues.emplace_back(id, CueType::wait, "Cue " + id, "");
  }
  return cues;
}

// Whether `cues` is exactly what save `version` wrote.
inline bool isVersion(const std::vector<SimpleCue>& cues, int version) {
  std::vector<SimpleCue> expected = cuesOf(version);
  if (cues.size() != expected.size()) return false;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (cues[i].id() != expected[i].id()) return false;
  }
  return true;
}

// The newest save in [from, to] whose content `cues` is, none when it is none of them (an
// older save, or a mix that no save wrote).
inline std::optional<int> versionWithin(const std::vector<SimpleCue>& cues, int from, int to) {
  for (int v = to; v >= from; --v) {
    if (isVersion(cues, v)) return v;
  }
  return std::nullopt;
}

// A readable name of what `cues` holds, for failure messages.
inline std::string describe(const std::vector<SimpleCue>& cues) {
  if (cues.empty()) return "[]";
  std::string id = cues.front().id();
  return id.substr(0, id.find('-')) + " (" + std::to_string(cues.size()) + " cues)";
}

}  // namespace corvane::playlist_versions
