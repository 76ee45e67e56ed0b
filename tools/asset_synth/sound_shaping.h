#pragma once

#include <cstddef>

#include "tools/asset_synth/stereo_buffer.h"

// Level and edge shaping shared by the three demonstration sounds.
namespace corvane::assets::shaping {

double toDb(double linear);
double fromDb(double db);

// Over both channels.
double rmsDbfs(const StereoBuffer& buffer);
double peakDbfs(const StereoBuffer& buffer);

// Subtracts each channel's mean. A constant shift keeps a loop periodic.
void removeMean(StereoBuffer& buffer);

// One-pole high-pass (about 15 Hz) for one-shot sounds, whose transients leave a slow offset.
void blockDc(StereoBuffer& buffer, double sampleRate);

// Raised-cosine ramps from and to exact silence.
void fadeIn(StereoBuffer& buffer, size_t frames);
void fadeOut(StereoBuffer& buffer, size_t frames);

void scale(StereoBuffer& buffer, double gain);

// Look-ahead peak limiter: the gain curve is smooth (no added clicks) and never lets a sample
// above `ceilingDbfs`.
void limitPeaks(StereoBuffer& buffer, double ceilingDbfs, double sampleRate);

// Brings the whole-file RMS to `targetDbfs` while the peaks stay under `ceilingDbfs`
// (limiting where the sound's crest factor needs it). Returns the RMS reached.
double levelTo(StereoBuffer& buffer, double targetDbfs, double ceilingDbfs, double sampleRate);

}  // namespace corvane::assets::shaping
