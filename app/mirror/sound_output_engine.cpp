/*
 * Turns the client's play, stop, control and playlist messages into audio engine calls. Plays read
 * their cue from a cache by id, which is filled from the stored playlist on a miss and cleared
 * when the playlist changes. Cues are loaded again after they stop or complete, so that the next
 * play finds them ready. Coroutines that touch members after a wait hold a weak reference to the
 * alive flag, because this object may be destroyed meanwhile.
 */
#include "app/mirror/sound_output_engine.h"

#include <cmath>
#include <stdexcept>

#include "base/async.h"

namespace corvane {

namespace {

// A missing key, a value that is not a number, an infinity and a NaN all read as none, so callers
// only have to check the range.
std::optional<double> finiteNumber(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

SoundOutputEngine::SoundOutputEngine(SoundMirrorClient& client, IAudioEngine& engine, ICorvaneStorageService& storage)
    : _client(client), _engine(engine), _storage(storage) {
  _client.onPlay = [this](std::string cueId) { return play(std::move(cueId)); };
  // A cue id takes precedence and stops that cue alone with the given fade. Without one, a fade
  // above 0 fades everything out, and 0 or less stops everything at once.
  _client.onStop = [this](std::optional<std::string> cueId, double fade) -> Task<void> {
    if (cueId) {
      Task<void> stopping = _engine.stop(*cueId, fade);
      co_await std::move(stopping);
    } else if (fade > 0) {
      Task<void> fading = _engine.fadeOutAll(fade);
      co_await std::move(fading);
    } else {
      Task<void> panic = _engine.panicStopAll();
      co_await std::move(panic);
    }
  };
  _client.onControl = [this](Json payload) { return applyControl(std::move(payload)); };
  // A home screen's own hook, when there is one, still runs after the cue is loaded.
  _nextPlaylistChanged = std::move(_client.onPlaylistChanged);
  _client.onPlaylistChanged = [this](SimpleCue cue) -> Task<bool> {
    std::weak_ptr<bool> alive = _alive;
    // Any cue of the list may have changed with it: the others are read afresh at their play.
    _cues.clear();
    _cues.insert_or_assign(cue.id(), cue);
    Task<void> loading = preload(cue);
    co_await std::move(loading);
    // The flag is tested first, because reading the next hook is only valid while this object
    // exists. With no next hook the change counts as handled.
    if (!alive.lock() || !_nextPlaylistChanged) co_return true;
    Task<bool> next = _nextPlaylistChanged(cue);
    co_return co_await std::move(next);
  };
  // The reports of these events are SoundMirrorReporting's.
  _events = _engine.events().listen([this](const EngineEvent& event) {
    // The engine lets a stopped sound go; the next GO of the cue should not wait for a load.
    if (event.type == EngineEventType::stopped || event.type == EngineEventType::completed) {
      // The preload takes its own copy of the cue, so clearing the cache while it is loading does
      // not affect it. Events of cues that are not cached load nothing.
      if (auto it = _cues.find(event.cueId); it != _cues.end()) spawn(preload(it->second));
    }
  });
}

// The installed hooks capture this object, so they are taken off the client before the members go.
// The playlist hook found at construction is handed back to the client.
SoundOutputEngine::~SoundOutputEngine() {
  *_alive = false;
  _client.onPlay = nullptr;
  _client.onStop = nullptr;
  _client.onControl = nullptr;
  _client.onPlaylistChanged = std::move(_nextPlaylistChanged);
}

PlayOptions SoundOutputEngine::playOptionsOf(const SimpleCue& cue) {
  PlayOptions options;
  options.path = cue.path();
  options.volume = cue.volume();
  options.balance = cue.balance();
  options.fadeIn = cue.fadeIn();
  options.fadeOut = cue.fadeOut();
  options.loop = cue.loop();
  options.loopCount = cue.loopCount();
  options.startAt = cue.startAt();
  options.endAt = cue.endAt();
  return options;
}

Task<void> SoundOutputEngine::preload(SimpleCue cue) {
  // A cue that is playing is left alone here; its stopped or completed event brings it back for
  // loading.
  if (_engine.isPreloaded(cue.id()) || _engine.isPlaying(cue.id())) co_return;
  PreloadOptions options;
  options.path = cue.path();
  options.startAt = cue.startAt();
  options.endAt = cue.endAt();
  options.volume = cue.volume();
  Task<std::optional<Micros>> loading = _engine.preload(cue.id(), options);
  co_await std::move(loading);
}

// Returns false when the playlist cannot be loaded, does not hold the cue, or this object ended
// during the load; otherwise the engine's own status decides. Only a cache miss waits for storage.
Task<bool> SoundOutputEngine::play(std::string cueId) {
  std::weak_ptr<bool> alive = _alive;
  auto known = _cues.find(cueId);
  if (known == _cues.end()) {
    Task<std::optional<std::vector<SimpleCue>>> loading = _storage.loadPlaylist(kSoundMirrorPlaylistId);
    std::optional<std::vector<SimpleCue>> cues = co_await std::move(loading);
    if (!alive.lock() || !cues) co_return false;
    for (const auto& cue : *cues) _cues.insert_or_assign(cue.id(), cue);
    known = _cues.find(cueId);
    if (known == _cues.end()) co_return false;
  }
  const SimpleCue cue = known->second;
  Task<EngineStatus> playing = _engine.play(cueId, playOptionsOf(cue));
  EngineStatus status = co_await std::move(playing);
  co_return status.ok;
}

// Values that are missing or out of range leave the engine untouched, but a control naming a cue
// is still answered with a report. Master needs no cue id; every other action does.
Task<void> SoundOutputEngine::applyControl(Json payload) {
  std::weak_ptr<bool> alive = _alive;
  const std::string action = textField(payload, "action").value_or("");
  const std::optional<std::string> cueId = textField(payload, "cueId");
  const std::optional<double> value = finiteNumber(payload, "value");
  double duration = finiteNumber(payload, "duration").value_or(0);
  // An unusable duration becomes an immediate change: -1 and 90,000 both turn into 0, while 86,400
  // is kept.
  if (duration < 0 || duration > 86'400) duration = 0;
  if (action == "master") {
    if (value && *value >= 0 && *value <= 1) {
      // The target is noted before the wait, so the engine already knows it while the volume is
      // being set.
      _engine.noteMasterVolumeTarget(*value);
      Task<void> setting = _engine.setMasterVolume(*value);
      co_await std::move(setting);
    }
  } else if (cueId) {
    if (action == "pause") {
      Task<void> t = _engine.pause(*cueId);
      co_await std::move(t);
    } else if (action == "togglePause") {
      Task<void> t = _engine.togglePause(*cueId);
      co_await std::move(t);
    } else if (action == "seek") {
      if (value && *value >= 0 && *value <= 86'400'000) {
        // The value arrives in milliseconds and the engine seeks in microseconds: 1,500 becomes
        // 1,500,000.
        Task<void> t = _engine.seek(*cueId, static_cast<Micros>(*value * 1000));
        co_await std::move(t);
      }
    } else if (action == "gain") {
      if (value && *value >= 0 && *value <= 1) {
        Task<void> t = _engine.setGain(*cueId, *value, duration);
        co_await std::move(t);
      }
    } else if (action == "finishLoop") {
      Task<EngineResult<bool>> t = _engine.finishLoop(*cueId);
      EngineResult<bool> result = co_await std::move(t);
      // Throwing ends the control here, so the report below is not sent for a loop that could not
      // be finished.
      if (!result.ok() || !*result.value) throw std::runtime_error("Esta troca exige um áudio em loop tocando.");
    }
  }
  if (alive.lock() && cueId) report(*cueId);
}

// With an event, the event alone decides whether the cue is active: playing and paused do, any
// other does not. Paused therefore stays active whatever the engine answers for playing.
void SoundOutputEngine::report(const std::string& cueId, std::optional<EngineEventType> event,
                               std::optional<std::int64_t> playbackId) {
  SoundMirrorPlaybackReport record;
  record.playing = _engine.isPlaying(cueId);
  if (event) {
    record.active = *event == EngineEventType::playing || *event == EngineEventType::paused;
  } else {
    record.active = countsAsActive ? countsAsActive(cueId) : record.playing;
  }
  record.clipped = _engine.isPositionClipped(cueId);
  // Microseconds become milliseconds, so 2,345,000 is reported as 2,345. A position or duration
  // the engine does not know is reported as 0.
  record.positionMs = _engine.knownPosition(cueId).value_or(0) / 1000;
  record.durationMs = _engine.cachedDuration(cueId).value_or(0) / 1000;
  _client.reportPlayback(cueId, record, event, playbackId);
}

// The report hook captures this object, so the hooks must be detached before it is destroyed.
// Until the caller fills in the active cue ids, the periodic tick sends no playback reports, while
// engine events still do.
SoundMirrorReportingHooks SoundOutputEngine::reportingHooks() {
  SoundMirrorReportingHooks hooks;
  SoundMirrorClient* client = &_client;
  hooks.isSoundOutput = [client] { return client->isActive(); };
  hooks.report = [this](const std::string& cueId, std::optional<EngineEventType> event,
                        std::optional<std::int64_t> playbackId) { report(cueId, event, playbackId); };
  return hooks;
}

}  // namespace corvane
