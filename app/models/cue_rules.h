#pragma once

#include <array>
#include <cstdint>

#include "app/models/cue_type.h"
#include "app/models/simple_cue.h"

namespace corvane {

// Drops the older audio-module routing of an audio cue: when its parameters hold
// "audioModuleEnabled" true, the cue is routed to the sound mirror instead and the module keys
// go. Every other cue comes back unchanged (the same record).
SimpleCue migrateAudioModuleParams(const SimpleCue& cue);
// The same on a cue's fields before it is made.
void migrateAudioModuleParams(SimpleCue::Fields& fields);

// The gain a cue plays at: the show or speech channel volume when its preset names one
// (replacing, not scaling, its own volume), else its own volume.
double effectiveCueVolume(const SimpleCue& cue, double showVolume, double speechVolume);

// Whether a command cue of one kind may act on a cue of another kind.
bool isValidCommandTarget(CueType commandType, CueType targetType);

// The automatic colour palette, ARGB; some colours occur twice on purpose.
inline constexpr std::array<std::uint32_t, 16> kAutoColorPalette = {
    0xFF448AFF, 0xFF00E5FF, 0xFF69F0AE, 0xFFEEFF41, 0xFFFFD740, 0xFF64FFDA, 0xFF82B1FF, 0xFFEA80FC,
    0xFFB388FF, 0xFF82B1FF, 0xFF80D8FF, 0xFF64FFDA, 0xFFCCFF90, 0xFFFFFF00, 0xFF80D8FF, 0xFFB388FF,
};

// The colour of a cue without a chosen one: a hash of its id (its path when the id is empty)
// over UTF-16 code units, so the same cue keeps the same colour wherever it is shown.
std::uint32_t autoColor(const SimpleCue& cue);

}  // namespace corvane
