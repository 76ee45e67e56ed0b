// Loading, starting and stopping cues: preload, play, stop, fadeOutAll, panicStopAll.
#include <algorithm>
#include <cmath>

#include "app/audio/audio_debug.h"
#include "app/audio/audio_diagnostics.h"
#include "app/audio/player_calls.h"
#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"

namespace corvane {

namespace {

double clamp01(double v) {
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

Micros secondsToWholeMillisMicros(double seconds) {
  return static_cast<Micros>(std::llround(seconds * 1000.0)) * 1000;
}

std::string durationText(const std::optional<Micros>& d) {
  return d ? std::to_string(*d / 1000) : std::string("unknown");
}

}  // namespace

// --- preload ---

Task<std::optional<Micros>> SimpleAudioPlayersEngine::preload(std::string id, PreloadOptions o) {
  if (_disposed) co_return std::nullopt;
  if (PlayerRef p = playerOf(id)) {
    const PlayerState state = p->platform->state();
    if (state == PlayerState::playing || state == PlayerState::paused) {
      if (audioDebugEnabled())
        audioDebug("🔊 [Preload SKIP] " + id +
                   (state == PlayerState::playing ? " — já está tocando" : " — pausado (posição preservada)"));
      co_return co_await knownDuration(id, p);
    }
    const CueState* cs = findCue(id);
    if (cs && cs->preloaded && p->platform->source()) {
      if (audioDebugEnabled()) audioDebug("🔊 [Preload SKIP] " + id + " — já preloaded");
      // Loaded for another start point: the GO will play from this one, so that is where
      // the head must be decoded.
      const double startAt = std::max(0.0, o.startAt);
      if (startAt != p->preparedStart) {
        const AliveToken alive = lifetime();
        co_await prepareStart(id, p, startAt);
        if (!alive) co_return std::nullopt;
      }
      co_return co_await knownDuration(id, p);
    }
  }
  co_return co_await loadAfresh(std::move(id), std::move(o));
}

Task<std::optional<Micros>> SimpleAudioPlayersEngine::loadAfresh(std::string id, PreloadOptions o) {
  const AliveToken alive = lifetime();
  // A load that waited for room while the engine was disposed makes no player at all.
  if (!_players.contains(id)) co_await evictLeastRecentlyUsed();
  if (!alive || _disposed) co_return std::nullopt;
  co_await release(id);
  if (!alive || _disposed) co_return std::nullopt;

  std::unique_ptr<PlatformAudioPlayer> platform;
  std::string createError = "audio playback unavailable";
  if (_plugin) {
    try {
      platform = _plugin->createPlayer();
    } catch (...) {
      createError = describeException(std::current_exception());
    }
  }
  if (!platform) {
    // Nothing to register or release: report it like any other failed load.
    if (audioDebugEnabled()) audioDebug("🔊 [Preload FAIL] " + id + ": " + createError);
    publish(EngineEventType::error, id, "Preload failed: " + createError);
    co_return std::nullopt;
  }

  auto player = std::make_shared<EnginePlayer>();
  player->platform = std::move(platform);
  _players.set(id, player);
  const std::int64_t myId = nextPlaybackId(id);
  const auto registration = _memory.registerPlayer(id, AudioFingerprint{o.path, o.startAt, o.endAt});
  subscribeCompletion(id, player, myId);
  {
    std::weak_ptr<EnginePlayer> weak = player;
    player->errorSubscription = player->platform->onError(
        [this, alive, id, weak](const std::string& message) {
          if (alive) onPlayerFailed(id, weak, message);
        });
  }
  // Also when the engine went: its player is then let go on its own.
  auto stale = [this, &alive, &id, myId] { return !alive || _disposed || playbackId(id) != myId; };

  std::string error;
  do {
    AudioSource source;
    if (o.path.rfind("assets/", 0) == 0) {
      // The platform resolves "assets/..." keys in the application's assets folder.
      source = AudioSource{AudioSource::Kind::Asset, o.path};
    } else {
      Task<bool> testing = _fileExists(o.path);
      const bool exists = co_await std::move(testing);
      if (stale()) {
        co_await letGo(alive, this, id, player);
        co_return std::nullopt;
      }
      if (!exists) {
        error = "Arquivo não encontrado: " + o.path;
        break;
      }
      source = AudioSource{AudioSource::Kind::File, o.path};
    }
    if (o.startAt > 0) {
      // Told before the source, so the load decodes the head from where the GO will play.
      co_await prepareStart(id, player, o.startAt);
      if (stale()) {
        co_await letGo(alive, this, id, player);
        co_return std::nullopt;
      }
    }
    PlayerStatus st = co_await calls::status(player->platform->setSource(source));
    if (!st.ok) {
      error = st.error;
      break;
    }
    if (stale()) {
      co_await letGo(alive, this, id, player);
      co_return std::nullopt;
    }
    CueState& cs = cue(id);
    cs.volume = clamp01(o.volume);
    st = co_await calls::status(player->platform->setVolume(startVolume(id)));
    if (!st.ok) {
      error = st.error;
      break;
    }
    if (stale()) {
      co_await letGo(alive, this, id, player);
      co_return std::nullopt;
    }
    _lastUsed.set(id, _loop.now());
    {
      CueState& c = cue(id);
      c.startAt = o.startAt;
      c.endAt = o.endAt;
    }
    const std::optional<Micros> duration = co_await calls::optional(player->platform->getDuration());
    if (stale()) {
      co_await letGo(alive, this, id, player);
      co_return std::nullopt;
    }
    CueState& done = cue(id);
    done.hasDuration = true;
    done.duration = duration;
    done.preloaded = true;
    _memory.markLoaded(id, registration);
    if (audioDebugEnabled()) audioDebug("🔊 [Preload OK] " + id + " (" + durationText(duration) + "ms)");
    publish(EngineEventType::preloaded, id);
    co_return duration.value_or(0);
  } while (false);

  if (!stale()) {
    _memory.markFailed(id, registration);
    if (audioDebugEnabled()) audioDebug("🔊 [Preload FAIL] " + id + ": " + error);
    publish(EngineEventType::error, id, "Preload failed: " + error);
  }
  co_await letGo(alive, this, id, player);
  co_return std::nullopt;
}

// --- play ---

Task<EngineStatus> SimpleAudioPlayersEngine::play(std::string id, PlayOptions o) {
  if (_disposed) co_return EngineStatus::success();
  const AliveToken alive = lifetime();
  const std::int64_t generation = _panicGeneration;

  PlayerRef p = playerOf(id);
  if (!p || !p->platform->source()) {
    if (o.path.empty()) co_return EngineStatus::failure("Sem áudio carregado e sem path fornecido para id=" + id);
    if (audioDebugEnabled()) audioDebug("🔊 [Play] Preload inline para " + id);
    // Named: g++ 12 destroys a braced temporary argument of an awaited call twice.
    const PreloadOptions loadOptions{o.path, o.endAt, o.startAt, o.volume};
    const auto loaded = co_await preload(id, loadOptions);
    if (!alive || _disposed || _panicGeneration != generation) co_return EngineStatus::success();
    if (!loaded) co_return EngineStatus::failure("Falha no preload inline para id=" + id);
    p = playerOf(id);
    if (!p) co_return EngineStatus::failure("Player desapareceu após preload inline");
  }
  // Besides a panic, a stop, unload or eviction of this cue while the start waits makes
  // it moot: resuming a released player would sound after its stopped event.
  auto aborted = [this, &alive, &id, &p, generation] {
    return !alive || _disposed || _panicGeneration != generation || !isCurrent(id, p);
  };

  {
    CueState& cs = cue(id);
    cancelRamp(cs);
    cs.loopsLeft.reset();
    if (o.loop && o.loopCount >= 1) cs.loopsLeft = std::min(o.loopCount, kMaxLoopPasses);
  }
  const bool counted = o.loop && o.loopCount >= 1;
  const ReleaseMode mode = !o.loop ? ReleaseMode::release : (counted ? ReleaseMode::stop : ReleaseMode::loop);
  PlayerStatus st = co_await calls::status(p->platform->setReleaseMode(mode));
  // An overtaken start says nothing, also when the released player refused the command.
  if (aborted()) co_return EngineStatus::success();
  if (!st.ok) co_return EngineStatus::failure(st.error);

  // A voice that cuts the region itself ends the cue and plays its passes to the sample;
  // for any other the watches armed below do.
  const PlaybackRegion region{std::max(0.0, o.startAt), std::max(0.0, o.endAt),
                              !o.loop ? 1 : (counted ? std::min(o.loopCount, kMaxLoopPasses) : 0)};
  bool regionTaken = p->preparedRegion == region;  // told by the load, nothing played since
  p->preparedRegion.reset();
  if (!regionTaken) regionTaken = co_await tellRegion(p, region);
  if (aborted()) co_return EngineStatus::success();
  cue(id).voiceEnds = regionTaken && p->platform->endsRegions();

  const bool restartFromTop = p->platform->state() == PlayerState::completed;
  double start = 0;
  {
    CueState& cs = cue(id);
    cs.volume = clamp01(o.volume);
    cs.balance = std::isnan(o.balance) ? 0.0 : std::clamp(o.balance, -1.0, 1.0);
    start = startVolume(id);
    cs.startAt = o.startAt;
    cs.endAt = o.endAt;
  }
  co_await calls::status(p->platform->setBalance(cue(id).balance.value_or(0)));
  if (aborted()) co_return EngineStatus::success();
  // A sound that ran to its end restarts from the top even without a start point.
  if (o.startAt > 0 || restartFromTop) {
    const Micros at = o.startAt > 0 ? secondsToWholeMillisMicros(o.startAt) : 0;
    const PlayerStatus seeked = co_await calls::status(p->platform->seek(at));
    if (seeked.ok && !aborted()) noteKnownPosition(cue(id), static_cast<double>(at) / 1'000'000.0);
  }
  if (aborted()) co_return EngineStatus::success();

  if (o.fadeIn > 0) {
    st = co_await calls::status(p->platform->setVolume(0));
    if (aborted()) co_return EngineStatus::success();
    if (!st.ok) co_return EngineStatus::failure(st.error);
    st = co_await calls::status(p->platform->resume());
    if (aborted()) co_return EngineStatus::success();
    if (!st.ok) co_return EngineStatus::failure(st.error);
    startRamp(id, p, 0.0, 1.0, o.fadeIn, {});
  } else {
    // A fade cut short earlier may have left the multiplier low; a cut start is at full
    // level, so later gain or master changes must not drop it back.
    cue(id).fadeMultiplier = 1.0;
    st = co_await calls::status(p->platform->setVolume(start));
    if (aborted()) co_return EngineStatus::success();
    if (!st.ok) co_return EngineStatus::failure(st.error);
    st = co_await calls::status(p->platform->resume());
    if (aborted()) co_return EngineStatus::success();
    if (!st.ok) co_return EngineStatus::failure(st.error);
    // Setting the start volume ended a gain fade in the voice; the rest of it goes on.
    if (cue(id).gainFade) handFadesToVoice(id, p);
  }

  _lastUsed.set(id, _loop.now());
  {
    CueState& cs = cue(id);
    cs.endFallbackTimer.cancel();
    cs.positionSubscription.cancel();
    cs.passSubscription.cancel();
    cs.endHandled = false;
    // A stop whose fade was cut by a pause took the completion subscription with it.
    if (!cs.completionSubscription) subscribeCompletion(id, p, playbackId(id));
  }
  armEndHandling(id, p, o);
  _memory.markPlaying(id);
  if (audioDebugEnabled()) {
    std::string line = "🔊 [Play] " + id + " vol=" + std::to_string(std::llround(start * 100)) + "%";
    if (o.loop) line += " LOOP";
    if (o.fadeIn > 0) line += " fadeIn=" + formatSeconds(o.fadeIn) + "s";
    if (o.endAt > 0) line += " endAt=" + formatSeconds(o.endAt) + "s";
    audioDebug(line);
  }
  publish(EngineEventType::playing, id, std::nullopt, playbackId(id));
  co_return EngineStatus::success();
}

// --- stop ---

Task<void> SimpleAudioPlayersEngine::stop(std::string id, double fadeSeconds) {
  PlayerRef p = playerOf(id);
  if (!p) co_return;
  {
    CueState& cs = cue(id);
    cancelRamp(cs);
    cs.positionSubscription.cancel();
    cs.passSubscription.cancel();
    cs.endFallbackTimer.cancel();
    cs.endHandled = false;
    cs.completionSubscription.cancel();
  }
  if (fadeSeconds > 0 && p->platform->state() == PlayerState::playing) {
    if (audioDebugEnabled()) audioDebug("🔊 [Stop] " + id + " fadeOut=" + formatSeconds(fadeSeconds) + "s");
    startFadeOut(id, p, fadeSeconds, [this, id, p] { spawn(stopFadeEnded(id, p)); });
    co_return;
  }
  if (audioDebugEnabled()) audioDebug("🔊 [Stop] " + id + " (imediato)");
  const AliveToken alive = lifetime();
  co_await release(id);
  if (alive) publish(EngineEventType::stopped, id);
}

Task<void> SimpleAudioPlayersEngine::stopFadeEnded(std::string id, PlayerRef player) {
  const AliveToken alive = lifetime();
  co_await release(id, std::move(player));
  if (alive) publish(EngineEventType::stopped, id);
}

Task<void> SimpleAudioPlayersEngine::fadeOutAll(double fadeSeconds) {
  std::vector<Task<void>> stops;
  for (const auto& id : _players.keys()) stops.push_back(stop(id, fadeSeconds));
  co_await whenAll(std::move(stops));
}

// --- panic ---

Task<void> SimpleAudioPlayersEngine::panicStopAll() {
  ++_panicGeneration;
  for (auto& [id, cs] : _cues) {
    cancelRamp(cs);
    cancelGainFade(cs);
    cs.gain.reset();
    cs.endFallbackTimer.cancel();
    cs.positionSubscription.cancel();
    cs.passSubscription.cancel();
    cs.endHandled = false;
  }
  std::vector<std::pair<std::string, PlayerRef>> taken;
  for (const auto& id : _players.keys()) taken.emplace_back(id, detach(id));
  for (auto& [id, cs] : _cues) cs.preloaded = false;
  for (const auto& [id, player] : taken) publish(EngineEventType::stopped, id);
  if (taken.empty()) co_return;

  auto pending = std::make_shared<std::vector<std::string>>();
  std::vector<Task<void>> teardowns;
  for (const auto& [id, player] : taken) {
    pending->push_back(id);
    teardowns.push_back(panicTeardown(id, player, pending));
  }
  Task<void> all = whenAll(std::move(teardowns));
  const bool confirmed = co_await withTimeout(_loop, kPanicWaitMs, std::move(all));
  if (confirmed || pending->empty()) {
    if (audioDebugEnabled())
      audioDebug("🔊 [PanicStop] " + std::to_string(taken.size()) +
                 " players — mute/stop nativo confirmado dentro do prazo");
    co_return;
  }
  AudioDiagnostics::instance().log(
      "audio",
      "⚠️ panicStopAll: " + std::to_string(pending->size()) + " player(s) não confirmaram mute/stop nativo em " +
          std::to_string(kPanicWaitMs) +
          "ms — comandos foram iniciados e seguem em background, mas silêncio NÃO está confirmado para eles.",
      DiagnosticLogLevel::warning);
  if (audioDebugEnabled())
    audioDebug("🔊 [PanicStop] TIMEOUT (" + std::to_string(kPanicWaitMs) +
               "ms) aguardando mute/stop nativo — segue em background");
}

namespace {
Task<void> panicMute(std::string id, PlatformAudioPlayer* player) {
  const PlayerStatus st = co_await calls::status(player->setVolume(0));
  if (!st.ok && audioDebugEnabled()) audioDebug("🔊 [PanicStop] mute tardio falhou p/ " + id + ": " + st.error);
}
}  // namespace

Task<void> SimpleAudioPlayersEngine::panicTeardown(std::string id, PlayerRef player,
                                                   std::shared_ptr<std::vector<std::string>> pending) {
  // Mute and teardown go out together: the mute silences at once even where the platform
  // takes its time to stop.
  std::vector<Task<void>> both;
  both.push_back(panicMute(id, player->platform.get()));  // `player` keeps it alive
  both.push_back(disposePlayer(player));
  co_await whenAll(std::move(both));
  pending->erase(std::remove(pending->begin(), pending->end(), id), pending->end());
}

}  // namespace corvane
