#include "app/mirror/sound_mirror_client.h"

#include <cmath>
#include <system_error>

#include "app/library/bundles/sha256.h"
#include "app/mirror/sound_mirror_host.h"
#include "base/async.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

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

Json receiptsJson(const std::map<std::string, SoundMirrorReceipt>& receipts) {
  Json out = Json::object();
  for (const auto& [id, r] : receipts) out[id] = Json{{"rev", r.rev}, {"hash", r.hash}, {"config", r.config}};
  return out;
}

std::string describe(std::exception_ptr error) { return describeException(error); }

}  // namespace

std::map<std::string, SoundMirrorReceipt> parseReceipts(const std::optional<std::string>& text) {
  std::map<std::string, SoundMirrorReceipt> out;
  if (!text || text->empty()) return out;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return out;
  for (const auto& [id, value] : parsed->items()) {
    if (out.size() >= kMaxSoundReceipts) break;
    if (!value.is_object()) continue;
    auto rev = textField(value, "rev"), hash = textField(value, "hash"), config = textField(value, "config");
    if (rev && hash && config) out[id] = SoundMirrorReceipt{*rev, lowercaseHex(*hash), *config};
  }
  return out;
}

SoundMirrorClient::SoundMirrorClient(Loop& loop, ICorvaneStorageService& storage,
                                     std::shared_ptr<PreferenceStore> preferences, fs::path folder)
    : _loop(loop), _storage(storage), _preferences(std::move(preferences)), _folder(std::move(folder)) {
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

void SoundMirrorClient::sendToHost(const std::string& type, Json payload) {
  if (!isConnected()) return;
  // Unique within the process even for two messages in one clock tick: the host drops a
  // repeated id, and a dropped state report would leave a sync waiting.
  _client->send(makeRemoteMessage(type, std::move(payload), std::nullopt, makeRemoteCommandId(type, _loop.wallNow())));
}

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
      Task<void> work = step();
      co_await std::move(work);
    } catch (...) {
      error = std::current_exception();
    }
    if (error && alive.lock()) status("Falha no comando de som: " + describe(error), true);
  }
  mine.complete();
}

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
      if (it != _cueTails.end() && it->second == mine) _cueTails.erase(it);
    }
  }
  mine.complete();
}

Task<void> SoundMirrorClient::idle() {
  Completer tail = _queueTail;
  Task<void> waiting = tail.settled();
  co_await std::move(waiting);
}

Task<void> SoundMirrorClient::activate(std::shared_ptr<RemoteClient> client, std::string deviceName) {
  Task<void> stopping = stopMirroring();
  co_await std::move(stopping);
  _preferences->setBool(kSoundOutputActiveKey, true);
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
  if (*pairing->hostPort <= 0 || *pairing->hostPort > 65535) co_return false;
  auto client = std::make_shared<RemoteClient>(_loop, _sockets);
  client->clearCredential = [identity]() { return identity->clearCredential(); };
  client->saveHost = [identity](std::string ip, std::uint16_t port) { return identity->saveHost(std::move(ip), port); };
  Task<void> activating = activate(client, pairing->deviceName);
  co_await std::move(activating);
  if (!alive.lock()) co_return false;
  RemoteAuth auth = RemoteAuth::resume(pairing->deviceId, pairing->deviceName, pairing->deviceSecret);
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
  if (isCurrent(stamp) && !played) {
    Json failed = {{"cueId", *cueId}, {"run", payload.contains("run") ? payload["run"] : Json(nullptr)}};
    sendToHost("soundPlayFailed", failed);
  }
}

Task<void> SoundMirrorClient::receiveCue(Json payload) {
  const auto rev = textField(payload, "rev");
  const auto announcedHash = textField(payload, "hash");
  const std::string ext = storedAudioExtension(textField(payload, "ext"));
  auto cueIt = payload.find("cue");
  const bool isObject = cueIt != payload.end() && cueIt->is_object();
  std::optional<std::string> cueId;
  if (isObject) cueId = textField(*cueIt, "id");
  // What the device cannot take is named back with its revision: the host ends that sync at
  // once rather than after its time limit.
  auto reject = [&] {
    if (cueId && rev) sendToHost("soundState", Json{{"cues", Json(_validatedRevs)}, {"name", _deviceName},
                                                    {"rejected", Json{{*cueId, *rev}}}});
  };
  if (!isObject || !rev || !announcedHash || !isSha256Hex(*announcedHash)) co_return reject();
  auto parsed = SimpleCue::fromJson(*cueIt);
  if (!parsed || parsed.value().type() != CueType::audio) co_return reject();
  const std::string hash = lowercaseHex(*announcedHash);
  PendingCue pending{parsed.value(), *rev};
  const auto path = childFile(_folder, hash + ext);
  if (!path) co_return reject();
  auto client = _client;
  if (verifyFile(*path, hash)) {
    Task<void> storing = storeReceivedCue(pending, path->string(), hash);
    co_await std::move(storing);
    co_return;
  }
  if (client != _client) co_return;
  std::size_t waiting = 0;
  for (const auto& [h, list] : _pendingCues) waiting += list.size();
  if (waiting >= kMaxPendingSoundCues) co_return reject();
  _pendingCues[hash].push_back(pending);
}

bool SoundMirrorClient::verifyFile(const fs::path& path, const std::string& hash) {
  try {
    if (!isSha256Hex(hash)) return false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return false;
    const std::string wanted = lowercaseHex(hash);
    const std::string stamp = wanted + ":" + std::to_string(size) + ":" +
                              std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 written.time_since_epoch()).count());
    auto it = _fileChecks.find(path.string());
    if (it != _fileChecks.end() && it->second == stamp) return true;
    const auto actual = sha256OfFile(path);
    if (!actual || lowercaseHex(*actual) != wanted) return false;
    _fileChecks[path.string()] = stamp;
    return true;
  } catch (...) {
    return false;
  }
}

void SoundMirrorClient::onFileReady(const std::string& hash, const std::string& path) {
  auto it = _pendingCues.find(hash);
  if (it == _pendingCues.end()) return;
  auto entries = std::move(it->second);
  _pendingCues.erase(it);
  auto client = _client;
  for (auto& entry : entries) {
    PendingCue pending = entry;
    enqueue([this, client, pending, path, hash]() -> Task<void> {
      if (client != _client) co_return;
      std::exception_ptr error;
      try {
        Task<void> storing = storeReceivedCue(pending, path, hash);
        co_await std::move(storing);
      } catch (...) {
        error = std::current_exception();
      }
      if (error) status("Falha ao salvar áudio recebido: " + describe(error), true);
    });
  }
}

Task<void> SoundMirrorClient::storeReceivedCue(PendingCue pending, std::string path, std::string hash) {
  auto client = _client;
  if (!client || !verifyFile(path, hash)) co_return;
  std::weak_ptr<bool> alive = _alive;
  SimpleCue::Changes changes;
  changes.path = path;
  const SimpleCue stored = pending.cue.copyWith(changes);
  const std::string cueId = stored.id();
  std::exception_ptr error;
  try {
    Task<std::optional<std::vector<SimpleCue>>> loading = _storage.loadPlaylist(kSoundMirrorPlaylistId);
    std::vector<SimpleCue> cues = (co_await std::move(loading)).value_or(std::vector<SimpleCue>{});
    if (!alive.lock() || client != _client) co_return;
    bool replaced = false;
    for (auto& c : cues) {
      if (c.id() == cueId) {
        c = stored;
        replaced = true;
      }
    }
    if (!replaced) cues.push_back(stored);
    Task<void> saving = _storage.savePlaylist(kSoundMirrorPlaylistId, cues);
    co_await std::move(saving);
    if (!alive.lock() || client != _client) co_return;
    Task<void> indexing = ensureMirrorPlaylist();
    co_await std::move(indexing);
    if (!alive.lock() || client != _client) co_return;
    _receipts[cueId] = SoundMirrorReceipt{pending.rev, hash, mirrorConfigHash(stored)};
    if (_receipts.size() > kMaxSoundReceipts) {
      // Receipts of cues no longer in the playlist go first; they could not be ready anyway.
      std::set<std::string> held;
      for (const auto& c : cues) held.insert(c.id());
      for (auto it = _receipts.begin(); it != _receipts.end() && _receipts.size() > kMaxSoundReceipts;)
        it = held.count(it->first) ? std::next(it) : _receipts.erase(it);
      if (_receipts.size() > kMaxSoundReceipts) {
        _receipts.erase(cueId);
        throw std::runtime_error("Confirmação não persistida.");
      }
    }
    if (!_preferences->setText(kSoundOutputReceiptsKey, json::dump(receiptsJson(_receipts))))
      throw std::runtime_error("Confirmação não persistida.");
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive.lock() || client != _client) co_return;
  if (error) {
    _receipts.erase(cueId);
    _validatedRevs.erase(cueId);
    status("Áudio pendente de sincronização: " + describe(error), true);
    sendState();
    co_return;
  }
  _validatedRevs[cueId] = pending.rev;
  if (onPlaylistChanged) {
    try {
      Task<bool> opening = onPlaylistChanged(stored);
      co_await std::move(opening);
    } catch (...) {
    }
    if (!alive.lock()) co_return;
  }
  if (client != _client) co_return;
  sendState();
  status("Célula recebida: " + stored.title(), false);
  notify();
}

Task<void> SoundMirrorClient::ensureMirrorPlaylist() {
  // The storage service repairs or replaces an unreadable index itself and never fails a load.
  Task<PlaylistIndex> loading = _storage.loadPlaylistIndex();
  PlaylistIndex index = co_await std::move(loading);
  const std::string* name = index.playlists.find(kSoundMirrorPlaylistId);
  if (name && *name == kSoundMirrorPlaylistName && index.activeId == kSoundMirrorPlaylistId) co_return;
  PlaylistNames playlists = index.playlists;
  playlists.set(kSoundMirrorPlaylistId, kSoundMirrorPlaylistName);
  Task<void> saving = _storage.savePlaylistIndex(std::string(kSoundMirrorPlaylistId), playlists);
  co_await std::move(saving);
}

Task<void> SoundMirrorClient::reconcileReceipts(std::optional<std::string> onlyCueId) {
  auto client = _client;
  std::weak_ptr<bool> alive = _alive;
  std::exception_ptr error;
  std::optional<SimpleCue> firstChanged;
  try {
    // A full pass checks every file afresh. The pass of one cue before its play keeps the
    // checks: each is keyed by the file's size and time, so a changed file is read again,
    // and an unchanged one does not hold the GO up for a hash of the whole file.
    if (!onlyCueId) _fileChecks.clear();
    Task<std::optional<std::vector<SimpleCue>>> loading = _storage.loadPlaylist(kSoundMirrorPlaylistId);
    std::vector<SimpleCue> cues = (co_await std::move(loading)).value_or(std::vector<SimpleCue>{});
    if (!alive.lock() || client != _client) co_return;
    std::map<std::string, std::string> ready;
    if (onlyCueId) {
      ready = _validatedRevs;
      ready.erase(*onlyCueId);
    }
    bool changed = false;
    for (const auto& [receiptId, receipt] : _receipts) {
      const std::string& id = receiptId;  // clang 14 cannot capture a structured binding
      if (onlyCueId && id != *onlyCueId) continue;
      auto it = std::find_if(cues.begin(), cues.end(), [&id](const SimpleCue& c) { return c.id() == id; });
      if (it == cues.end() || mirrorConfigHash(*it) != receipt.config) continue;
      std::string use = it->path();
      if (!verifyFile(use, receipt.hash)) {
        std::string ext = fs::path(it->path()).extension().string();
        ext = lowercaseHex(ext);
        const auto& list = acceptedAudioExtensions();
        const auto local = childFile(_folder, receipt.hash + ext);
        if (std::find(list.begin(), list.end(), ext) == list.end() || !local || !verifyFile(*local, receipt.hash))
          continue;
        use = local->string();
      }
      if (use != it->path() || it->hasError()) {
        SimpleCue::Changes fix;
        fix.path = use;
        fix.hasError = false;
        *it = it->copyWith(fix);
        changed = true;
      }
      ready[id] = receipt.rev;
    }
    if (changed) {
      Task<void> saving = _storage.savePlaylist(kSoundMirrorPlaylistId, cues);
      co_await std::move(saving);
      if (!alive.lock() || client != _client) co_return;
    }
    // The pass of one cue before its play leaves the index to the full passes unless it
    // changed the list: reading the index scans the playlist folders, and the GO waits.
    if (!cues.empty() && (!onlyCueId || changed)) {
      Task<void> indexing = ensureMirrorPlaylist();
      co_await std::move(indexing);
      if (!alive.lock() || client != _client) co_return;
    }
    _validatedRevs = ready;
    if (changed && !cues.empty()) firstChanged = cues.front();
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive.lock() || client != _client) co_return;
  if (error) {
    _validatedRevs.clear();
    status("Playlist de som pendente de reparo: " + describe(error), true);
  } else if (firstChanged && onPlaylistChanged) {
    try {
      Task<bool> opening = onPlaylistChanged(*firstChanged);
      co_await std::move(opening);
    } catch (...) {
    }
    if (!alive.lock() || client != _client) co_return;
  }
  sendState();
  notify();
}

void SoundMirrorClient::sendState() {
  sendToHost("soundState", Json{{"cues", Json(_validatedRevs)}, {"name", _deviceName}});
}

void SoundMirrorClient::reportPlayback(const std::string& cueId, const SoundMirrorPlaybackReport& record,
                                       std::optional<EngineEventType> event, std::optional<std::int64_t> playbackId) {
  auto run = _runs.find(cueId);
  if (run == _runs.end()) return;
  if (playbackId && event) {
    if (*event == EngineEventType::playing) {
      _playbackIds[cueId] = *playbackId;
    } else if (*event == EngineEventType::completed) {
      auto it = _playbackIds.find(cueId);
      if (it != _playbackIds.end() && it->second != *playbackId) return;
    }
  }
  Json payload = {{"cueId", cueId},         {"run", run->second},         {"positionMs", record.positionMs},
                  {"durationMs", record.durationMs}, {"playing", record.playing}, {"active", record.active},
                  {"clipped", record.clipped}};
  if (event) payload["event"] = engineEventTypeName(*event);
  sendToHost("soundPlayback", std::move(payload));
}

}  // namespace corvane
