/*
 * Turns the show computer's sound messages into hook calls and replies. onHostMessage stamps a
 * message with the current client and stop counters, then runs a stop at once, chains plays and
 * cue controls per cue, and puts the rest on one global queue. handleMessage does the work when a
 * step's turn comes, and steps whose stamp has gone stale drop out. activate() attaches a client
 * and stopMirroring() detaches it and resets queues and counters, while restore() rebuilds the
 * client from the stored pairing. Coroutines can outlive the object, hence the weak _alive checks
 * after waits.
 */
#include "app/mirror/sound_mirror_client.h"

#include <cmath>
#include <system_error>

#include "app/library/bundles/sha256.h"
#include "app/mirror/sound_mirror_host.h"
#include "base/async.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Accepts only numbers stored as integers: 3 passes, while 3.0 and "3" count as missing.
std::optional<std::int64_t> intField(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<double> finiteNumber(const Json& payload, const char* key) {
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::string describe(std::exception_ptr error) { return describeException(error); }

}  // namespace

SoundMirrorClient::SoundMirrorClient(Loop& loop, ICorvaneStorageService& storage,
                                     std::shared_ptr<PreferenceStore> preferences, fs::path folder)
    : _loop(loop), _storage(storage), _preferences(std::move(preferences)), _folder(std::move(folder)) {
  // The tail starts completed, or the first queued step and an early idle() would wait forever.
  _queueTail.complete();
}

SoundMirrorClient::~SoundMirrorClient() {
  *_alive = false;
  _messageSub.cancel();
  _stateSub.cancel();
  if (_audioSync) _audioSync->dispose();
}

bool SoundMirrorClient::isConnected() const {
  return _client && _client->state() == RemoteConnectionState::connected;
}

void SoundMirrorClient::status(const std::string& text, bool isError) {
  if (onStatus) onStatus(text, isError);
}

// A message made while disconnected is dropped, not kept for later.
void SoundMirrorClient::sendToHost(const std::string& type, Json payload) {
  if (!isConnected()) return;
  // Unique within the process even for two messages in one clock tick: the host drops a
  // repeated id, and a dropped state report would leave a sync waiting.
  _client->send(makeRemoteMessage(type, std::move(payload), std::nullopt, makeRemoteCommandId(type, _loop.wallNow())));
}

// Each step waits for the completer of the one before and leaves its own as the new tail. The tail
// is replaced before the spawn, so a step queued from inside this one lines up behind it.
void SoundMirrorClient::enqueue(std::function<Task<void>()> step) {
  Completer before = _queueTail;
  Completer mine;
  _queueTail = mine;
  spawn(runStep(before, mine, std::move(step)));
}

Task<void> SoundMirrorClient::runStep(Completer before, Completer mine, std::function<Task<void>()> step) {
  std::weak_ptr<bool> alive = _alive;
  Task<void> waiting = before.settled();
  co_await std::move(waiting);
  if (alive.lock()) {
    std::exception_ptr error;
    try {
      // A coroutine lambda reads its captures from the closure, so `step` must stay in this frame
      // until the work ends.
      Task<void> work = step();
      co_await std::move(work);
    } catch (...) {
      error = std::current_exception();
    }
    if (error && alive.lock()) status("Falha no comando de som: " + describe(error), true);
  }
  // Completed even when the step threw or the object is gone; otherwise the steps behind it would
  // hang.
  mine.complete();
}

// Waits for the same cue's previous step and for the global steps queued before it, but not for
// other cues, so a long play of one cue does not hold up another.
Task<void> SoundMirrorClient::runCueStep(Completer global, Completer before, Completer mine, std::string cueId,
                                         std::function<Task<void>()> step) {
  std::weak_ptr<bool> alive = _alive;
  Task<void> waitingCue = before.settled();
  co_await std::move(waitingCue);
  Task<void> waitingGlobal = global.settled();
  co_await std::move(waitingGlobal);
  if (alive.lock()) {
    std::exception_ptr error;
    try {
      Task<void> work = step();
      co_await std::move(work);
    } catch (...) {
      error = std::current_exception();
    }
    if (error && alive.lock()) status("Falha no comando de som: " + describe(error), true);
    if (alive.lock()) {
      auto it = _cueTails.find(cueId);
      // A newer step may have taken over as tail; erasing that entry would let the following step
      // run beside it.
      if (it != _cueTails.end() && it->second == mine) _cueTails.erase(it);
    }
  }
  mine.complete();
}

// Covers the global queue only: steps run by runCueStep are not part of _queueTail.
Task<void> SoundMirrorClient::idle() {
  Completer tail = _queueTail;
  Task<void> waiting = tail.settled();
  co_await std::move(waiting);
}

Task<void> SoundMirrorClient::activate(std::shared_ptr<RemoteClient> client, std::string deviceName) {
  Task<void> stopping = stopMirroring();
  co_await std::move(stopping);
  _preferences->setBool(kSoundOutputActiveKey, true);
  // Receipts come back from the preferences, but the validated set starts empty, and handlePlay
  // refuses a cue until it is listed there again.
  _validatedRevs.clear();
  _fileChecks.clear();
  _receipts = parseReceipts(_preferences->getText(kSoundOutputReceiptsKey));
  _deviceName = std::move(deviceName);
  std::error_code ec;
  fs::create_directories(_folder, ec);
  _client = std::move(client);
  _audioSync = std::make_unique<AudioSyncClient>(_loop, _folder, *_client);
  _audioSync->onFileReady = [this](const std::string& hash, const std::string& path) { onFileReady(hash, path); };
  _messageSub = _client->onMessage([this](const RemoteMessage& m) { onHostMessage(m); });
  _stateSub = _client->listen([this] { onClientChange(); });
  // The client may already be connected and so report no change. Calling the listener by hand with
  // _connected false treats that as a new connection and queues the receipt check.
  _connected = false;
  onClientChange();
  Task<void> draining = idle();
  co_await std::move(draining);
  notify();
}

Task<bool> SoundMirrorClient::restore() {
  if (_restoring) {
    Completer running = *_restoring;
    Task<void> waiting = running.settled();
    co_await std::move(waiting);
    co_return _restoreResult;
  }
  Completer mine;
  _restoring = mine;
  std::weak_ptr<bool> alive = _alive;
  bool result = false;
  try {
    Task<bool> running = runRestore();
    result = co_await std::move(running);
  } catch (...) {
    result = false;
  }
  if (alive.lock()) {
    // Stored before the completer fires, because waiting callers read _restoreResult as soon as
    // they wake.
    _restoreResult = result;
    _restoring.reset();
  }
  mine.complete();
  co_return result;
}

Task<bool> SoundMirrorClient::runRestore() {
  if (_client) {
    _client->onAppResumed();
    co_return true;
  }
  if (!_preferences->getBool(kSoundOutputActiveKey).value_or(false) || !_identity || !_sockets) co_return false;
  std::weak_ptr<bool> alive = _alive;
  std::shared_ptr<RemoteIdentityStore> identity = _identity;
  Task<std::optional<RemotePairing>> loading = identity->loadPairing();
  std::optional<RemotePairing> pairing = co_await std::move(loading);
  if (!alive.lock() || !pairing || !pairing->hostIp || !pairing->hostPort) co_return false;
  // The port is narrowed to 16 bits below, where 65,536 would become 0.
  if (*pairing->hostPort <= 0 || *pairing->hostPort > 65535) co_return false;
  auto client = std::make_shared<RemoteClient>(_loop, _sockets);
  client->clearCredential = [identity]() { return identity->clearCredential(); };
  client->saveHost = [identity](std::string ip, std::uint16_t port) { return identity->saveHost(std::move(ip), port); };
  Task<void> activating = activate(client, pairing->deviceName);
  co_await std::move(activating);
  if (!alive.lock()) co_return false;
  RemoteAuth auth = RemoteAuth::resume(pairing->deviceId, pairing->deviceName, pairing->deviceSecret);
  // Not awaited, so restore() answers true while the connection is still being made, and a failure
  // shows up only as a status. The values are passed as parameters because the closure dies with
  // this statement, while parameters live in the coroutine's frame.
  spawn([](SoundMirrorClient* self, std::weak_ptr<bool> live, std::shared_ptr<RemoteClient> c, RemoteAuth a,
           std::string ip, std::uint16_t port) -> Task<void> {
    std::exception_ptr error;
    try {
      Task<void> connecting = c->connect(a, ip, port);
      co_await std::move(connecting);
    } catch (...) {
      error = std::current_exception();
    }
    if (error && live.lock()) self->status("Retomada de som pendente: " + describe(error), true);
  }(this, alive, client, auth, *pairing->hostIp, static_cast<std::uint16_t>(*pairing->hostPort)));
  co_return true;
}

// Raising _generation makes waiting steps stale, so the cue counters can be cleared too. Old steps
// keep their own completers, and new ones start from a finished tail. _client is emptied before
// the wait, so the object already counts as inactive during the disconnect. The stored setting is
// left alone, which lets restore() bring the role back.
Task<void> SoundMirrorClient::stopMirroring() {
  ++_generation;
  _queueTail = Completer();
  _queueTail.complete();
  _cueTails.clear();
  _cueGenerations.clear();
  _runs.clear();
  _playbackIds.clear();
  std::shared_ptr<RemoteClient> client = std::exchange(_client, nullptr);
  _messageSub.cancel();
  if (_audioSync) _audioSync->dispose();
  _audioSync.reset();
  _pendingCues.clear();
  _connected = false;
  if (client) {
    _stateSub.cancel();
    Task<void> leaving = client->disconnect();
    co_await std::move(leaving);
    client->dispose();
  }
}

Task<void> SoundMirrorClient::deactivate() {
  // Written before the wait so that a restore() during the disconnect finds the role off.
  _preferences->setBool(kSoundOutputActiveKey, false);
  Task<void> stopping = stopMirroring();
  co_await std::move(stopping);
  notify();
}

void SoundMirrorClient::onClientChange() {
  const bool now = isConnected();
  if (now == _connected) return;
  _connected = now;
  if (now) {
    enqueue([this]() { return reconcileReceipts(); });
    status("Espelhamento de som conectado.", false);
  } else {
    status("Aparelho do show desconectado — reconectando…", true);
  }
  notify();
}

// A cue without an entry counts as generation 0. A play stamped 0 is dropped once a stop raises
// its cue to 1, while the next play is stamped 1 and runs. An empty cueId skips the cue test.
bool SoundMirrorClient::isCurrent(const Stamp& stamp) const {
  if (stamp.client != _client || stamp.generation != _generation) return false;
  if (stamp.cueId.empty()) return true;
  auto it = _cueGenerations.find(stamp.cueId);
  return (it == _cueGenerations.end() ? 0 : it->second) == stamp.cueGeneration;
}

void SoundMirrorClient::onHostMessage(const RemoteMessage& message) {
  static const std::set<std::string> kMine = {"soundCue", "soundPlay", "soundStop", "soundControl", "soundState"};
  if (!kMine.count(message.type)) return;  // the transfer's messages are the AudioSyncClient's
  const auto cueId = textField(message.payload, "cueId");
  // A stop skips the queues and raises its counter first, so plays and controls already waiting
  // for that cue, or for all cues when none is named, are dropped.
  if (message.type == "soundStop") {
    if (cueId && !cueId->empty())
      ++_cueGenerations[*cueId];
    else
      ++_generation;
    spawn(handleMessage(message, Stamp{_client, _generation, 0, {}}));
    return;
  }
  Stamp stamp{_client, _generation, 0, cueId.value_or("")};
  if (cueId) {
    auto it = _cueGenerations.find(*cueId);
    stamp.cueGeneration = it == _cueGenerations.end() ? 0 : it->second;
  }
  if ((message.type == "soundPlay" || message.type == "soundControl") && cueId) {
    if (message.type == "soundPlay") {
      const std::string id = *cueId;
      enqueue([this, stamp, id]() -> Task<void> {
        if (!isCurrent(stamp)) co_return;
        Task<void> work = reconcileReceipts(id);
        co_await std::move(work);
      });
    }
    // Taken after the receipt check was queued, so the play waits for that check to finish.
    Completer global = _queueTail;
    Completer before;
    if (auto it = _cueTails.find(*cueId); it != _cueTails.end())
      before = it->second;
    else
      before.complete();
    Completer mine;
    _cueTails[*cueId] = mine;
    RemoteMessage copy = message;
    spawn(runCueStep(global, before, mine, *cueId, [this, copy, stamp]() -> Task<void> {
      if (!isCurrent(stamp)) co_return;
      Task<void> work = handleMessage(copy, stamp);
      co_await std::move(work);
    }));
    return;
  }
  RemoteMessage copy = message;
  // Cues and state requests outlive a stop: they need only the same client, while a control
  // without a cue also needs the same generation.
  Stamp clientOnly{_client, 0, 0, {}};
  enqueue([this, copy, stamp, clientOnly]() -> Task<void> {
    if (copy.type == "soundControl" ? !isCurrent(stamp) : clientOnly.client != _client) co_return;
    Task<void> work = handleMessage(copy, stamp);
    co_await std::move(work);
  });
}

Task<void> SoundMirrorClient::handleMessage(RemoteMessage message, Stamp stamp) {
  const Json& payload = message.payload;
  if (message.type == "soundState") {
    auto it = payload.find("refresh");
    if (it != payload.end() && it->is_boolean() && it->get<bool>()) {
      Task<void> work = reconcileReceipts();
      co_await std::move(work);
    }
    co_return;
  }
  if (message.type == "soundCue") {
    Task<void> work = receiveCue(payload);
    co_await std::move(work);
    co_return;
  }
  if (message.type == "soundPlay") {
    Task<void> work = handlePlay(payload, stamp);
    co_await std::move(work);
    co_return;
  }
  if (message.type == "soundControl") {
    // A control that names a cue must carry the run of its latest play: with run 7 recorded, one
    // for run 6 is ignored. Without a cue it goes straight to the hook.
    if (payload.contains("cueId") && !payload["cueId"].is_null()) {
      const auto cueId = textField(payload, "cueId");
      const auto run = intField(payload, "run");
      if (!cueId || !_validatedRevs.count(*cueId) || !run || !_runs.count(*cueId) || _runs[*cueId] != *run) co_return;
    }
    if (onControl) {
      Task<void> work = onControl(payload);
      co_await std::move(work);
    }
    co_return;
  }
  if (message.type == "soundStop") {
    std::optional<std::string> cueId = textField(payload, "cueId");
    // An empty id means the same as none, matching the counter choice in onHostMessage.
    if (cueId && cueId->empty()) cueId.reset();
    double fade = finiteNumber(payload, "fade").value_or(0);
    if (fade < 0) fade = 0;
    if (onStop) {
      Task<void> work = onStop(cueId, fade);
      co_await std::move(work);
    }
  }
}

Task<void> SoundMirrorClient::handlePlay(Json payload, Stamp stamp) {
  const auto cueId = textField(payload, "cueId");
  if (!cueId || cueId->empty()) co_return;
  std::weak_ptr<bool> alive = _alive;
  const auto run = intField(payload, "run");
  if (run && *run > 0) {
    _runs[*cueId] = *run;
    _playbackIds.erase(*cueId);
  }
  // The master level is set before the sound starts. A value outside 0 to 1 is ignored, not
  // clamped, and the play goes on.
  if (auto master = finiteNumber(payload, "master"); master && *master >= 0 && *master <= 1 && onControl) {
    Json control = {{"action", "master"}, {"value", *master}, {"duration", 0}};
    Task<void> applying = onControl(control);
    co_await std::move(applying);
    if (!alive.lock()) co_return;
  }
  if (!isCurrent(stamp)) co_return;
  bool played = false;
  if (_validatedRevs.count(*cueId) && onPlay) {
    Task<bool> playing = onPlay(*cueId);
    played = co_await std::move(playing);
    if (!alive.lock()) co_return;
  }
  // A stop or client change during onPlay makes the stamp stale, and then no failure is reported.
  // A cue that is not validated, or a missing hook, does count as failed; the run is sent back as
  // received, or null.
  if (isCurrent(stamp) && !played) {
    Json failed = {{"cueId", *cueId}, {"run", payload.contains("run") ? payload["run"] : Json(nullptr)}};
    sendToHost("soundPlayFailed", failed);
  }
}

}  // namespace corvane
