#pragma once

#include <vector>

#include "app/audio/audio_memory_manager.h"

namespace corvane {

class SimpleCue;

// What the memory manager needs of a playlist: one entry per cue, in list order, with the
// fingerprint of the stretch it plays and whether it is a sound cue with a file.
CueMemoryInfo cueMemoryInfo(const SimpleCue& cue, int index);
std::vector<CueMemoryInfo> cueMemoryInfos(const std::vector<SimpleCue>& cues);

}  // namespace corvane
