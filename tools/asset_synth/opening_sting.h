#pragma once

#include "tools/asset_synth/stereo_buffer.h"

namespace corvane::assets {

// An opening sting: a D major chord and a noise riser swell for three seconds into a hit
// (low boom and a wash of noise) that rings out to silence, kStingFrames long.
StereoBuffer renderOpeningSting();

}  // namespace corvane::assets
