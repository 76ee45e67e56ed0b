// Guarded preload and play, look-ahead and cancellation. The list repair is in
// show_guardian_autocorrect.cpp.
#include "app/execution/show_guardian_service.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/audio/audio_debug.h"
#include "app/audio/audio_diagnostics.h"
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "base/main_loop.h"
#include "app/execution/file_presence.h"

namespace corvane {

namespace {

constexpr const char* kDiagnosticsTag = "Guardian";

// The first `limit` characters (code points, so a title is never cut inside a letter).
std::string utf8Prefix(const std::string& text, std::size_t limit, bool* cut) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character that was already counted, so only the first
    // byte of each character gets past this line.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The test comes before the count goes up, so it hits at the start of the first character too
    // many. With a limit of 15, a text of exactly 15 characters is returned whole and is not
    // marked as cut.
    if (chars == limit) {
      *cut = true;
      return text.substr(0, i);
    }
    ++chars;
  }
  *cut = false;
  return text;
}

std::string shortId(const std::string& id) {
  bool cut = false;
  std::string out = utf8Prefix(id, 15, &cut);
  return cut ? out + "..." : out;
}

// Unlike shortId, this leaves no sign that the text was cut.
std::string shortTitle(const std::string& title) {
  bool cut = false;
  return utf8Prefix(title, 30, &cut);
}

void trace(const std::string& line) {
  audioDebug(line);
}

std::string ms(Millis value) {
  return std::to_string(value);
}

// The engine's play request; only its failure matters to the waiting attempt.
Task<void> issuePlay(IAudioEngine& engine, std::string cueId, PlayOptions options, OneShot<GuardianResult> outcome) {
  bool failed = false;
  try {
    auto request = engine.play(std::move(cueId), std::move(options));
    const EngineStatus status = co_await std::move(request);
    failed = !status.ok;
  } catch (...) {
    failed = true;
  }
  // An accepted request settles nothing, because acceptance does not mean the sound has started;
  // the playing event heard in play() tells that. A thrown error and a status that is not ok both
  // end the attempt at once instead of letting it run into the time-out.
  if (failed) outcome.settle(GuardianResult::failure);
}

}  // namespace

// A field left empty in the changes keeps its present value, so a caller names only what differs;
// this object itself stays as it was.
ShowGuardianConfig ShowGuardianConfig::copyWith(const Changes& c) const {
  ShowGuardianConfig next = *this;
  if (c.preloadTimeoutMs) next.preloadTimeoutMs = *c.preloadTimeoutMs;
  if (c.playTimeoutMs) next.playTimeoutMs = *c.playTimeoutMs;
  if (c.lookAhead) next.lookAhead = *c.lookAhead;
  if (c.parallelPreload) next.parallelPreload = *c.parallelPreload;
  return next;
}

std::string toString(GuardianResult result) {
  switch (result) {
    case GuardianResult::success:
      return "GuardianResult.success";
    case GuardianResult::failure:
      return "GuardianResult.failure";
    case GuardianResult::skipped:
      return "GuardianResult.skipped";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new enumerator is not handled.
  return "GuardianResult.failure";
}

bool isGuardedSoundCue(const SimpleCue& cue) {
  return cue.type() == CueType::audio && !cue.path().empty();
}

ShowGuardianService& ShowGuardianService::instance() {
  // Built on the first call and bound to the main loop; later calls return the same object.
  static ShowGuardianService guardian(mainLoop());
  return guardian;
}

ShowGuardianService::ShowGuardianService(Loop& loop, WallClockMicros wallClockMicros)
    : _loop(loop), _wallClockMicros(std::move(wallClockMicros)) {
  if (!_wallClockMicros) {
    _wallClockMicros = [] {
      const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
      return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
    };
  }
}

// Counts attempts, not cues: two starts of the same cue that are both waiting count as two.
std::size_t ShowGuardianService::playAttemptsInFlight() const {
  std::size_t n = 0;
  for (const auto& [id, tokens] : _playCancelTokens) n += tokens.size();
  return n;
}

// --- attach ---

void ShowGuardianService::attach(IAudioEngine& engine) {
  // The old subscription goes first, so attaching again does not log each error twice. The new
  // listener captures nothing and so does not depend on this object.
  _engineSubscription.cancel();
  _engineSubscription = engine.events().listen([](const EngineEvent& event) {
    if (event.type != EngineEventType::error) return;
    AudioDiagnostics::instance().log(kDiagnosticsTag,
                                     "Engine error: " + event.cueId + " → " + event.message.value_or(""),
                                     DiagnosticLogLevel::error);
  });
  // The flag is tested before the text is put together, here and at the other traces, so that a
  // show without debugging does not pay for building strings.
  if (audioDebugEnabled())
    trace("🛡️ [ShowGuardian v2] Inicializado (preloadTimeout=" + ms(_config.preloadTimeoutMs) +
          "ms, lookAhead=" + std::to_string(_config.lookAhead) + ")");
}

// --- preload ---

Task<GuardianResult> ShowGuardianService::preload(IAudioEngine& engine, SimpleCue cue,
                                                  std::optional<double> startVolume) {
  if (!isGuardedSoundCue(cue)) co_return GuardianResult::success;
  const std::string id = cue.id();
  if (engine.isPlaying(id)) {
    if (audioDebugEnabled()) trace("⏳ [Preload SKIP] " + shortId(id) + " — já está tocando");
    co_return GuardianResult::success;
  }
  if (engine.isPreloaded(id)) {
    if (audioDebugEnabled()) trace("⏳ [Preload SKIP] " + shortId(id) + " — já preloaded");
    co_return GuardianResult::success;
  }
  // Only one load per cue id runs at a time. A caller that joins gets the result of the running
  // load, and its own start volume is not used.
  if (auto it = _inFlightPreloads.find(id); it != _inFlightPreloads.end()) {
    if (audioDebugEnabled()) trace("⏳ [Preload JOIN] " + shortId(id) + " — aguardando existente...");
    // Copied out of the map before waiting: drivePreload erases the entry when the load ends,
    // which would leave the iterator dangling across the wait.
    const OneShot<GuardianResult> running = it->second;
    co_return co_await running.wait();
  }
  OneShot<GuardianResult> pending(_loop);
  // Entered before the load is spawned, so that even a load that ends at once finds its entry to
  // remove. Entered afterwards, a finished load could stay in the map and later calls would join
  // it.
  _inFlightPreloads.emplace(id, pending);
  // The load runs on its own, so that its entry leaves the map the moment it ends, whoever
  // of the waiters is still there to hear about it.
  spawn(drivePreload(engine, std::move(cue), startVolume, pending));
  co_return co_await pending.wait();
}

Task<void> ShowGuardianService::drivePreload(IAudioEngine& engine, SimpleCue cue, std::optional<double> startVolume,
                                             OneShot<GuardianResult> pending) {
  const std::string id = cue.id();
  GuardianResult result = GuardianResult::failure;
  std::exception_ptr error;
  try {
    result = co_await runPreload(engine, std::move(cue), startVolume);
  } catch (...) {
    error = std::current_exception();
  }
  // The entry goes before the waiters are told, so one that calls preload again starts a new load
  // instead of joining the finished one. The identity test makes sure that a load removes only its
  // own entry.
  if (auto it = _inFlightPreloads.find(id); it != _inFlightPreloads.end() && it->second.sameAs(pending))
    _inFlightPreloads.erase(it);
  // An exception is passed on to everyone waiting on this load, the first caller and those who
  // joined alike.
  if (error)
    pending.fail(error);
  else
    pending.settle(result);
}

Task<GuardianResult> ShowGuardianService::runPreload(IAudioEngine& engine, SimpleCue cue,
                                                     std::optional<double> startVolume) {
  // Taken before the file test, so the times in the traces include the wait for the disk. The
  // preload time-out further down covers only the engine's part.
  const Millis started = _loop.now();
  const std::string id = cue.id();
  // The engine goes when the window closes, also while a file check waits.
  const AliveToken engineAlive = engine.lifetime();
  if (audioDebugEnabled()) trace("⏳ [Preload START] " + shortId(id) + " \"" + shortTitle(cue.title()) + "\"");

  if (!isPackagedSoundPath(cue.path())) {
    // On the pool: a sleeping disk or a dead share must not hold up the GO or STOP that
    // comes while it answers. The cue waits for its answer; nothing else does.
    Task<FilePresence> testing = checkFilePresenceInBackground(_loop, cue.path());
    const FilePresence presence = co_await std::move(testing);
    // After each wait the engine is checked before it is used again. A vanished engine counts as
    // skipped, since the cue itself did not fail.
    if (!engineAlive) co_return GuardianResult::skipped;
    // Any answer other than present ends the load here, without asking the engine.
    if (presence != FilePresence::present) {
      if (audioDebugEnabled()) trace("❌ [Preload FAIL] " + shortId(id) + " — arquivo não encontrado");
      co_return GuardianResult::failure;
    }
  }

  PreloadOptions options;
  options.path = cue.path();
  options.endAt = cue.endAt();
  options.startAt = cue.startAt();
  // A given start volume wins even when it is 0, since the test is for presence and not for value.
  // Without one, a cue with volume 0.8 and a fade-in of 2 is loaded at 0, and without the fade-in
  // at 0.8.
  options.volume = startVolume ? *startVolume : (cue.fadeIn() > 0 ? 0.0 : cue.volume());
  // Kept in a local so that the time-out trace names the limit this load ran with, even if the
  // configuration is replaced during the wait.
  const Millis timeoutMs = _config.preloadTimeoutMs;

  std::string errorText;
  bool threw = false;
  // Two levels of empty: the outer one means that the time ran out, the inner one that the engine
  // answered without a value. Both end as failure, but only the first gets the time-out trace.
  std::optional<std::optional<Micros>> outcome;
  try {
    auto load = engine.preload(id, std::move(options));
    outcome = co_await withTimeout(_loop, timeoutMs, std::move(load));
  } catch (...) {
    threw = true;
    errorText = describeException(std::current_exception());
  }
  if (!engineAlive) co_return GuardianResult::skipped;
  const Millis elapsed = _loop.now() - started;
  if (threw) {
    if (audioDebugEnabled()) trace("❌ [Preload FAIL] " + shortId(id) + " " + ms(elapsed) + "ms: " + errorText);
    co_return GuardianResult::failure;
  }
  if (!outcome) {
    if (audioDebugEnabled()) trace("⏱️ [Preload TIMEOUT] " + shortId(id) + " após " + ms(timeoutMs) + "ms");
  }
  if (!outcome || !*outcome) {
    if (audioDebugEnabled()) trace("❌ [Preload FAIL] " + shortId(id) + " " + ms(elapsed) + "ms — engine retornou null");
    co_return GuardianResult::failure;
  }
  if (audioDebugEnabled()) trace("✅ [Preload OK] " + shortId(id) + " " + ms(elapsed) + "ms");
  co_return GuardianResult::success;
}

// --- play ---

// Takes an attempt's token out of the map on every way out of play, errors included.
class ShowGuardianService::TokenRelease {
 public:
  TokenRelease(ShowGuardianService& guardian, std::string cueId, TokenPtr token)
      : _guardian(guardian), _cueId(std::move(cueId)), _token(std::move(token)) {}
  TokenRelease(const TokenRelease&) = delete;
  TokenRelease& operator=(const TokenRelease&) = delete;
  // Runs at each co_return and also when an exception leaves play, so no path has to release the
  // token by hand.
  ~TokenRelease() { _guardian.releaseToken(_cueId, _token); }

 private:
  ShowGuardianService& _guardian;
  std::string _cueId;
  TokenPtr _token;
};

void ShowGuardianService::releaseToken(const std::string& cueId, const TokenPtr& token) {
  auto it = _playCancelTokens.find(cueId);
  if (it == _playCancelTokens.end()) return;
  auto& tokens = it->second;
  // Removes by pointer, so another attempt on the same cue keeps its own token.
  tokens.erase(std::remove(tokens.begin(), tokens.end(), token), tokens.end());
  // Empty lists are dropped, because cancelAllPlays takes a map with entries to mean that attempts
  // are running.
  if (tokens.empty()) _playCancelTokens.erase(it);
}

Task<void> ShowGuardianService::raceWithPreload(IAudioEngine& engine, SimpleCue cue, double volume,
                                                OneShot<GuardianResult> race) {
  GuardianResult result = GuardianResult::failure;
  try {
    result = co_await preload(engine, std::move(cue), volume);
  } catch (...) {
    // A load that throws counts as failed here, so the race is settled on every path and play()
    // does not wait forever.
    result = GuardianResult::failure;
  }
  race.settle(result);
}

Task<GuardianResult> ShowGuardianService::play(IAudioEngine& engine, SimpleCue cue, double volume) {
  // The elapsed time in the final traces therefore includes any preload.
  const Millis started = _loop.now();
  const std::string id = cue.id();
  if (audioDebugEnabled())
    trace("🎵 [Play START] " + shortId(id) + " vol=" + formatSeconds(volume) + " \"" + shortTitle(cue.title()) + "\"");

  auto token = std::make_shared<CancelToken>();
  // Registered before the first wait, so a STOP can reach the attempt from its very beginning. The
  // release object that follows ties the token's removal to the end of this coroutine.
  _playCancelTokens[id].push_back(token);
  TokenRelease release(*this, id, token);
  const AliveToken engineAlive = engine.lifetime();

  if (!engine.isPreloaded(id)) {
    // Whichever comes first: the load or a STOP. A load that loses goes on by itself.
    OneShot<GuardianResult> race(_loop);
    token->onFire([race]() mutable { race.settle(GuardianResult::skipped); });
    spawn(raceWithPreload(engine, cue, volume, race));
    const GuardianResult loaded = co_await race.wait();
    if (!engineAlive) {
      if (audioDebugEnabled()) trace("⏭️ [Play SKIP] " + shortId(id) + " — engine encerrado durante preload");
      co_return GuardianResult::skipped;
    }
    // The token is asked as well, because a STOP may fire after the load has settled the race but
    // before this coroutine resumes. The loaded result alone would then let the cue start.
    if (loaded == GuardianResult::skipped || token->fired()) {
      if (audioDebugEnabled()) trace("⏭️ [Play SKIP] " + shortId(id) + " — cancelado durante preload");
      co_return GuardianResult::skipped;
    }
    if (loaded == GuardianResult::failure) {
      if (audioDebugEnabled()) trace("❌ [Play FAIL] " + shortId(id) + " — preload falhou");
      co_return GuardianResult::failure;
    }
  }
  if (token->fired()) {
    if (audioDebugEnabled()) trace("⏭️ [Play SKIP] " + shortId(id) + " — cancelado antes de play()");
    co_return GuardianResult::skipped;
  }

  // Listen before asking, so that a playing event can never slip past.
  OneShot<GuardianResult> outcome(_loop);
  // The engine reports on all cues through one stream, so other ids are ignored. Event types other
  // than playing and error leave the wait running.
  Subscription events = engine.events().listen([outcome, id](const EngineEvent& event) mutable {
    if (event.cueId != id) return;
    if (event.type == EngineEventType::playing)
      outcome.settle(GuardianResult::success);
    else if (event.type == EngineEventType::error)
      outcome.settle(GuardianResult::failure);
  });
  // From here a STOP ends the wait as skipped, but it does not take back the request sent to the
  // engine.
  token->onFire([outcome]() mutable { outcome.settle(GuardianResult::skipped); });

  PlayOptions options;
  options.balance = cue.balance();
  options.endAt = cue.endAt();
  options.fadeIn = cue.fadeIn();
  options.fadeOut = cue.fadeOut();
  options.loop = cue.loop();
  options.loopCount = cue.loopCount();
  options.path = cue.path();
  options.startAt = cue.startAt();
  // The caller's volume is used, not the one stored in the cue.
  options.volume = volume;
  // Spawned and not awaited, so a playing event, an error or a STOP can end the attempt while the
  // request itself is still pending.
  spawn(issuePlay(engine, id, std::move(options), outcome));

  auto settled = outcome.wait();
  // This limit starts only now, after any preload: a load of 7 s followed by a silent engine keeps
  // the caller waiting for about 12 s.
  const std::optional<GuardianResult> waited = co_await withTimeout(_loop, kPlayWaitMs, std::move(settled));
  GuardianResult result = GuardianResult::failure;
  if (waited) {
    result = *waited;
  } else {
    // Settling wakes the wait that withTimeout left behind, so that nothing stays parked.
    outcome.settle(GuardianResult::failure);
    if (audioDebugEnabled())
      trace("⏱️ [Play TIMEOUT] " + shortId(id) + " — " + ms(_config.playTimeoutMs) +
            "ms (nunca emitiu \"playing\")");
  }
  const Millis elapsed = _loop.now() - started;
  if (audioDebugEnabled()) {
    switch (result) {
      case GuardianResult::success:
        trace("✅ [Play OK] " + shortId(id) + " iniciou em " + ms(elapsed) + "ms");
        break;
      case GuardianResult::skipped:
        trace("⏭️ [Play SKIP] " + shortId(id) + " " + ms(elapsed) + "ms — cancelado");
        break;
      case GuardianResult::failure:
        trace("❌ [Play FAIL] " + shortId(id) + " " + ms(elapsed) + "ms");
        break;
    }
  }
  events.cancel();
  co_return result;
}

// --- look-ahead ---

Task<void> ShowGuardianService::preloadInto(IAudioEngine& engine, SimpleCue cue,
                                            std::map<std::string, GuardianResult>* results) {
  // Taken before the cue is moved into the call below. The results map belongs to preloadAhead,
  // which must stay suspended until this task has ended.
  const std::string id = cue.id();
  const GuardianResult result = co_await preload(engine, std::move(cue));
  (*results)[id] = result;
}

Task<std::map<std::string, GuardianResult>> ShowGuardianService::preloadAhead(
    IAudioEngine& engine, std::vector<SimpleCue> cues, std::function<std::int64_t()> currentGeneration,
    std::int64_t generation) {
  std::map<std::string, GuardianResult> results;
  // A look-ahead outlived by the engine ends where it is.
  const AliveToken engineAlive = engine.lifetime();
  // Asked before each cue or group, so a load already running is finished and not broken off.
  // Without a generation function only the end of the engine makes the look-ahead stale.
  const auto stale = [&] { return !engineAlive || (currentGeneration && currentGeneration() != generation); };

  // With fewer than two cues there is nothing to load side by side, so the serial path serves them
  // as well.
  if (!_config.parallelPreload || cues.size() < 2) {
    for (const SimpleCue& cue : cues) {
      if (stale()) co_return results;
      if (!isGuardedSoundCue(cue)) continue;
      if (engine.isPlaying(cue.id())) {
        results[cue.id()] = GuardianResult::success;
        continue;
      }
      const GuardianResult result = co_await preload(engine, cue);
      results[cue.id()] = result;
    }
    co_return results;
  }

  // Seven cues give the groups 0 to 2, 3 to 5 and 6 alone; the minimum below keeps the last group
  // inside the list.
  for (std::size_t first = 0; first < cues.size(); first += kPreloadGroupSize) {
    if (stale()) co_return results;
    const std::size_t end = std::min(cues.size(), first + kPreloadGroupSize);
    std::vector<Task<void>> loads;
    for (std::size_t i = first; i < end; ++i) {
      const SimpleCue& cue = cues[i];
      // Cues passed over still take up a place in their group, so a group may start fewer than
      // three loads. A cue that is already playing gets no entry on this path.
      if (!isGuardedSoundCue(cue) || engine.isPlaying(cue.id())) continue;
      loads.push_back(preloadInto(engine, cue, &results));
    }
    // The next group starts only when the whole group is done. This limits the loads running at
    // once and keeps the results map alive for as long as a task writes to it.
    co_await whenAll(std::move(loads));
  }
  co_return results;
}

// --- cancellation ---

void ShowGuardianService::cancelAllPlays() {
  // With no attempt running, nothing is logged either.
  if (_playCancelTokens.empty()) return;
  // Fire from a copy: the attempts take their own tokens out of the map as they end.
  std::vector<TokenPtr> tokens;
  for (const auto& [id, list] : _playCancelTokens) tokens.insert(tokens.end(), list.begin(), list.end());
  for (const TokenPtr& token : tokens) token->fire();
  AudioDiagnostics::instance().log(kDiagnosticsTag,
                                   "⛔ cancelAllPlays — " + std::to_string(tokens.size()) + " tentativa(s) cancelada(s)",
                                   DiagnosticLogLevel::warning);
}

void ShowGuardianService::cancelPlaysFor(const std::vector<std::string>& cueIds) {
  for (const std::string& id : cueIds) {
    auto it = _playCancelTokens.find(id);
    if (it == _playCancelTokens.end()) continue;
    // Copied for the same reason as in cancelAllPlays: an attempt that ends may change or erase
    // this list during the loop. The copied pointers also keep each token alive while it fires.
    const std::vector<TokenPtr> tokens = it->second;
    for (const TokenPtr& token : tokens) token->fire();
    AudioDiagnostics::instance().log(kDiagnosticsTag, "⛔ cancelPlaysFor " + shortId(id), DiagnosticLogLevel::warning);
  }
}

}  // namespace corvane
