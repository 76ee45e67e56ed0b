/*
 * Turns volume, mute and fade requests, together with the engine's own reports, into published
 * playback states, and sends the matching volume to the engine. Everything arrives as an event
 * with one handler; the fade timer also posts its steps as events instead of changing the state
 * itself. Handlers read the current volume and mute flag back from the published state, so
 * onMuteToggled has to publish before it calls applyToEngine.
 */
#include "app/state/audio_player_bloc.h"

#include <algorithm>
#include <cmath>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/state/i_audio_repository.h"

namespace corvane {

namespace {

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// The result is ignored: the state already shows the new volume, and a failing engine
// keeps nothing from the next step.
Task<void> setEngineVolume(std::shared_ptr<IAudioRepository> repository, double volume) {
  // The repository is taken by value, so the coroutine shares its ownership and the call can
  // finish after the bloc is gone.
  Task<Result<void>> call = repository->setMasterVolume(volume);
  Result<void> ignored = co_await std::move(call);
  (void)ignored;
}

}  // namespace

AudioPlayerBloc::AudioPlayerBloc(std::shared_ptr<IAudioRepository> repository, Loop& loop)
    : Bloc<AudioPlayerState>(AudioPlayerState()), _repository(std::move(repository)), _loop(loop) {
  on<AudioMasterVolumeChanged>([this](const AudioMasterVolumeChanged& e) { onMasterVolumeChanged(e); });
  on<AudioMuteToggled>([this](const AudioMuteToggled&) { onMuteToggled(); });
  on<AudioVolumeFadeRequested>([this](const AudioVolumeFadeRequested& e) { onFadeRequested(e); });
  on<VolumeFadeTick>([this](const VolumeFadeTick& e) { onFadeTick(e); });
  on<EngineEventReceived>([this](const EngineEventReceived& e) { onEngineEvent(e.event); });
  _engineEvents = _repository->engine().events().listen([this](const EngineEvent& e) { add(EngineEventReceived{e}); });
}

// The timer and subscription callbacks capture `this`, so both are stopped here as well, for a
// bloc destroyed without close().
AudioPlayerBloc::~AudioPlayerBloc() {
  cancelFade();
  _engineEvents.cancel();
}

void AudioPlayerBloc::close() {
  cancelFade();
  _engineEvents.cancel();
  Bloc<AudioPlayerState>::close();
}

void AudioPlayerBloc::cancelFade() {
  _fadeTimer.cancel();
  _fadeTimer = {};
}

void AudioPlayerBloc::applyToEngine(double volume) {
  // Mute changes only what the engine gets. With a master volume of 0.8 the engine receives 0
  // while muted, and 0.8 again after the unmute.
  spawn(setEngineVolume(_repository, state().isMuted() ? 0.0 : volume));
}

void AudioPlayerBloc::onMasterVolumeChanged(const AudioMasterVolumeChanged& e) {
  // A running fade would otherwise overwrite the new volume at its next step.
  cancelFade();
  const double volume = clamp01(e.volume);
  publish(state().copyWith({.masterVolume = volume}));
  applyToEngine(volume);
}

void AudioPlayerBloc::onMuteToggled() {
  publish(state().copyWith({.isMuted = !state().isMuted()}));
  applyToEngine(state().masterVolume());
}

void AudioPlayerBloc::onFadeRequested(const AudioVolumeFadeRequested& e) {
  cancelFade();
  const double target = clamp01(e.targetVolume);
  // Rounds to whole milliseconds: 0.0004 s becomes 0, 0.25 s becomes 250. NaN fails the comparison
  // and also gives 0.
  const Millis durationMs = e.durationSeconds > 0 ? std::llround(e.durationSeconds * 1000.0) : 0;
  if (durationMs <= 0) {
    // Also a duration below half a millisecond: there is no step to take, and a zero
    // duration must not divide the progress.
    publish(state().copyWith({.masterVolume = target}));
    applyToEngine(target);
    return;
  }
  _fade = Fade{state().masterVolume(), target, _loop.now(), durationMs};
  _fadeTimer = _loop.every(kFadeStepMs, [this] { stepFade(); });
}

void AudioPlayerBloc::stepFade() {
  // Progress comes from the clock, not from a count of steps, so late timer calls do not lengthen
  // the fade. From 0.8 to 0.2 over 1000 ms, the step at 250 ms has progress 0.25 and volume 0.65.
  const Millis elapsed = _loop.now() - _fade.startedAt;
  const double progress = std::clamp(static_cast<double>(elapsed) / static_cast<double>(_fade.durationMs), 0.0, 1.0);
  const bool isFinal = progress >= 1.0;
  // The timer stops before the last tick is posted, so no further step follows the final one.
  if (isFinal) cancelFade();
  // The last step lands on the target exactly, whatever the rounding of the steps before.
  const double volume = isFinal ? _fade.to : _fade.from + (_fade.to - _fade.from) * progress;
  add(VolumeFadeTick{volume, isFinal});
}

void AudioPlayerBloc::onFadeTick(const VolumeFadeTick& e) {
  const double volume = clamp01(e.volume);
  // A fade under mute sends 0 at each step, yet its last step still stores the target for a later
  // unmute.
  applyToEngine(volume);
  // Intermediate steps move the engine only; the state takes the target at the end.
  if (e.isFinal) publish(state().copyWith({.masterVolume = volume}));
}

void AudioPlayerBloc::onEngineEvent(const EngineEvent& e) {
  switch (e.type) {
    case EngineEventType::playing:
      publish(state().copyWith({.activeAudioIds = state().idsWith(e.cueId)}));
      break;
    case EngineEventType::stopped:
      publish(state().copyWith({.activeAudioIds = state().idsWithout(e.cueId)}));
      break;
    case EngineEventType::completed:
      publish(state().copyWith(
          {.activeAudioIds = state().idsWithout(e.cueId), .lastCompletedId = std::optional<std::string>(e.cueId)}));
      break;
    case EngineEventType::error:
      // An error also ends the cue's active entry, without waiting for a stopped event. A report
      // with no message gets a default text.
      publish(state().copyWith({.activeAudioIds = state().idsWithout(e.cueId),
                             .lastError = std::optional<AudioPlayerError>(
                                 AudioPlayerError{e.cueId, e.message.value_or("Erro desconhecido")})}));
      break;
    // A paused cue stays among the active ids.
    case EngineEventType::preloaded:
    case EngineEventType::paused:
      break;
  }
}

}  // namespace corvane
