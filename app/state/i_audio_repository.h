#pragma once

#include "base/task.h"
#include "app/models/result.h"

namespace corvane {

class IAudioEngine;

// The two engine calls of the audio-player state holder, as results that never throw.
// Loop thread only.
class IAudioRepository {
 public:
  virtual ~IAudioRepository() = default;

  // The engine underneath; the audio-player state holder follows its events.
  virtual IAudioEngine& engine() = 0;
  // Success once the engine has taken the volume (0..1); a failing engine call becomes an
  // AudioPlaybackFailure.
  virtual Task<Result<void>> setMasterVolume(double volume) = 0;
  virtual Task<Result<void>> panicStopAll() = 0;
};

}  // namespace corvane
