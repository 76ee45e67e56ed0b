#pragma once

#include <memory>

#include "app/state/i_audio_repository.h"

namespace corvane {

// The audio repository over the audio engine it shares with the rest of the application.
class AudioRepositoryImpl final : public IAudioRepository {
 public:
  explicit AudioRepositoryImpl(std::shared_ptr<IAudioEngine> engine) : _engine(std::move(engine)) {}

  IAudioEngine& engine() override { return *_engine; }
  Task<Result<void>> setMasterVolume(double volume) override;
  Task<Result<void>> panicStopAll() override;

 private:
  std::shared_ptr<IAudioEngine> _engine;
};

}  // namespace corvane
