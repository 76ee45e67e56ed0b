#pragma once

#include "tools/asset_synth/stereo_buffer.h"

namespace corvane::assets {

// Calm waiting music: four slow pad chords, a sparse high motif with echoes and a breath of
// filtered noise, kLoopFrames long. Every partial, envelope, echo and filter state is
// periodic in the loop's length, so sample N-1 leads into sample 0 like any other pair.
StereoBuffer renderAmbientLoop();

}  // namespace corvane::assets
