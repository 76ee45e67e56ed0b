/*
 * Runs the playing of cues on a companion device, from copying them there to following their
 * playback. A soundState message makes its sender the companion and fills the map of revisions it
 * holds. Syncing sends one cue and its file at a time and waits until a later soundState names the
 * new revision; playing goes ahead only while the held revision equals the one computed from the
 * cue now. Plays carry a run number, and reports with another number are dropped. Attaching must
 * come first, as it installs the message route and the file transfer.
 */
#include "app/mirror/sound_mirror_host.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/models/module_params.h"
#include "app/library/bundles/sha256.h"
#include "base/background.h"
#include "base/async.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::optional<double> finiteNumber(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> boolField(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> intField(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

// Holds delays, triggers, locks and similar fields at fixed values, so editing them alters neither
// the revision nor the config hash. Both hashes are built on this output: a change in it puts
// stored receipts and synced revisions out of date.
Json mirrorCueJson(const SimpleCue& cue, double volume) {
  SimpleCue::Changes changes;
  changes.volume = volume;
  changes.clearVolumePreset = true;
  changes.delayMs = 0;
  changes.nextDelayMs = 0;
  changes.clearVisualGroup = true;
  changes.triggerNext = false;
  changes.triggerNextInstant = false;
  changes.hasError = false;
  changes.isLocked = false;
  changes.protectUntilFinished = false;
  changes.moduleParams = std::make_shared<const Json>(Json::object());
  Json json = cue.copyWith(changes).toJson();
  json["path"] = "";
  return json;
}

// Identifies the cue's settings and file without reading the sound itself: name, size and write
// time stand in for it. A file saved again with 1200 bytes instead of 1000 gives a new revision,
// which makes the cue unsynced.
std::string soundMirrorRevision(const SimpleCue& cue, double volume) {
  std::int64_t size = -1;
  std::int64_t millis = 0;
  std::error_code ec;
  const fs::path file(cue.path());
  if (fs::is_regular_file(file, ec)) {
    const auto bytes = fs::file_size(file, ec);
    const auto written = fs::last_write_time(file, ec);
    if (!ec) {
      size = static_cast<std::int64_t>(bytes);
      const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
      millis = std::chrono::floor<std::chrono::milliseconds>(since).count();
    }
  }
  const std::string text = json::dump(mirrorCueJson(cue, volume)) + "|" + file.filename().string() + "|" +
                           std::to_string(size) + "|" + std::to_string(millis);
  return sha256Hex(text).substr(0, 24);
}

// Covers the settings alone, at the cue's own volume, with no file facts; the client uses it to
// see whether a stored cue was altered since its receipt.
std::string mirrorConfigHash(const SimpleCue& cue) { return sha256Hex(json::dump(mirrorCueJson(cue, cue.volume()))); }

// The tail starts out completed so that the first syncCue does not wait for a predecessor.
SoundMirrorHost::SoundMirrorHost(Loop& loop, RemoteHostController& controller) : _loop(loop), _controller(controller) {
  _syncTail.complete();
}

SoundMirrorHost::~SoundMirrorHost() {
  *_alive = false;
  if (_audioSync) _controller.companionHandler = nullptr;
}

// May be called again: the transfer host and the subscription are made once, while the
// controller's handler is put back each time.
void SoundMirrorHost::attach() {
  if (!_audioSync) {
    _audioSync = std::make_unique<AudioSyncHost>(_loop, _controller);
    _nextHandler = _audioSync->handler();
    _audioSync->onProgress = [this](const std::string& id, std::int64_t acked, std::int64_t size) {
      onTransferProgress(id, acked, size);
    };
    _controllerSubscription = _controller.listen([this] { onControllerChange(); });
  }
  std::weak_ptr<bool> alive = _alive;
  _controller.companionHandler = [this, alive](const std::string& deviceId, const RemoteMessage& message) {
    if (alive.lock()) route(deviceId, message);
  };
}

// Restricts the role to one device, or lifts the restriction with nullopt. The device is not made
// companion here; that happens when its own soundState arrives.
void SoundMirrorHost::designateCompanion(std::optional<std::string> deviceId) {
  _designated = std::move(deviceId);
  if (_designated && _companionDeviceId && *_companionDeviceId != *_designated) {
    // The old companion no longer receives anything; what it reported says nothing of the new one.
    _companionDeviceId.reset();
    _companionName.clear();
    _syncedRevs.clear();
    _playback.clear();
    _playingCues.clear();
    _previewCues.clear();
    endPendingSyncs(false);
  }
  notify();
}

bool SoundMirrorHost::isCompanionAlive() const {
  if (!_companionDeviceId) return false;
  const auto seen = _controller.lastSeenOf(*_companionDeviceId);
  return seen && _loop.now() - *seen < kCompanionAliveMs;
}

bool SoundMirrorHost::companionConnected() const {
  return _companionDeviceId && _controller.connectedDeviceIds().count(*_companionDeviceId) > 0;
}

bool SoundMirrorHost::send(const std::string& type, Json payload) {
  if (!_companionDeviceId) return false;
  return _controller.sendTo(*_companionDeviceId, makeRemoteMessage(type, std::move(payload)));
}

// Queues syncs by chaining completers: each call waits for the tail it found and leaves its own as
// the new tail. With A running, B waits on A and C on B.
Task<std::optional<std::string>> SoundMirrorHost::syncCue(SimpleCue cue, double volume) {
  Completer previous = _syncTail;
  Completer mine;
  // Must be set before the first wait, or two calls could take the same predecessor and run
  // together.
  _syncTail = mine;
  std::weak_ptr<bool> alive = _alive;
  Task<void> waiting = previous.settled();
  co_await std::move(waiting);
  std::optional<std::string> result;
  if (alive.lock()) {
    try {
      Task<std::optional<std::string>> work = runSync(cue, volume);
      result = co_await std::move(work);
    } catch (...) {
      result.reset();
    }
  }
  // Reached after a failed sync too, since exceptions are caught above; without it the syncs
  // queued behind would wait forever.
  mine.complete();
  co_return result;
}

// Returns the revision once the companion holds it, else nullopt. The steps are hashing, the
// soundCue message, the file transfer, then a wait for handleState to complete the pending entry.
Task<std::optional<std::string>> SoundMirrorHost::runSync(SimpleCue cue, double volume) {
  if (!_companionDeviceId || !_audioSync || !isCompanionAlive()) co_return std::nullopt;
  const std::string rev = soundMirrorRevision(cue, volume);
  if (auto it = _syncedRevs.find(cue.id()); it != _syncedRevs.end() && it->second == rev) co_return rev;
  std::error_code ec;
  if (!fs::is_regular_file(cue.path(), ec)) co_return std::nullopt;

  const std::string cueId = cue.id();
  const std::string device = *_companionDeviceId;
  auto pending = std::make_shared<PendingSync>();
  pending->rev = rev;
  // Registered before anything is sent, so a quick answer from the device finds its entry.
  _pendingSyncs[cueId] = pending;
  _progress = 0.0;
  notify();
  std::weak_ptr<bool> alive = _alive;
  auto cleanUp = [&] {
    if (!alive.lock()) return;
    if (auto it = _pendingSyncs.find(cueId); it != _pendingSyncs.end() && it->second == pending) _pendingSyncs.erase(it);
    _currentTransferId.reset();
    _progress.reset();
    notify();
  };

  const std::string path = cue.path();
  Task<std::optional<std::string>> hashing = runInBackground(_loop, [path] { return sha256OfFile(path); });
  std::optional<std::string> hash = co_await std::move(hashing);
  if (!alive.lock()) co_return std::nullopt;
  std::string ext;
  if (const auto dot = fs::path(path).extension().string(); !dot.empty()) ext = lowercaseHex(dot);
  // The companion may have changed while the worker hashed; the cue must not go to a device this
  // sync was not started for.
  if (!hash || _companionDeviceId != device ||
      !send("soundCue", Json{{"cue", mirrorCueJson(cue, volume)}, {"rev", rev}, {"hash", lowercaseHex(*hash)}, {"ext", ext}})) {
    cleanUp();
    co_return std::nullopt;
  }
  static std::int64_t sequence = 0;
  // The sequence keeps ids apart within one clock value: clock 1700 and sequence 3 give
  // snd_1700003.
  const std::string transferId = "snd_" + std::to_string(_loop.wallNow() * 1000 + (++sequence % 1000));
  _currentTransferId = transferId;
  Task<void> starting = _audioSync->startTransfer(device, transferId, path);
  co_await std::move(starting);
  if (!alive.lock()) co_return std::nullopt;
  // No record right after the start: the manifest did not reach the device (or the file went),
  // so no confirmation can come and the sync ends now instead of at its time limit.
  if (!pending->done.isCompleted() && !_audioSync->hasTransfer(transferId)) {
    cleanUp();
    co_return std::nullopt;
  }
  Task<void> settled = pending->done.settled();
  Task<bool> waiting = withTimeout(_loop, kSoundSyncWaitMs, std::move(settled));
  co_await std::move(waiting);
  if (!alive.lock()) co_return std::nullopt;
  // At the limit the wait for the confirmation is still parked on `done`: ending it unconfirmed
  // lets that waiter go instead of keeping it (and the sync's state) for the rest of the run.
  if (!pending->done.isCompleted()) pending->done.complete();
  const bool confirmed = pending->confirmed;
  cleanUp();
  if (!confirmed) co_return std::nullopt;
  co_return rev;
}

void SoundMirrorHost::onTransferProgress(const std::string& transferId, std::int64_t acked, std::int64_t size) {
  // Progress of other transfers is ignored, and a size of zero would divide by zero. 250 of 1000
  // bytes gives 0.25.
  if (_currentTransferId != transferId || size <= 0) return;
  _progress = static_cast<double>(acked) / static_cast<double>(size);
  notify();
}

// False means the companion does not play this cue: it is not alive, does not hold the current
// revision, the cue was marked in _localOnce, or the message could not be sent.
Task<bool> SoundMirrorHost::playCue(SimpleCue cue, double volume, bool preview) {
  const std::string cueId = cue.id();
  // Erasing uses the mark up, so just this one play is refused.
  if (_localOnce.erase(cueId)) co_return false;
  if (!_companionDeviceId || !isCompanionAlive()) co_return false;
  auto it = _syncedRevs.find(cueId);
  if (it == _syncedRevs.end() || it->second != soundMirrorRevision(cue, volume)) co_return false;
  // A new number per play separates it from earlier ones: after run 5 starts, a late completion
  // from run 4 no longer matches.
  const std::int64_t run = ++_runCounter;
  _runs[cueId] = run;
  // Entered before sending, as reports for cues outside this set are dropped, and taken back if
  // the send fails.
  _playingCues.insert(cueId);
  if (preview)
    _previewCues.insert(cueId);
  else
    _previewCues.erase(cueId);
  const double master = masterVolume ? masterVolume() : 1.0;
  const bool delivered = send("soundPlay", Json{{"cueId", cueId}, {"run", run}, {"master", master}});
  if (!delivered) {
    _playingCues.erase(cueId);
    _previewCues.erase(cueId);
  }
  co_return delivered;
}

// False means that the companion is not alive or the named cue is not playing there. Without a cue
// id the command carries a null cueId and no run.
bool SoundMirrorHost::sendControl(const std::string& action, const std::optional<std::string>& cueId,
                                  std::optional<double> value, double durationSeconds) {
  if (!_companionDeviceId || !isCompanionAlive()) return false;
  if (cueId && !isCuePlaying(*cueId)) return false;
  Json payload = {{"action", action},
                  {"cueId", cueId ? Json(*cueId) : Json(nullptr)},
                  {"value", value ? Json(*value) : Json(nullptr)},
                  {"duration", std::isfinite(durationSeconds) ? durationSeconds : 0.0}};
  if (cueId) payload["run"] = _runs.count(*cueId) ? _runs.at(*cueId) : 0;
  send("soundControl", std::move(payload));
  return true;
}

// Forgets the local state first, even with no connection, so late reports of a stopped cue are
// dropped.
void SoundMirrorHost::stop(const std::optional<std::string>& cueId, double fadeSeconds) {
  if (!cueId) {
    _playingCues.clear();
    _previewCues.clear();
    _playback.clear();
  } else {
    _playingCues.erase(*cueId);
    _previewCues.erase(*cueId);
    _playback.erase(*cueId);
  }
  // Asks for a connection, not for a recent sign of life, so a connected device that has gone
  // quiet is still sent the stop.
  if (!companionConnected()) return;
  send("soundStop", Json{{"cueId", cueId ? Json(*cueId) : Json(nullptr)},
                         {"fade", std::isfinite(fadeSeconds) ? fadeSeconds : 0.0}});
}

bool SoundMirrorHost::isCuePlaying(const std::string& cueId) const {
  return isCompanionAlive() && _playingCues.count(cueId) > 0;
}

std::optional<SoundMirrorPlaybackReport> SoundMirrorHost::lastPlaybackReport(const std::string& cueId) const {
  auto it = _playback.find(cueId);
  if (it == _playback.end()) return std::nullopt;
  return it->second;
}

SoundMirrorStatus SoundMirrorHost::statusOf(const SimpleCue& cue, double volume) const {
  if (!isCompanionAlive()) return SoundMirrorStatus::disconnected;
  auto it = _syncedRevs.find(cue.id());
  return it != _syncedRevs.end() && it->second == soundMirrorRevision(cue, volume) ? SoundMirrorStatus::ready
                                                                                   : SoundMirrorStatus::pending;
}

void SoundMirrorHost::requestState() {
  if (_companionDeviceId && isCompanionAlive()) send("soundState", Json{{"refresh", true}});
}

// Does not ask whether a companion is there: with no held revisions, each enabled cue is returned.
// An unset volumeOf falls back to the cue's own volume.
std::vector<SimpleCue> SoundMirrorHost::cuesNeedingSync(const std::vector<SimpleCue>& cues,
                                                        const std::function<double(const SimpleCue&)>& volumeOf) const {
  std::vector<SimpleCue> out;
  for (const auto& cue : cues) {
    if (!isSoundMirrorEnabled(cue)) continue;
    auto it = _syncedRevs.find(cue.id());
    if (it == _syncedRevs.end() || it->second != soundMirrorRevision(cue, volumeOf ? volumeOf(cue) : cue.volume()))
      out.push_back(cue);
  }
  return out;
}

void SoundMirrorHost::route(const std::string& deviceId, const RemoteMessage& message) {
  if (message.type == "soundState") return handleState(deviceId, message.payload);
  if (message.type == "soundPlayFailed") return handlePlayFailed(deviceId, message.payload);
  if (message.type == "soundPlayback") return handlePlayback(deviceId, message.payload);
  if (message.type == "companionReady") return;
  if (_nextHandler) _nextHandler(deviceId, message);
}

void SoundMirrorHost::endPendingSyncs(bool confirmed) {
  // Works on a copy because a completed sync removes its entry from the map through cleanUp.
  auto pending = _pendingSyncs;
  for (auto& [id, sync] : pending) {
    if (sync->done.isCompleted()) continue;
    sync->confirmed = confirmed;
    sync->done.complete();
  }
}

// Replaces the held revisions with the reported ones, then settles waiting syncs, then informs
// listeners. Without a designated device, whichever device reported last is the companion.
void SoundMirrorHost::handleState(const std::string& deviceId, const Json& payload) {
  // Only the designated device receives the show's sound; a remote control that happens to
  // speak the protocol does not take the files over.
  if (_designated && deviceId != *_designated) return;
  ++_stateVersion;
  const bool changed = _companionDeviceId && *_companionDeviceId != deviceId;
  if (changed) {
    _playback.clear();
    _playingCues.clear();
    _previewCues.clear();
    endPendingSyncs(false);
  }
  _companionDeviceId = deviceId;
  if (auto name = textField(payload, "name"); name && !trimmed(*name).empty()) _companionName = trimmed(*name);

  std::set<std::string> before;
  for (const auto& [id, rev] : _syncedRevs) before.insert(id);
  _syncedRevs.clear();
  if (auto it = payload.find("cues"); it != payload.end() && it->is_object()) {
    for (const auto& [id, rev] : it->items())
      if (rev.is_string()) _syncedRevs[id] = rev.get<std::string>();
  }
  auto pending = _pendingSyncs;
  for (auto& [id, sync] : pending) {
    auto it = _syncedRevs.find(id);
    // Only the awaited revision confirms; a report still naming an older one leaves the sync
    // waiting.
    if (it != _syncedRevs.end() && it->second == sync->rev && !sync->done.isCompleted()) {
      sync->confirmed = true;
      sync->done.complete();
    }
  }
  // A cue the device could not take is named back, so its sync ends now instead of at the
  // time limit.
  if (auto it = payload.find("rejected"); it != payload.end() && it->is_object()) {
    for (const auto& [id, rev] : it->items()) {
      auto p = _pendingSyncs.find(id);
      // The revision must match here too, so the refusal of an earlier version cannot end the sync
      // of a newer one.
      if (p != _pendingSyncs.end() && rev.is_string() && rev.get<std::string>() == p->second->rev &&
          !p->second->done.isCompleted()) {
        p->second->confirmed = false;
        p->second->done.complete();
      }
    }
  }
  // A listener may destroy this object, so this is tested after a callback before a member is read
  // again.
  std::weak_ptr<bool> alive = _alive;
  notify();
  if (!alive.lock()) return;
  if (changed && onNotice) {
    onNotice("Saída de som agora é " + (_companionName.empty() ? std::string("Aparelho de som") : _companionName) + ".");
    if (!alive.lock()) return;
  }
  bool missing = false;
  // With a and b held before and a and c now, b is missing, so one resync is asked for. A changed
  // revision under the same id does not count.
  for (const auto& id : before) missing = missing || !_syncedRevs.count(id);
  if (missing && onResyncNeeded) onResyncNeeded();
}

// The cue must be marked as playing and the run must be its latest, or the message is stale and
// ignored. A failed preview ends in a notice; another cue goes to onPlayFailed.
void SoundMirrorHost::handlePlayFailed(const std::string& deviceId, const Json& payload) {
  if (_companionDeviceId != deviceId) return;
  const auto cueId = textField(payload, "cueId");
  const auto run = intField(payload, "run");
  if (!cueId || cueId->empty() || !_playingCues.count(*cueId) || !run || !_runs.count(*cueId) || _runs[*cueId] != *run)
    return;
  _playingCues.erase(*cueId);
  _playback.erase(*cueId);
  const bool wasPreview = _previewCues.erase(*cueId) > 0;
  std::weak_ptr<bool> alive = _alive;
  if (wasPreview) {
    if (onNotice) onNotice(kPreviewFailedNotice);
    if (alive.lock()) notify();
  } else if (onPlayFailed) {
    onPlayFailed(*cueId);
  }
}

// Records the report, then relays its event for cues that are not previews. One required field
// missing or out of range drops the whole report.
void SoundMirrorHost::handlePlayback(const std::string& deviceId, const Json& payload) {
  if (_companionDeviceId != deviceId) return;
  const auto cueId = textField(payload, "cueId");
  const auto run = intField(payload, "run");
  if (!cueId || !_playingCues.count(*cueId) || !run || !_runs.count(*cueId) || _runs[*cueId] != *run) return;
  const auto position = finiteNumber(payload, "positionMs");
  const auto duration = finiteNumber(payload, "durationMs");
  const auto playing = boolField(payload, "playing");
  const auto active = boolField(payload, "active");
  const auto clipped = boolField(payload, "clipped");
  // 24 hours of 3,600,000 ms each, the upper limit for position and duration.
  constexpr double kDay = 86'400'000;
  if (!position || !duration || *position < 0 || *position > kDay || *duration < 0 || *duration > kDay || !playing ||
      !active || !clipped)
    return;
  _playback[*cueId] = SoundMirrorPlaybackReport{*playing, *active, *clipped, static_cast<std::int64_t>(*position),
                                                static_cast<std::int64_t>(*duration)};
  const bool preview = _previewCues.count(*cueId) > 0;
  const auto event = textField(payload, "event");
  if (event && (*event == "stopped" || *event == "completed" || *event == "error")) {
    _playingCues.erase(*cueId);
    _previewCues.erase(*cueId);
  }
  std::weak_ptr<bool> alive = _alive;
  if (preview && event == "error" && onNotice) onNotice(kPreviewFailedNotice);
  if (!alive.lock()) return;
  if (!preview && event) {
    const auto type = engineEventTypeFromName(*event);
    if (type && *type != EngineEventType::preloaded && onRemoteEvent) {
      EngineEvent relayed;
      relayed.type = *type;
      relayed.cueId = *cueId;
      onRemoteEvent(relayed);
      if (!alive.lock()) return;
    }
  }
  notify();
}

// On a lost connection the companion's id is kept, so the device can come back; cues count as
// unsynced until its next soundState fills the revisions again.
void SoundMirrorHost::onControllerChange() {
  if (_companionDeviceId && !companionConnected()) {
    _syncedRevs.clear();
    _playback.clear();
    endPendingSyncs(false);
  }
  notify();
}

}  // namespace corvane
