// Operations on a cue that is already loaded: pause and resume, loop exit, seek, gain,
// master volume and forced unload.
#include <algorithm>
#include <cmath>

#include "app/audio/audio_debug.h"
#include "app/audio/player_calls.h"
#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"

namespace corvane {

namespace {
double clamp01(double v) {
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
std::string percent(double v) {
  return std::to_string(std::llround(v * 100));
}
}  // namespace

Task<void> SimpleAudioPlayersEngine::pause(std::string id) {
  PlayerRef p = playerOf(id);
  if (!p) co_return;
  const AliveToken alive = lifetime();
  {
    CueState& cs = cue(id);
    const std::optional<double> target = cs.rampTarget;
    cs.rampTarget.reset();
    if (cs.rampTimer.active()) {
      // The cut ramp lands on its target at once. A cut fade-out into the cue's own end
      // leaves that end to come: the watches and the natural end take it up after a resume.
      if (target && *target == 0.0 && cs.endHandled) cs.endHandled = false;
      cancelRamp(cs);
      if (target) {
        cs.fadeMultiplier = *target;
        co_await applyLevel(id, p);
      }
    }
  }
  if (!alive || !isCurrent(id, p)) co_return;
  const bool wasPlaying = p->platform->state() == PlayerState::playing;
  const PlayerStatus st = co_await calls::status(p->platform->pause());
  if (!alive) co_return;
  if (!st.ok) {
    publish(EngineEventType::error, id, "PausePlay: " + st.error);
    co_return;
  }
  if (wasPlaying) _memory.markPaused(id);
  publish(EngineEventType::paused, id);
}

Task<void> SimpleAudioPlayersEngine::togglePause(std::string id) {
  PlayerRef p = playerOf(id);
  if (!p) co_return;
  const AliveToken alive = lifetime();
  if (p->platform->state() == PlayerState::playing) {
    const PlayerStatus st = co_await calls::status(p->platform->pause());
    if (!alive) co_return;
    if (!st.ok) {
      publish(EngineEventType::error, id, "PausePlay: " + st.error);
      co_return;
    }
    _memory.markPaused(id);
    publish(EngineEventType::paused, id);
    co_return;
  }
  const PlayerStatus st = co_await calls::status(p->platform->resume());
  if (!alive) co_return;
  if (!st.ok) {
    publish(EngineEventType::error, id, "PausePlay: " + st.error);
    co_return;
  }
  _memory.markPlaying(id);
  if (isCurrent(id, p)) {
    // As for play: a stop whose fade a pause cut took the completion subscription along.
    CueState& cs = cue(id);
    if (!cs.completionSubscription) subscribeCompletion(id, p, playbackId(id));
  }
  publish(EngineEventType::playing, id, std::nullopt, playbackId(id));
}

Task<EngineResult<bool>> SimpleAudioPlayersEngine::finishLoop(std::string id) {
  PlayerRef p = playerOf(id);
  if (!p || p->platform->state() != PlayerState::playing) co_return EngineResult<bool>::of(false);
  CueState& cs = cue(id);
  const double startAt = cs.startAt > 0 ? cs.startAt : 0;
  if (cs.loopsLeft) {
    cs.loopsLeft = 1;
    const PlaybackRegion lastPass{startAt, cs.endAt > 0 ? cs.endAt : 0, 1};  // named for g++ 12, as elsewhere
    co_await tellRegion(p, lastPass);
    co_return EngineResult<bool>::of(true);
  }
  const AliveToken alive = lifetime();
  const PlayerStatus st = co_await calls::status(p->platform->setReleaseMode(ReleaseMode::release));
  if (!st.ok) co_return EngineResult<bool>::failure(st.error);
  if (!alive) co_return EngineResult<bool>::of(false);  // the engine went, and the sound with it
  if (isCurrent(id, p)) {
    CueState& c = cue(id);
    // No longer bound by the loop region or end point: the sound plays to the end of the
    // file and ends naturally. Positions are still noted for the position query.
    c.boundEnd = 0;
    std::weak_ptr<EnginePlayer> weak = p;
    c.positionSubscription =
        p->platform->onPosition([this, id, weak](Micros position) { onPosition(id, weak, Watch{}, position); });
    const PlaybackRegion toTheEnd{startAt, 0, 1};
    co_await tellRegion(p, toTheEnd);
  }
  co_return EngineResult<bool>::of(true);
}

Task<void> SimpleAudioPlayersEngine::seek(std::string id, Micros position) {
  PlayerRef p = playerOf(id);
  if (!p) co_return;
  const Micros at = std::max<Micros>(0, position);
  const AliveToken alive = lifetime();
  const PlayerStatus st = co_await calls::status(p->platform->seek(at));
  if (st.ok && alive && isCurrent(id, p))
    if (CueState* cs = findCue(id)) noteKnownPosition(*cs, static_cast<double>(at) / 1'000'000.0);
}

Task<void> SimpleAudioPlayersEngine::forceUnload(std::string id) {
  if (_disposed) co_return;
  if (audioDebugEnabled()) audioDebug("🔊 [ForceUnload] " + id + " — invalidando preload");
  co_await release(id);
}

// --- volume ---

Task<void> SimpleAudioPlayersEngine::setGain(std::string id, double gainValue, double fadeSeconds) {
  if (_disposed) co_return;
  const double target = clamp01(gainValue);
  CueState& cs = cue(id);
  cancelGainFade(cs);
  PlayerRef p = playerOf(id);
  if (!p) {
    cs.gain = target;
    co_return;
  }
  if (!(fadeSeconds > 0)) {
    if (audioDebugEnabled()) audioDebug("🔊 [AudioGain] " + id + " → " + percent(target) + "% (imediato)");
    cs.gain = target;
    co_await applyLevel(id, p);
    co_return;
  }
  const double from = cs.gain.value_or(1.0);
  if (audioDebugEnabled())
    audioDebug("🔊 [AudioGain] " + id + " " + percent(from) + "% → " + percent(target) + "% em " +
               formatSeconds(fadeSeconds) + "s");
  startGainFade(id, p, from, target, fadeSeconds);
}

Task<void> SimpleAudioPlayersEngine::setMasterVolume(double volume) {
  const double v = clamp01(volume);
  _masterVolume = v;
  _startMasterVolume = v;
  std::vector<Task<void>> applies;
  for (const auto& [id, player] : _players) applies.push_back(applyLevel(id, player));
  co_await whenAll(std::move(applies));
}

}  // namespace corvane
