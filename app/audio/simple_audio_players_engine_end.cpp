// How a playback ends: position watches, the end fallback timer, loop passes and natural
// ends.
#include <algorithm>
#include <cmath>

#include "app/audio/audio_debug.h"
#include "app/audio/player_calls.h"
#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"

namespace corvane {

namespace {

// A position this far before the start point means the platform wrapped to the top of the
// file.
constexpr double kWrapToleranceSeconds = 0.25;
// A reported position this far before the end point is "well before" it.
constexpr double kFallbackToleranceSeconds = 0.25;
// Positions come about every 20 ms while a player plays; one older than this says the
// reports have stopped, which is what the fallback exists for.
constexpr Millis kFreshPositionMs = 1000;

Micros wholeMillisMicros(double seconds) {
  return static_cast<Micros>(std::llround(seconds * 1000.0)) * 1000;
}

double clampBetween(double v, double lo, double hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

}  // namespace

void SimpleAudioPlayersEngine::noteKnownPosition(CueState& cs, double seconds) {
  cs.knownPosition = seconds;
  cs.knownPositionAt = _loop.now();
}

void SimpleAudioPlayersEngine::subscribeCompletion(const std::string& id, const PlayerRef& player,
                                                   std::int64_t playbackId) {
  std::weak_ptr<EnginePlayer> weak = player;
  cue(id).completionSubscription =
      player->platform->onComplete([this, id, weak, playbackId] { onNaturalEnd(id, weak, playbackId); });
}

Task<bool> SimpleAudioPlayersEngine::tellRegion(PlayerRef player, PlaybackRegion region) {
  // A voice that cannot take the region still plays; the watches end it instead.
  const PlayerStatus st = co_await calls::status(player->platform->setRegion(region));
  co_return st.ok;
}

Task<void> SimpleAudioPlayersEngine::prepareStart(std::string id, PlayerRef player, double startAt) {
  const PlaybackRegion head{startAt, 0, 1};
  const AliveToken alive = lifetime();
  const bool taken = co_await tellRegion(player, head);
  if (!taken || !alive || !isCurrent(id, player)) co_return;
  player->preparedStart = startAt;
  player->preparedRegion = head;
}

// --- arming ---

void SimpleAudioPlayersEngine::armEndHandling(const std::string& id, const PlayerRef& player, const PlayOptions& o) {
  CueState& cs = cue(id);
  const double startAt = o.startAt > 0 ? o.startAt : 0;
  const double endAt = o.endAt > 0 ? o.endAt : 0;
  const bool hasEnd = endAt > 0;
  const std::optional<double> loadedSeconds =
      cs.duration ? std::optional<double>(static_cast<double>(*cs.duration / 1000) / 1000.0) : std::nullopt;

  Watch w;
  w.startAt = startAt;
  w.endAt = endAt;
  w.fadeOut = o.fadeOut;
  w.voiceEnds = cs.voiceEnds;
  w.busy = std::make_shared<bool>(false);
  bool fallback = false;
  if (!o.loop) {
    cs.boundEnd = endAt;
    const std::optional<double> end = hasEnd ? std::optional<double>(endAt) : loadedSeconds;
    if (end && (hasEnd || o.fadeOut > 0)) {
      w.kind = Watch::Kind::end;
      w.end = *end;
      w.fadeStart = o.fadeOut > 0 ? clampBetween(*end - o.fadeOut, startAt, *end) : *end;
    }
    fallback = hasEnd;
  } else if (o.loopCount < 1) {
    cs.boundEnd = endAt;
    // A voice that loops the region itself needs no seeks from here.
    if ((hasEnd || startAt > 0) && !cs.voiceEnds) w.kind = Watch::Kind::loopRegion;
  } else {
    cs.boundEnd = 0;  // the pass count decides when a counted loop ends
    w.kind = Watch::Kind::countedLoop;
    w.end = hasEnd ? endAt : loadedSeconds.value_or(0);
  }

  // Every playback reports its positions: they feed the watch, the fallback's check and the
  // position query, whichever watch (if any) is armed.
  std::weak_ptr<EnginePlayer> weak = player;
  if (w.kind == Watch::Kind::countedLoop && cs.voiceEnds)
    cs.passSubscription = player->platform->onPass([this, id, weak](int left) { onVoicePass(id, weak, left); });
  cs.positionSubscription =
      player->platform->onPosition([this, id, weak, w](Micros position) { onPosition(id, weak, w, position); });

  if (fallback) {
    const Millis window = static_cast<Millis>(std::llround((endAt - startAt) * 1000.0)) + kFallbackMarginMs;
    if (window > 0) armFallback(id, player, window, window, endAt);
  }
}

// --- position watches ---

void SimpleAudioPlayersEngine::onPosition(std::string id, std::weak_ptr<EnginePlayer> weak, const Watch& w,
                                          Micros position) {
  const double pos = static_cast<double>(position / 1000) / 1000.0;
  PlayerRef player = weak.lock();
  if (_disposed || !player || !isCurrent(id, player)) return;
  CueState* cs = findCue(id);
  if (!cs) return;
  // A position that has not moved says nothing new: a voice whose device is gone keeps
  // reporting where it stopped, and the fallback must see those reports grow old.
  if (!cs->knownPosition || *cs->knownPosition != pos) noteKnownPosition(*cs, pos);
  if (player->platform->state() != PlayerState::playing) return;

  switch (w.kind) {
    case Watch::Kind::none:
      return;
    case Watch::Kind::end: {
      if (cs->endHandled) return;
      if (w.fadeOut > 0 && pos >= w.fadeStart && pos < w.end) {
        cs->endHandled = true;
        if (audioDebugEnabled())
          audioDebug("🔊 [EndAt→FadeOut] " + id + " em " + formatSeconds(w.fadeStart) +
                     "s (posição: " + formatSeconds(pos) + "s)");
        startFadeOut(id, player, w.fadeOut, [this, id, weak] { spawn(finishPlayback(id, weak.lock())); });
      } else if (!w.voiceEnds && w.endAt > 0 && pos >= w.endAt) {
        // A voice that cuts the region reports its own end (the natural end below), to the
        // frame; positions only decide it for one that does not.
        cs->endHandled = true;
        if (audioDebugEnabled())
          audioDebug("🔊 [EndAt→Complete] " + id + " em " + formatSeconds(w.endAt) +
                     "s (posição real: " + formatSeconds(pos) + "s)");
        spawn(finishPlayback(id, player));
      }
      return;
    }
    case Watch::Kind::loopRegion: {
      if (*w.busy) return;
      if ((w.endAt > 0 && pos >= w.endAt) || (w.startAt > 0 && pos < w.startAt - kWrapToleranceSeconds)) {
        *w.busy = true;
        if (audioDebugEnabled()) audioDebug("🔊 [EndAt→Loop] " + id + " seek → " + formatSeconds(w.startAt) + "s");
        spawn(seekLoopStart(id, player, w.startAt, w.busy));
      }
      return;
    }
    case Watch::Kind::countedLoop: {
      if (cs->endHandled || *w.busy) return;
      const int left = cs->loopsLeft.value_or(1);
      if (left <= 1 && w.fadeOut > 0 && w.end > 0) {
        const double fadeStart = clampBetween(w.end - w.fadeOut, w.startAt, w.end);
        if (pos >= fadeStart) {
          cs->endHandled = true;
          startFadeOut(id, player, w.fadeOut, [this, id, weak] { spawn(finishPlayback(id, weak.lock())); });
        }
      } else if (!w.voiceEnds && w.endAt > 0 && pos >= w.endAt) {
        // A voice that plays the passes itself must not be restarted: that would add one.
        *w.busy = true;
        spawn(runLoopPass(id, player, w.busy));
      }
      return;
    }
  }
}

Task<void> SimpleAudioPlayersEngine::seekLoopStart(std::string id, PlayerRef player, double startAt,
                                                   std::shared_ptr<bool> busy) {
  const AliveToken alive = lifetime();
  const PlayerStatus st = co_await calls::status(player->platform->seek(wholeMillisMicros(startAt)));
  if (st.ok && alive && isCurrent(id, player))
    if (CueState* cs = findCue(id)) noteKnownPosition(*cs, startAt);
  *busy = false;
}

Task<void> SimpleAudioPlayersEngine::runLoopPass(std::string id, PlayerRef player, std::shared_ptr<bool> busy) {
  co_await loopPassEnded(std::move(id), std::move(player));
  *busy = false;
}

// --- end fallback ---

void SimpleAudioPlayersEngine::armFallback(const std::string& id, const PlayerRef& player, Millis fireIn, Millis window,
                                           double endAt) {
  std::weak_ptr<EnginePlayer> weak = player;
  cue(id).endFallbackTimer.reset(
      _loop.after(fireIn, [this, id, weak, window, endAt] { onFallbackFired(id, weak, window, endAt); }));
}

void SimpleAudioPlayersEngine::onFallbackFired(std::string id, std::weak_ptr<EnginePlayer> weak, Millis window,
                                               double endAt) {
  PlayerRef player = weak.lock();
  if (_disposed || !player || !isCurrent(id, player)) return;
  CueState* cs = findCue(id);
  if (!cs || cs->endHandled) return;
  if (player->platform->state() != PlayerState::playing) {
    // Paused (or not yet resumed): give it another full window.
    armFallback(id, player, window, window, endAt);
    return;
  }
  // A pause and resume or a seek back moves the end later than this timer assumed; while the
  // player keeps reporting a position well before the end point, wait for the rest.
  // The estimate runs on from the last report, so reports that die after a re-arm end the
  // cue at the next firing.
  const Millis age = _loop.now() - cs->knownPositionAt;
  if (cs->knownPosition && age <= kFreshPositionMs) {
    const double estimate = *cs->knownPosition + static_cast<double>(age) / 1000.0;
    if (estimate < endAt - kFallbackToleranceSeconds) {
      const Millis rest = static_cast<Millis>(std::llround((endAt - estimate) * 1000.0)) + kFallbackMarginMs;
      armFallback(id, player, rest, window, endAt);
      return;
    }
  }
  cs->endHandled = true;
  if (audioDebugEnabled()) audioDebug("🔊 [EndAt→Fallback] " + id + " (timer de segurança)");
  spawn(finishPlayback(id, player));
}

// --- ends ---

void SimpleAudioPlayersEngine::onNaturalEnd(std::string id, std::weak_ptr<EnginePlayer> weak, std::int64_t playbackId) {
  PlayerRef player = weak.lock();
  if (!player || !isCurrent(id, player)) return;
  CueState* cs = findCue(id);
  if (!cs || cs->endHandled) return;
  if (cs->loopsLeft && cs->voiceEnds) {
    // The voice has played every pass it was told; whatever the count here says, the loop
    // is over.
    cs->endHandled = true;
    spawn(finishPlayback(id, player));
    return;
  }
  if (cs->loopsLeft) {
    spawn(loopPassEnded(id, player));
    return;
  }
  if (cs->boundEnd > 0) {
    // The voice stopped at the end point: the same end as the end watch's, which releases.
    cs->endHandled = true;
    spawn(finishPlayback(id, player));
    return;
  }
  cs->preloaded = false;
  cs->endHandled = false;
  // The playback is over; a fallback left running would re-arm for a sound that is done.
  cs->endFallbackTimer.cancel();
  _memory.markCompleted(id);
  publish(EngineEventType::completed, id, std::nullopt, playbackId);
}

void SimpleAudioPlayersEngine::onVoicePass(const std::string& id, const std::weak_ptr<EnginePlayer>& weak,
                                           int passesLeft) {
  PlayerRef player = weak.lock();
  if (_disposed || !player || !isCurrent(id, player)) return;
  CueState* cs = findCue(id);
  if (!cs || !cs->loopsLeft) return;
  // Never up: a finishLoop may have cut the count below what the voice still reports.
  cs->loopsLeft = std::clamp(passesLeft, 1, *cs->loopsLeft);
}

void SimpleAudioPlayersEngine::onPlayerFailed(const std::string& id, const std::weak_ptr<EnginePlayer>& weak,
                                              const std::string& message) {
  PlayerRef player = weak.lock();
  if (_disposed || !player || !isCurrent(id, player)) return;
  if (CueState* cs = findCue(id)) cs->endHandled = true;  // no watch ends it meanwhile
  spawn(failPlayback(id, player, message));
}

Task<void> SimpleAudioPlayersEngine::failPlayback(std::string id, PlayerRef player, std::string message) {
  if (!isCurrent(id, player)) co_return;
  const AliveToken alive = lifetime();
  co_await release(id);
  if (alive) publish(EngineEventType::error, id, message);
}

Task<void> SimpleAudioPlayersEngine::finishPlayback(std::string id, PlayerRef player) {
  if (!isCurrent(id, player)) co_return;
  const std::int64_t ended = playbackId(id);
  const AliveToken alive = lifetime();
  co_await release(id);
  if (alive) publish(EngineEventType::completed, id, std::nullopt, ended);
}

Task<void> SimpleAudioPlayersEngine::loopPassEnded(std::string id, PlayerRef player) {
  if (!isCurrent(id, player)) co_return;
  CueState* cs = findCue(id);
  if (!cs || cs->endHandled) co_return;
  const int left = cs->loopsLeft.value_or(1);
  cs->endHandled = true;
  if (left <= 1) {
    co_await finishPlayback(id, player);
    co_return;
  }
  cs->loopsLeft = left - 1;
  const double startAt = cs->startAt > 0 ? cs->startAt : 0;
  const double endAt = cs->endAt > 0 ? cs->endAt : 0;
  // Keep the voice's own pass count in step with ours.
  const PlaybackRegion rest{startAt, endAt, left - 1};
  const AliveToken alive = lifetime();
  co_await tellRegion(player, rest);
  if (!alive) co_return;
  std::string error;
  PlayerStatus st = co_await calls::status(player->platform->seek(wholeMillisMicros(startAt)));
  if (!alive) co_return;
  if (!st.ok) {
    error = st.error;
  } else if (isCurrent(id, player)) {
    CueState* c = findCue(id);
    if (c) noteKnownPosition(*c, startAt);
    if (c && c->loopsLeft) {
      st = co_await calls::status(player->platform->resume());
      if (!alive) co_return;
      if (!st.ok) error = st.error;
    }
  }
  if (!error.empty() && isCurrent(id, player)) {
    co_await release(id);
    if (!alive) co_return;
    publish(EngineEventType::error, id, error);
  }
  if (isCurrent(id, player))
    if (CueState* c = findCue(id)) c->endHandled = false;
}

}  // namespace corvane
