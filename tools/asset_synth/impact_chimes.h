#pragma once

#include "tools/asset_synth/stereo_buffer.h"

namespace corvane::assets {

// An impact with chimes: a low thump under a struck cluster of tuned rods, then a cascade of
// rods ringing out across the stereo field, kChimesFrames long.
StereoBuffer renderImpactChimes();

}  // namespace corvane::assets
