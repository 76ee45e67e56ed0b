// The sound output's received cues: each cue and its file, checked and stored in the mirror
// playlist, the receipts that say what this device holds, and the state it reports.
#include "app/mirror/sound_mirror_client.h"

#include <cmath>
#include <system_error>

#include "app/library/bundles/sha256.h"
#include "app/mirror/sound_mirror_host.h"
#include "base/async.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Keyed by cue id, with the three field names parseReceipts reads back; a name changed in one of
// the two makes each stored receipt unreadable.
Json receiptsJson(const std::map<std::string, SoundMirrorReceipt>& receipts) {
  Json out = Json::object();
  for (const auto& [id, r] : receipts) out[id] = Json{{"rev", r.rev}, {"hash", r.hash}, {"config", r.config}};
  return out;
}

}  // namespace

// Absent, empty, unparsable or non-object text gives an empty map, so the device starts as if it
// held nothing. An entry without all three fields is skipped and the rest are kept.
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

// A cue whose file is already here is stored at once; otherwise it waits in _pendingCues under the
// file's hash until onFileReady hands it on.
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
    // Without both a cue id and a revision there is no sync to name, so nothing is sent. The held
    // revisions go along because the host replaces its whole list with each soundState; leaving
    // them out would look as if every cue were lost.
    if (cueId && rev) sendToHost("soundState", Json{{"cues", Json(_validatedRevs)}, {"name", _deviceName},
                                                    {"rejected", Json{{*cueId, *rev}}}});
  };
  if (!isObject || !rev || !announcedHash || !isSha256Hex(*announcedHash)) co_return reject();
  auto parsed = SimpleCue::fromJson(*cueIt);
  if (!parsed || parsed.value().type() != CueType::audio) co_return reject();
  const std::string hash = lowercaseHex(*announcedHash);
  PendingCue pending{parsed.value(), *rev};
  // The file is named by its content hash, so two cues that use the same sound and extension share
  // one file.
  const auto path = childFile(_folder, hash + ext);
  if (!path) co_return reject();
  auto client = _client;
  Task<bool> verifying = verifyFile(*path, hash);
  const bool held = co_await std::move(verifying);
  if (held) {
    Task<void> storing = storeReceivedCue(pending, path->string(), hash);
    co_await std::move(storing);
    co_return;
  }
  if (client != _client) co_return;
  // Counts cues, not hashes: two cues waiting on one file and one on another make 3.
  std::size_t waiting = 0;
  for (const auto& [h, list] : _pendingCues) waiting += list.size();
  if (waiting >= kMaxPendingSoundCues) co_return reject();
  _pendingCues[hash].push_back(pending);
}

// Tells whether path is a regular file whose SHA-256 is hash. A file that passed before is
// recognised by its stamp and not read again; a file system error counts as false.
Task<bool> SoundMirrorClient::verifyFile(fs::path path, std::string hash) {
  if (!isSha256Hex(hash)) co_return false;
  const std::string wanted = lowercaseHex(hash);
  std::string stamp;
  try {
    // The size and time are read here: the pass of one cue before its play must not wait for a
    // worker when the file is the one already checked.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) co_return false;
    const auto size = fs::file_size(path, ec);
    if (ec) co_return false;
    const auto written = fs::last_write_time(path, ec);
    if (ec) co_return false;
    // The wanted hash is part of the stamp, so an unchanged file asked for under another hash
    // misses the cache and is read again. A file of 1000 bytes gives the hash, then 1000, then its
    // write time in microseconds.
    stamp = wanted + ":" + std::to_string(size) + ":" +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(written.time_since_epoch()).count());
  } catch (...) {
    co_return false;
  }
  auto it = _fileChecks.find(path.string());
  if (it != _fileChecks.end() && it->second == stamp) co_return true;
  std::weak_ptr<bool> alive = _alive;
  // The hash of a whole sound is a worker's job.
  Task<bool> hashing = runInBackground(_loop, [path, wanted] {
    const auto actual = sha256OfFile(path);
    return actual && lowercaseHex(*actual) == wanted;
  });
  const bool matches = co_await std::move(hashing);
  if (!matches) co_return false;
  // The stamp was taken before the hashing, so a file rewritten meanwhile no longer fits it and is
  // checked again next time. Failed checks are not remembered.
  if (alive.lock()) _fileChecks[path.string()] = stamp;
  co_return true;
}

// Takes the whole waiting list out of the map before queueing, so a second call for the same hash
// finds nothing and no waiting entry is stored twice. A hash with no waiting cue is ignored.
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
      if (error) status("Falha ao salvar áudio recebido: " + describeException(error), true);
    });
  }
}

// Puts the cue into the mirror playlist, makes sure that playlist is indexed, saves the receipt,
// and only then lists the revision as validated. In this order the host hears of the cue only
// after it has been saved.
Task<void> SoundMirrorClient::storeReceivedCue(PendingCue pending, std::string path, std::string hash) {
  auto client = _client;
  if (!client) co_return;
  std::weak_ptr<bool> alive = _alive;
  Task<bool> verifying = verifyFile(path, hash);
  const bool verified = co_await std::move(verifying);
  // The alive test must stand before the client comparison, which reads a member and is valid only
  // while this object exists. Both are repeated after the later waits.
  if (!verified || !alive.lock() || client != _client) co_return;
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
    // mirrorCueJson holds the path and the error flag at fixed values, so a later repair of either
    // in reconcileReceipts still matches this config hash.
    _receipts[cueId] = SoundMirrorReceipt{pending.rev, hash, mirrorConfigHash(stored)};
    if (_receipts.size() > kMaxSoundReceipts) {
      // Receipts of cues no longer in the playlist go first; they could not be ready anyway.
      std::set<std::string> held;
      for (const auto& c : cues) held.insert(c.id());
      for (auto it = _receipts.begin(); it != _receipts.end() && _receipts.size() > kMaxSoundReceipts;)
        it = held.count(it->first) ? std::next(it) : _receipts.erase(it);
      // Still over the limit means the remaining receipts all belong to cues in the playlist; the
      // new one gives way and the cue goes through the failure branch below.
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
  // On failure the cue leaves both maps, so the state sent next omits it, even if an earlier
  // revision of it was valid before.
  if (error) {
    _receipts.erase(cueId);
    _validatedRevs.erase(cueId);
    status("Áudio pendente de sincronização: " + describeException(error), true);
    sendState();
    co_return;
  }
  _validatedRevs[cueId] = pending.rev;
  // A failure in this hook is swallowed: the cue is already saved, so the host still gets its
  // confirmation.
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

// Leaves the index untouched when the mirror playlist has its name and is active; otherwise
// registers it and saves it as the active playlist, keeping the other entries.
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

// Rebuilds _validatedRevs from the receipts. A cue is ready when it is still in the playlist, its
// settings hash to the receipt's config, and a file with the receipt's hash is found at its path
// or in the folder. With onlyCueId just that cue is checked and the others keep their standing.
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
    // A copy: the checks wait for the workers, and the receipts may change meanwhile.
    const std::map<std::string, SoundMirrorReceipt> receipts = _receipts;
    for (const auto& [receiptId, receipt] : receipts) {
      const std::string& id = receiptId;  // clang 14 cannot capture a structured binding
      if (onlyCueId && id != *onlyCueId) continue;
      auto it = std::find_if(cues.begin(), cues.end(), [&id](const SimpleCue& c) { return c.id() == id; });
      // A differing config hash means the stored settings are no longer the ones the receipt was
      // given for, so its revision does not describe this cue any more.
      if (it == cues.end() || mirrorConfigHash(*it) != receipt.config) continue;
      std::string use = it->path();
      Task<bool> verifying = verifyFile(use, receipt.hash);
      const bool inPlace = co_await std::move(verifying);
      if (!alive.lock() || client != _client) co_return;
      // The stored path may be stale while the file still lies in the folder under its hash name,
      // the form receiveCue uses. The cue is then pointed there; if that fails too, it stays out
      // of the ready map.
      if (!inPlace) {
        std::string ext = fs::path(it->path()).extension().string();
        ext = lowercaseHex(ext);
        const auto& list = acceptedAudioExtensions();
        const auto local = childFile(_folder, receipt.hash + ext);
        if (std::find(list.begin(), list.end(), ext) == list.end() || !local) continue;
        Task<bool> verifyingLocal = verifyFile(*local, receipt.hash);
        const bool localHeld = co_await std::move(verifyingLocal);
        if (!alive.lock() || client != _client) co_return;
        if (!localHeld) continue;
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
    // Replaced in one step once the saves are done, so a pass cut short by a changed client leaves
    // the earlier map alone.
    _validatedRevs = ready;
    if (changed && !cues.empty()) firstChanged = cues.front();
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive.lock() || client != _client) co_return;
  if (error) {
    _validatedRevs.clear();
    status("Playlist de som pendente de reparo: " + describeException(error), true);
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

// Relays progress or an event for a cue that has a run; others are dropped. The run number goes
// along so the host can ignore reports of an earlier play.
void SoundMirrorClient::reportPlayback(const std::string& cueId, const SoundMirrorPlaybackReport& record,
                                       std::optional<EngineEventType> event, std::optional<std::int64_t> playbackId) {
  auto run = _runs.find(cueId);
  if (run == _runs.end()) return;
  if (playbackId && event) {
    if (*event == EngineEventType::playing) {
      _playbackIds[cueId] = *playbackId;
    } else if (*event == EngineEventType::completed) {
      auto it = _playbackIds.find(cueId);
      // A completion of an earlier playback is dropped: with playback 8 recorded as playing, a
      // late completion of 7 must not end it. If no playback was recorded, the completion passes.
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
