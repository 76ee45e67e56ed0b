/*
 * Passes player calls on to a shared core and wraps the results of its operations in Tasks. Calls
 * the core can answer at once go through the small coroutines below, while setSource, setRegion
 * and seek use static functions of the core that take the shared pointer themselves. State queries
 * and subscriptions reach the core directly, without a Task.
 */
#include "platform/audio/mixer_audio_player.h"

#include "platform/audio/mixer_player_core.h"

namespace corvane {

namespace {

// Each operation's frame owns a reference to the core, so a Task kept past the player
// still finds its state.
using Core = std::shared_ptr<MixerPlayerCore>;

// The member pointer lets resume, pause, stop, release and dispose share one coroutine. It awaits
// nothing, so once its body runs the core's call is made and answered without a break.
Task<PlayerStatus> now(Core core, PlayerStatus (MixerPlayerCore::*op)()) { co_return ((*core).*op)(); }
Task<PlayerStatus> withValue(Core core, PlayerStatus (MixerPlayerCore::*op)(double), double value) {
  co_return ((*core).*op)(value);
}
Task<PlayerStatus> withMode(Core core, ReleaseMode mode) { co_return core->setReleaseMode(mode); }
// The steps are taken by value and so live in the coroutine's frame; a reference could outlive the
// caller's vector.
Task<PlayerStatus> withProgram(Core core, std::vector<VolumeStep> steps) { co_return core->setVolumeProgram(steps); }
// An empty optional from the core is passed on as it is, so callers must be ready for a missing
// duration, and likewise for a missing position.
Task<std::optional<Micros>> durationOf(Core core) { co_return core->duration(); }
Task<std::optional<Micros>> positionOf(Core core) { co_return core->position(); }

}  // namespace

MixerAudioPlayer::MixerAudioPlayer(std::shared_ptr<MixerRuntime> runtime)
    : _core(std::make_shared<MixerPlayerCore>(std::move(runtime))) {}

// Calls the core directly, since nobody would be left to await a Task. After an explicit dispose()
// this reaches the core's dispose a second time, so that method has to bear repeating.
MixerAudioPlayer::~MixerAudioPlayer() { _core->dispose(); }

Task<PlayerStatus> MixerAudioPlayer::setSource(AudioSource source) {
  return MixerPlayerCore::setSource(_core, std::move(source));
}
Task<PlayerStatus> MixerAudioPlayer::setVolume(double volume) { return withValue(_core, &MixerPlayerCore::setVolume, volume); }
Task<PlayerStatus> MixerAudioPlayer::setVolumeProgram(std::vector<VolumeStep> steps) {
  return withProgram(_core, std::move(steps));
}
Task<PlayerStatus> MixerAudioPlayer::setBalance(double balance) {
  return withValue(_core, &MixerPlayerCore::setBalance, balance);
}
Task<PlayerStatus> MixerAudioPlayer::setReleaseMode(ReleaseMode mode) { return withMode(_core, mode); }
Task<PlayerStatus> MixerAudioPlayer::setRegion(PlaybackRegion region) { return MixerPlayerCore::setRegion(_core, region); }
Task<PlayerStatus> MixerAudioPlayer::resume() { return now(_core, &MixerPlayerCore::resume); }
Task<PlayerStatus> MixerAudioPlayer::pause() { return now(_core, &MixerPlayerCore::pause); }
Task<PlayerStatus> MixerAudioPlayer::stop() { return now(_core, &MixerPlayerCore::stop); }
Task<PlayerStatus> MixerAudioPlayer::release() { return now(_core, &MixerPlayerCore::release); }
Task<PlayerStatus> MixerAudioPlayer::dispose() { return now(_core, &MixerPlayerCore::dispose); }
// Handing over the shared pointer, not a bare reference to the core, lets a seek still waiting for
// audio outlast this player.
Task<PlayerStatus> MixerAudioPlayer::seek(Micros position) { return MixerPlayerCore::seek(_core, position); }
Task<std::optional<Micros>> MixerAudioPlayer::getDuration() { return durationOf(_core); }
Task<std::optional<Micros>> MixerAudioPlayer::getCurrentPosition() { return positionOf(_core); }

PlayerState MixerAudioPlayer::state() const { return _core->state(); }
std::optional<AudioSource> MixerAudioPlayer::source() const { return _core->source(); }

// Callbacks are registered with the core, not with this object, so the wrapper keeps no list of
// its own.
Subscription MixerAudioPlayer::onComplete(std::function<void()> fn) { return _core->onComplete(std::move(fn)); }
Subscription MixerAudioPlayer::onPosition(std::function<void(Micros)> fn) { return _core->onPosition(std::move(fn)); }
Subscription MixerAudioPlayer::onPass(std::function<void(int)> fn) { return _core->onPass(std::move(fn)); }
Subscription MixerAudioPlayer::onError(std::function<void(const std::string&)> fn) {
  return _core->onError(std::move(fn));
}

}  // namespace corvane
