// The show's master volume, mute and master fades.
//
// The master volume is applied once, by the engine. The computer's own output volume is left
// where the operator set it: driving it to the master as well would multiply the two (a
// master of 50 % would sound as 25 %).
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/state/audio_player_bloc.h"

namespace corvane {

namespace {

constexpr double kFadeReachedWithin = 0.001;
constexpr Millis kFadeGuardMarginMs = 1000;

}  // namespace

void CorvaneHomePageState::applyMaster() {
  _mirror.sendControl("master", std::nullopt, _f.isMuted ? 0.0 : _f.settings.masterVolume);
  try {
    _deps.audioPlayerBloc->add(AudioMasterVolumeChanged{_f.settings.masterVolume});
    _audio.syncStartMaster();
  } catch (...) {
    logW("VOLUME", "_applyMaster falhou: " + describeException(std::current_exception()));
  }
}

void CorvaneHomePageState::setMasterVolume(double volume) {
  _f.settings.masterVolume = std::clamp(volume, 0.0, 1.0);
  requestRebuild();
  applyMaster();
}

void CorvaneHomePageState::toggleMute() {
  _f.isMuted = !_f.isMuted;
  requestRebuild();
  _deps.audioPlayerBloc->add(AudioMuteToggled{});
  _mirror.sendControl("master", std::nullopt, _f.isMuted ? 0.0 : _f.settings.masterVolume);
}

void CorvaneHomePageState::fadeMasterVolume(double target, double seconds) {
  const double level = std::clamp(target, 0.0, 1.0);
  _mirror.sendControl("master", std::nullopt, target, seconds);
  // Cues started during the fade begin at the level it is heading for.
  _audio.noteMasterVolumeTarget(level);
  _deps.audioPlayerBloc->add(AudioVolumeFadeRequested{target, seconds});

  if (seconds > 0) {
    // The holder steps the engine; the screen takes the new level once it is reached, or
    // gives up waiting a second after the fade should have ended.
    auto watch = std::make_shared<Subscription>();
    auto guard = std::make_shared<Timer>();
    const AliveToken alive = _alive.token();
    *watch = _deps.audioPlayerBloc->listen([this, alive, level, watch, guard](const AudioPlayerState& state) {
      if (std::abs(state.masterVolume() - level) > kFadeReachedWithin) return;
      guard->cancel();
      if (alive && _mounted) {
        _f.settings.masterVolume = level;
        requestRebuild();
        _audio.syncStartMaster();
      }
      watch->cancel();
    });
    const Millis limit = kFadeGuardMarginMs + static_cast<Millis>(std::llround(seconds * 1000.0));
    *guard = _loop.after(limit, [watch] { watch->cancel(); });
    // A holder already at the target publishes nothing more: the fade is reached now.
    if (std::abs(_deps.audioPlayerBloc->state().masterVolume() - level) <= kFadeReachedWithin) {
      guard->cancel();
      watch->cancel();
      _f.settings.masterVolume = level;
      requestRebuild();
      _audio.syncStartMaster();
    }
  } else {
    _f.settings.masterVolume = level;
    requestRebuild();
    _audio.syncStartMaster();
  }
  logI("VOLUME_FADE", "🎚️ Fade do master para " + std::to_string(std::llround(target * 100)) + "% em " +
                          home_rules::decimal(seconds) + "s");
}

}  // namespace corvane
