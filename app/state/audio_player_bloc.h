#pragma once

#include <memory>

#include "app/audio/engine_event.h"
#include "base/loop.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "app/state/audio_player_state.h"

namespace corvane {

class IAudioRepository;

// --- events (values compared field by field) ---

struct AudioMasterVolumeChanged {
  double volume = 0;
  bool operator==(const AudioMasterVolumeChanged&) const = default;
};
struct AudioMuteToggled {
  bool operator==(const AudioMuteToggled&) const = default;
};
// Fades the master volume to the target over the duration; 0 or less sets it at once.
struct AudioVolumeFadeRequested {
  double targetVolume = 0;
  double durationSeconds = 0;
  bool operator==(const AudioVolumeFadeRequested&) const = default;
};

// The playback state: master volume, mute, the sounding audio cues, the last completion and
// the last engine error. It follows the engine's events and puts master volume and mute on
// the engine; it never starts or stops a sound. At most one master fade runs, stepped every
// 50 ms on the loop's monotonic clock; a new fade or a direct change stops the running one
// where it is. Loop thread only; the repository's engine must outlive this holder.
class AudioPlayerBloc final : public Bloc<AudioPlayerState> {
 public:
  static constexpr Millis kFadeStepMs = 50;

  AudioPlayerBloc(std::shared_ptr<IAudioRepository> repository, Loop& loop);
  ~AudioPlayerBloc() override;

  // Stops the fade and the engine subscription, then closes the holder.
  void close() override;

  bool isFading() const { return _fadeTimer.isActive(); }

 private:
  struct VolumeFadeTick {
    double volume = 0;
    bool isFinal = false;
  };
  struct EngineEventReceived {
    EngineEvent event;
  };
  struct Fade {
    double from = 0;
    double to = 0;
    Millis startedAt = 0;
    Millis durationMs = 0;
  };

  void onMasterVolumeChanged(const AudioMasterVolumeChanged& e);
  void onMuteToggled();
  void onFadeRequested(const AudioVolumeFadeRequested& e);
  void onFadeTick(const VolumeFadeTick& e);
  void onEngineEvent(const EngineEvent& e);
  void stepFade();
  void cancelFade();
  // Sets the engine to the volume, or to 0 while muted, without holding up the events.
  void applyToEngine(double volume);

  std::shared_ptr<IAudioRepository> _repository;
  Loop& _loop;
  Subscription _engineEvents;
  Timer _fadeTimer;
  Fade _fade;
};

}  // namespace corvane
