#pragma once

#include <cstdint>

// The packaged demonstration sounds: what the generator writes and what the tests hold it to.
namespace corvane::assets {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;

// 30 s exactly, so every partial of the loop can complete a whole number of cycles in it.
inline constexpr int64_t kLoopSeconds = 30;
inline constexpr int64_t kLoopFrames = kLoopSeconds * kSampleRate;
inline constexpr int64_t kStingFrames = 5 * kSampleRate;
inline constexpr int64_t kChimesFrames = 5 * kSampleRate;

inline constexpr double kTargetRmsDbfs = -18.0;
// The WAVs are limited just under -1 dBFS; the MP3 source keeps more room because the
// encoder's quantisation noise can push decoded peaks above the source's.
inline constexpr double kWavCeilingDbfs = -1.5;
inline constexpr double kMp3SourceCeilingDbfs = -3.0;
inline constexpr int kMp3BitRate = 192000;

inline constexpr const char* kLoopFileName = "espera_loop.mp3";
inline constexpr const char* kStingFileName = "vinheta_crescendo.wav";
inline constexpr const char* kChimesFileName = "koshi_chimes.wav";

}  // namespace corvane::assets
