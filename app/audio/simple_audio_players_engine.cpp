/*
 * Keeps the tables behind the engine and takes cues out of them: _players maps an id to its
 * platform player, _cues holds that id's levels, timers and subscriptions, and _playbackIds holds
 * a counter that detach leaves in place. A release first detaches the id without waiting, then
 * waits while the platform stops and disposes the player, so the id is free for a new load
 * meanwhile. Volume is not stored as a product but worked out from the cue's state each time it is
 * applied. The queries look ids up without creating entries.
 */
#include "app/audio/simple_audio_players_engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/audio/audio_debug.h"
#include "app/audio/player_calls.h"
#include "app/foundation/event_logger.h"
#include "base/async.h"
#include "base/background.h"

namespace corvane {

namespace {

Task<bool> isRegularFileInBackground(Loop& loop, std::string path) {
  Task<bool> asking = runInBackground(loop, [path = std::move(path)] {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return std::filesystem::is_regular_file(path, ec);
  });
  const bool found = co_await std::move(asking);
  co_return found;
}

}  // namespace

SimpleAudioPlayersEngine::SimpleAudioPlayersEngine(Loop& loop, std::shared_ptr<AudioPlaybackPlugin> plugin)
    : _loop(loop), _events(loop) {
  setFileProbe(nullptr);
  setPlaybackPlugin(std::move(plugin));
}

void SimpleAudioPlayersEngine::setFileProbe(FileProbe probe) {
  // Captures the address of the loop itself, not of the engine, so a probe still waiting does not
  // depend on the engine's life.
  if (!probe) probe = [loop = &_loop](std::string path) { return isRegularFileInBackground(*loop, std::move(path)); };
  _fileExists = std::move(probe);
}

SimpleAudioPlayersEngine::~SimpleAudioPlayersEngine() {
  // Whatever resumes from here on finds the engine gone, also when it resumes while the
  // members below are being torn down.
  endLifetime();
  // The subscription's callback holds a bare this, so it has to go before the members it would
  // reach.
  _pluginOutput.cancel();
  // Timers and subscriptions first, while the players they point into still exist.
  _cues.clear();
}

void SimpleAudioPlayersEngine::setPlaybackPlugin(std::shared_ptr<AudioPlaybackPlugin> plugin) {
  // The old subscription ends before the old plugin may be destroyed by the assignment. Players
  // already in _players are left alone, and a null plugin leaves no subscription.
  _pluginOutput.cancel();
  _plugin = std::move(plugin);
  if (_plugin) _pluginOutput = _plugin->onOutputEvent([this](const AudioOutputEvent& e) { onOutputChanged(e); });
}

std::optional<AudioOutputEvent> SimpleAudioPlayersEngine::outputProblem() const {
  return _plugin ? _plugin->outputProblem() : std::nullopt;
}

void SimpleAudioPlayersEngine::onOutputChanged(const AudioOutputEvent& event) {
  try {
    EventLogger& log = _eventLog ? *_eventLog : EventLogger::instance();
    switch (event.kind) {
      case AudioOutputEvent::Kind::lost:
        log.warning("AUDIO", "Saída de áudio perdida: " + event.output + " (" + event.reason + ")");
        break;
      case AudioOutputEvent::Kind::missing:
        log.warning("AUDIO", "Saída de áudio indisponível: " + event.reason);
        break;
      case AudioOutputEvent::Kind::back:
        log.info("AUDIO", "Saída de áudio de volta: " + event.output);
        break;
    }
  } catch (...) {
    // The output's news still reach the screen when the log cannot take them.
  }
  _outputEvents.notify(event);
}

// --- lifecycle ---

Task<void> SimpleAudioPlayersEngine::init() {
  _disposed = false;
  // Spawned rather than awaited, so init completes without waiting for the platform. After its
  // first wait warmUp uses only its local player, which never enters _players.
  spawn(warmUp());
  co_return;
}

Task<void> SimpleAudioPlayersEngine::warmUp() {
  // Opens the platform's audio path before the first cue needs it; failing here changes nothing.
  if (!_plugin) co_return;
  std::shared_ptr<PlatformAudioPlayer> player;
  try {
    player = _plugin->createPlayer();
  } catch (...) {
    co_return;
  }
  if (!player) co_return;
  // Muted before resume, so that opening the output cannot be heard.
  co_await calls::status(player->setVolume(0));
  co_await calls::status(player->resume());
  co_await calls::status(player->dispose());
}

Task<void> SimpleAudioPlayersEngine::dispose() {
  // Set before the releases, because publish drops events while it is true; init clears it again.
  _disposed = true;
  for (auto& [id, cs] : _cues) cancelRamp(cs);
  std::vector<Task<void>> releases;
  // Walks the ids rather than the map, since release erases from _players. State held for an id
  // without a player, such as a gain set before its load, is not dropped here.
  for (const auto& id : _players.keys()) releases.push_back(release(id));
  co_await whenAll(std::move(releases));
  // The stream stays open: the engine outlives the screen that disposes it, and the
  // listeners of the other services must hear it again after the next init.
}

void SimpleAudioPlayersEngine::configure(const EngineConfig& config) {
  // An absent field keeps its current value. Lowering the limit releases no player at this point.
  if (config.maxPlayers) _maxPlayers = *config.maxPlayers;
  if (config.aggressiveCleanup) _aggressiveCleanup = *config.aggressiveCleanup;
  if (audioDebugEnabled())
    audioDebug("🔊 [AudioPlayers] AdaptiveConfig: maxPlayers=" + std::to_string(_maxPlayers) +
               ", aggressiveCleanup=" + (_aggressiveCleanup ? "true" : "false"));
}

// --- tables ---

SimpleAudioPlayersEngine::PlayerRef SimpleAudioPlayersEngine::playerOf(const std::string& id) const {
  const PlayerRef* p = _players.find(id);
  return p ? *p : nullptr;
}

// The pointer stays valid while other cues are added, but not once detach erases this one, so look
// it up again after a wait.
SimpleAudioPlayersEngine::CueState* SimpleAudioPlayersEngine::findCue(const std::string& id) {
  auto it = _cues.find(id);
  return it == _cues.end() ? nullptr : &it->second;
}

const SimpleAudioPlayersEngine::CueState* SimpleAudioPlayersEngine::findCue(const std::string& id) const {
  auto it = _cues.find(id);
  return it == _cues.end() ? nullptr : &it->second;
}

SimpleAudioPlayersEngine::CueState& SimpleAudioPlayersEngine::cue(const std::string& id) {
  return _cues[id];
}

// Compares identity, not id: a cue reloaded under the same id has another player, and null is
// never current.
bool SimpleAudioPlayersEngine::isCurrent(const std::string& id, const PlayerRef& player) const {
  return player && playerOf(id) == player;
}

std::int64_t SimpleAudioPlayersEngine::nextPlaybackId(const std::string& id) {
  return ++_playbackIds[id];
}

std::int64_t SimpleAudioPlayersEngine::playbackId(const std::string& id) const {
  auto it = _playbackIds.find(id);
  return it == _playbackIds.end() ? 0 : it->second;
}

// Runs without a wait, so no other step on the loop sees the tables half changed. The raised
// playback id outdates waiting steps: one that noted 3 now finds 4, and a later load continues
// from there.
SimpleAudioPlayersEngine::PlayerRef SimpleAudioPlayersEngine::detach(const std::string& id) {
  nextPlaybackId(id);
  // Dropping the cue's state cancels its ramps, gain fade, fallback timer and subscriptions.
  _cues.erase(id);
  _lastUsed.erase(id);
  _memory.unregister(id);
  PlayerRef player = playerOf(id);
  _players.erase(id);
  return player;
}

Task<void> SimpleAudioPlayersEngine::disposePlayer(PlayerRef player) {
  // No wait lies between this test and the flag, so two paths releasing the same player cannot
  // both tear it down.
  if (!player || player->disposing) co_return;
  player->disposing = true;
  auto* p = player->platform.get();
  // The statuses are ignored on purpose: a failed stop must not keep release and dispose from
  // being called. The player parameter keeps p valid through the three waits.
  co_await calls::status(p->stop());
  co_await calls::status(p->release());
  co_await calls::status(p->dispose());
}

Task<void> SimpleAudioPlayersEngine::release(std::string id, PlayerRef only) {
  // A caller that names a player which has since been replaced disposes just that one; the newer
  // player and its cue state stay. With a null `only`, whatever the id holds now is released.
  if (only && !isCurrent(id, only)) {
    co_await disposePlayer(std::move(only));
    co_return;
  }
  // Even without a player the id is detached, which drops its cue state and raises its playback
  // id. No engine member is used after this line.
  PlayerRef player = detach(id);
  if (player) co_await disposePlayer(std::move(player));
}

Task<void> SimpleAudioPlayersEngine::letGo(AliveToken alive, SimpleAudioPlayersEngine* engine, std::string id,
                                          PlayerRef player) {
  // The engine pointer may dangle, so it is used only after the token has been checked.
  if (alive) {
    co_await engine->release(std::move(id), std::move(player));
    co_return;
  }
  co_await disposePlayer(std::move(player));
}

void SimpleAudioPlayersEngine::publish(EngineEventType type, const std::string& id, std::optional<std::string> message,
                                    std::optional<std::int64_t> extra) {
  if (_disposed || _events.isClosed()) return;
  _events.add(EngineEvent{type, id, std::move(message), EngineKind::audioPlayers, extra});
}

// --- volume arithmetic ---

namespace {
double clamp01(double v) {
  // NaN is caught first because std::clamp would hand it back unchanged.
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}
}  // namespace

double SimpleAudioPlayersEngine::effectiveVolume(const std::string& id) const {
  const CueState* cs = findCue(id);
  const double volume = cs && cs->volume ? *cs->volume : 1.0;
  const double gain = cs && cs->gain ? *cs->gain : 1.0;
  const double fade = cs && cs->fadeMultiplier ? *cs->fadeMultiplier : 1.0;
  // The inner clamp makes a fade start from the audible level: with a product of 2.0 and a fade of
  // 0.5 the result is 0.5, where a single outer clamp would still give 1.0. Normally 0.8 * 0.5 *
  // 0.5 gives 0.2, and a fade of 0.5 makes it 0.1.
  return clamp01(clamp01(volume * gain * _masterVolume) * fade);
}

// Leaves out the fade multiplier and uses _startMasterVolume, which can differ from _masterVolume
// until the two are synchronised.
double SimpleAudioPlayersEngine::startVolume(const std::string& id) const {
  const CueState* cs = findCue(id);
  const double volume = cs && cs->volume ? *cs->volume : 1.0;
  const double gain = cs && cs->gain ? *cs->gain : 1.0;
  return clamp01(volume * gain * _startMasterVolume);
}

Task<void> SimpleAudioPlayersEngine::applyVolume(std::string id, PlayerRef player) {
  if (!player) co_return;
  co_await calls::status(player->platform->setVolume(effectiveVolume(id)));
}

Task<std::optional<Micros>> SimpleAudioPlayersEngine::knownDuration(std::string id, PlayerRef player) {
  // A load may have noted that there is no duration; the optional is then empty and the player is
  // asked.
  if (const CueState* cs = findCue(id); cs && cs->duration) co_return cs->duration;
  co_return co_await calls::optional(player->platform->getDuration());
}

// --- queries ---

bool SimpleAudioPlayersEngine::isPlaying(const std::string& id) const {
  auto p = playerOf(id);
  return p && p->platform->state() == PlayerState::playing;
}

bool SimpleAudioPlayersEngine::isPreloaded(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs && cs->preloaded && _players.contains(id);
}

std::optional<Micros> SimpleAudioPlayersEngine::cachedDuration(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs ? cs->duration : std::nullopt;
}

Task<std::optional<Micros>> SimpleAudioPlayersEngine::getDuration(std::string id) {
  auto p = playerOf(id);
  if (!p) co_return std::nullopt;
  co_return co_await calls::optional(p->platform->getDuration());
}

Task<std::optional<Micros>> SimpleAudioPlayersEngine::getPosition(std::string id) {
  auto p = playerOf(id);
  if (!p) co_return std::nullopt;
  co_return co_await calls::optional(p->platform->getCurrentPosition());
}

Task<std::vector<std::string>> SimpleAudioPlayersEngine::playingCueIds() {
  std::vector<std::string> ids;
  for (const auto& [id, player] : _players)
    if (player->platform->state() == PlayerState::playing) ids.push_back(id);
  co_return ids;
}

std::optional<Micros> SimpleAudioPlayersEngine::knownPosition(const std::string& id) const {
  const CueState* cs = findCue(id);
  if (!cs || !cs->knownPosition || !_players.contains(id)) return std::nullopt;
  // The last noted position, not advanced by the time since. Rounded rather than cut, so 1.25 s
  // gives 1250000 even if the product falls slightly short.
  return static_cast<Micros>(std::llround(*cs->knownPosition * 1'000'000.0));
}

std::optional<double> SimpleAudioPlayersEngine::fadeMultiplier(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs ? cs->fadeMultiplier : std::nullopt;
}

std::optional<double> SimpleAudioPlayersEngine::gain(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs ? cs->gain : std::nullopt;
}

std::optional<int> SimpleAudioPlayersEngine::loopsLeft(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs ? cs->loopsLeft : std::nullopt;
}

// Covers the ramp of the fade multiplier only; a running gain fade does not count.
bool SimpleAudioPlayersEngine::isRamping(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs && cs->rampTimer.active();
}

bool SimpleAudioPlayersEngine::hasEndFallback(const std::string& id) const {
  const CueState* cs = findCue(id);
  return cs && cs->endFallbackTimer.active();
}

int SimpleAudioPlayersEngine::rampSteps(double seconds) {
  // Written as a negation so that NaN also gives one step, along with zero and negative lengths.
  if (!(seconds > 0)) return 1;
  // The small allowance keeps 0.15 s at 3 steps although 0.15 * 1000 / 50 is a hair above 3.
  const double steps = std::ceil(seconds * 1000.0 / static_cast<double>(kStepMs) - 1e-9);
  if (steps < 1) return 1;
  // Compared as a double before the cast, since a huge or infinite length would not fit an int.
  // 0.12 s is 2.4 steps and gives 3; 12 s would be 240 and gives 200.
  if (steps > kMaxSteps) return kMaxSteps;
  return static_cast<int>(steps);
}

}  // namespace corvane
