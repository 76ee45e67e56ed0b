#pragma once

#include <memory>

#include "platform/api/audio_player.h"

namespace corvane {

class MixerRuntime;
class MixerPlayerCore;

// The platform player over one mixer voice. Loop thread only. Operations that need the
// decoder (setSource, a seek or region away from decoded audio) complete once the audio
// is ready; the others complete at once, their command queued for the audio thread in
// order. Destroying the player disposes it.
class MixerAudioPlayer final : public PlatformAudioPlayer {
 public:
  explicit MixerAudioPlayer(std::shared_ptr<MixerRuntime> runtime);
  ~MixerAudioPlayer() override;

  Task<PlayerStatus> setSource(AudioSource source) override;
  Task<PlayerStatus> setVolume(double volume) override;
  Task<PlayerStatus> setVolumeProgram(std::vector<VolumeStep> steps) override;
  Task<PlayerStatus> setBalance(double balance) override;
  Task<PlayerStatus> setReleaseMode(ReleaseMode mode) override;
  Task<PlayerStatus> setRegion(PlaybackRegion region) override;
  Task<PlayerStatus> resume() override;
  Task<PlayerStatus> pause() override;
  Task<PlayerStatus> stop() override;
  Task<PlayerStatus> release() override;
  Task<PlayerStatus> dispose() override;
  Task<PlayerStatus> seek(Micros position) override;
  Task<std::optional<Micros>> getDuration() override;
  Task<std::optional<Micros>> getCurrentPosition() override;

  PlayerState state() const override;
  std::optional<AudioSource> source() const override;

  Subscription onComplete(std::function<void()> fn) override;
  Subscription onPosition(std::function<void(Micros)> fn) override;
  bool endsRegions() const override { return true; }
  Subscription onPass(std::function<void(int)> fn) override;
  Subscription onError(std::function<void(const std::string&)> fn) override;

 private:
  std::shared_ptr<MixerPlayerCore> _core;
};

}  // namespace corvane
