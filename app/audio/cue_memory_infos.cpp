/*
 * Turns playlist cues into the memory manager's records, taking each cue's place in the vector as
 * its index.
 */
#include "app/audio/cue_memory_infos.h"

#include "app/models/simple_cue.h"

namespace corvane {

// A start or end not above zero becomes 0, so -1 and 0 yield equal fingerprints.
CueMemoryInfo cueMemoryInfo(const SimpleCue& cue, int index) {
  return CueMemoryInfo{
      cue.id(),
      AudioFingerprint{cue.path(), cue.startAt() > 0 ? cue.startAt() : 0.0, cue.endAt() > 0 ? cue.endAt() : 0.0},
      index,
      cue.type() == CueType::audio && !cue.path().empty(),
  };
}

std::vector<CueMemoryInfo> cueMemoryInfos(const std::vector<SimpleCue>& cues) {
  std::vector<CueMemoryInfo> infos;
  infos.reserve(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) infos.push_back(cueMemoryInfo(cues[i], static_cast<int>(i)));
  return infos;
}

}  // namespace corvane
