// Fades: the fade-in and fade-out ramps of the fade multiplier and the fades of a cue's
// gain. Each is a run of cosine steps 50 ms apart. The voice is handed all of a cue's
// running fades at once as a program of timed steps, so that the steps land on time in the
// audio thread however busy the loop is; the loop's 50 ms timers then only note the values
// the engine reports and run the end actions. A voice that cannot take a program is
// stepped from the loop instead, one volume call per step.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/audio/player_calls.h"
#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"

namespace corvane {

namespace {
double clamp01(double v) {
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
}  // namespace

double SimpleAudioPlayersEngine::FadeLane::valueAt(int k) const {
  if (k >= steps) return to;
  if (k <= 0) return from;
  return from + (to - from) * (1.0 - std::cos(std::numbers::pi * k / steps)) / 2.0;
}

int SimpleAudioPlayersEngine::FadeLane::stepAt(Millis t) const {
  if (t <= startedAt) return 0;
  return static_cast<int>(std::min<Millis>(steps, (t - startedAt) / kStepMs));
}

int SimpleAudioPlayersEngine::FadeLane::advance(Millis now) {
  // One step per tick, as the fade is defined; a loop that was held up catches up with the
  // time gone by, since the voice did not wait for it.
  ticks = std::max(ticks + 1, stepAt(now));
  return std::min(ticks, steps);
}

// --- the program ---

std::vector<VolumeStep> SimpleAudioPlayersEngine::fadeSteps(const std::string& id, Millis now, bool levelNow) const {
  std::vector<VolumeStep> steps;
  const CueState* cs = findCue(id);
  if (!cs) return steps;
  std::vector<Millis> times;
  for (const auto* lane : {&cs->ramp, &cs->gainFade}) {
    if (!*lane) continue;
    const FadeLane& l = **lane;
    for (int k = l.stepAt(now) + 1; k <= l.steps; ++k) times.push_back(l.startedAt + k * kStepMs);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // The level _effectiveVolume gives once the loop has reached `t`.
  const auto levelAt = [this, cs](Millis t) {
    const double fade = cs->ramp ? cs->ramp->valueAt(cs->ramp->stepAt(t)) : cs->fadeMultiplier.value_or(1.0);
    const double gain = cs->gainFade ? cs->gainFade->valueAt(cs->gainFade->stepAt(t)) : cs->gain.value_or(1.0);
    return clamp01(clamp01(cs->volume.value_or(1.0) * gain * _masterVolume) * fade);
  };
  if (levelNow) steps.push_back({0, levelAt(now)});
  for (const Millis t : times) steps.push_back({(t - now) * 1000, levelAt(t)});
  return steps;
}

void SimpleAudioPlayersEngine::handFadesToVoice(const std::string& id, const PlayerRef& player) {
  CueState& cs = cue(id);
  cs.voiceFades = false;
  if (!player || player->refusesPrograms) return;
  std::vector<VolumeStep> steps = fadeSteps(id, _loop.now(), false);
  if (steps.empty()) return;
  cs.voiceFades = true;
  spawn(sendFadeProgram(id, player, ++cs.fadeProgram, std::move(steps)));
}

Task<void> SimpleAudioPlayersEngine::sendFadeProgram(std::string id, PlayerRef player, std::uint64_t serial,
                                                     std::vector<VolumeStep> steps) {
  const AliveToken alive = lifetime();
  const PlayerStatus st = co_await calls::status(player->platform->setVolumeProgram(std::move(steps)));
  if (st.ok) co_return;
  player->refusesPrograms = true;
  if (!alive || !isCurrent(id, player)) co_return;
  CueState* cs = findCue(id);
  if (!cs || cs->fadeProgram != serial) co_return;
  // Stepped from the loop from here on, from the level of this instant.
  cs->voiceFades = false;
  co_await applyVolume(id, player);
}

Task<void> SimpleAudioPlayersEngine::applyLevel(std::string id, PlayerRef player) {
  if (!player) co_return;
  CueState* cs = findCue(id);
  if (cs && (cs->ramp || cs->gainFade) && cs->voiceFades && !player->refusesPrograms) {
    // The fades still running are laid again from this level, or setting the level alone
    // would end them in the voice.
    std::vector<VolumeStep> steps = fadeSteps(id, _loop.now(), true);
    const std::uint64_t serial = ++cs->fadeProgram;
    co_await sendFadeProgram(id, player, serial, std::move(steps));
    co_return;
  }
  co_await applyVolume(id, player);
}

// --- ramps of the fade multiplier ---

void SimpleAudioPlayersEngine::cancelRamp(CueState& cs) {
  cs.rampTimer.cancel();
  cs.rampTarget.reset();
  cs.rampSerial = 0;
  cs.ramp.reset();
}

void SimpleAudioPlayersEngine::startFadeOut(const std::string& id, const PlayerRef& player, double seconds,
                                            std::function<void()> endAction) {
  const double from = cue(id).fadeMultiplier.value_or(1.0);
  startRamp(id, player, from, 0.0, seconds, std::move(endAction));
}

void SimpleAudioPlayersEngine::startRamp(const std::string& id, const PlayerRef& player, double from, double to,
                                         double seconds, std::function<void()> endAction) {
  CueState& cs = cue(id);
  cancelRamp(cs);
  const int steps = rampSteps(seconds);
  const std::uint64_t serial = ++_rampSerials;
  cs.rampSerial = serial;
  cs.rampTarget = to;
  cs.fadeMultiplier = from;
  cs.ramp = FadeLane{_loop.now(), steps, from, to};
  handFadesToVoice(id, player);
  std::weak_ptr<EnginePlayer> weak = player;
  cs.rampTimer.reset(_loop.every(kStepMs, [this, id, weak, to, steps, serial, endAction] {
    CueState* c = findCue(id);
    if (!c || c->rampSerial != serial || !c->ramp) return;
    const int k = c->ramp->advance(_loop.now());
    const bool loopSteps = !c->voiceFades;
    if (k >= steps || _disposed) {
      // A program cut short by disposal lands at the end value at once as well.
      const bool landNow = loopSteps || k < steps;
      cancelRamp(*c);
      c->fadeMultiplier = to;
      // The end action runs now rather than after the last volume call: a start of the
      // same cue in between must not be released by a fade that is already over.
      if (landNow) spawn(applyVolume(id, weak.lock()));
      if (endAction) endAction();
      return;
    }
    c->fadeMultiplier = c->ramp->valueAt(k);
    if (loopSteps) spawn(applyRampStep(id, weak.lock(), serial, endAction));
  }));
}

Task<void> SimpleAudioPlayersEngine::applyRampStep(std::string id, PlayerRef player, std::uint64_t serial,
                                                   std::function<void()> endAction) {
  if (!player) co_return;
  const AliveToken alive = lifetime();
  const PlayerStatus st = co_await calls::status(player->platform->setVolume(effectiveVolume(id)));
  // The end action may reach into the engine as well.
  if (st.ok || !alive) co_return;
  CueState* c = findCue(id);
  if (!c || c->rampSerial != serial) co_return;
  // A player that refuses the volume keeps its level; the ramp ends there, and a fade-out
  // still ends its playback.
  cancelRamp(*c);
  if (endAction) endAction();
}

// --- gain fades ---

void SimpleAudioPlayersEngine::cancelGainFade(CueState& cs) {
  cs.gainTimer.cancel();
  cs.gainFade.reset();
}

void SimpleAudioPlayersEngine::startGainFade(const std::string& id, const PlayerRef& player, double from, double to,
                                             double seconds) {
  const int steps = rampSteps(seconds);
  CueState& cs = cue(id);
  cs.gainFade = FadeLane{_loop.now(), steps, from, to};
  handFadesToVoice(id, player);
  std::weak_ptr<EnginePlayer> weak = player;
  cs.gainTimer.reset(_loop.every(kStepMs, [this, id, weak, to, steps] {
    CueState* c = findCue(id);
    if (!c || !c->gainFade) return;
    const int k = c->gainFade->advance(_loop.now());
    const bool loopSteps = !c->voiceFades;
    if (k >= steps || _disposed) {
      const bool landNow = loopSteps || k < steps;
      cancelGainFade(*c);
      c->gain = to;
      if (landNow) spawn(applyVolume(id, weak.lock()));
      return;
    }
    c->gain = c->gainFade->valueAt(k);
    if (loopSteps) spawn(applyVolume(id, weak.lock()));
  }));
}

}  // namespace corvane
