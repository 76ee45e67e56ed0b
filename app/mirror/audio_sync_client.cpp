// The device's side of the audio file transfer: the records, the answers to manifests,
// chunks and cancels, and the end of each record.

#include "app/mirror/audio_sync_chunks.h"

#include "base/async.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;
using audio_sync::intField;

AudioSyncClient::AudioSyncClient(Loop& loop, fs::path folder, RemoteClient& client)
    : _loop(loop), _folder(std::move(folder)), _client(&client) {
  freeSpace = [](const fs::path& where) -> std::optional<std::int64_t> {
    std::error_code ec;
    const auto info = fs::space(where, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(info.available);
  };
  _sub = client.onMessage([this](const RemoteMessage& m) { onMessage(m); });
  _stateSub = client.listen([this] { onClientStateChanged(); });
}

AudioSyncClient::~AudioSyncClient() {
  *_alive = false;
  dispose();
}

void AudioSyncClient::dispose() {
  _sub.cancel();
  _stateSub.cancel();
  _client = nullptr;
}

void AudioSyncClient::onMessage(const RemoteMessage& message) {
  if (message.type == "audioManifest") return handleManifest(message.payload);
  if (message.type == "audioChunk") return handleChunk(message.payload);
  if (message.type == "audioSyncCancel") return handleCancel(message.payload);
}

void AudioSyncClient::send(const std::string& type, Json payload, const std::string& commandPrefix) {
  if (!_client) return;
  _client->send(makeRemoteMessage(type, std::move(payload), std::nullopt, makeRemoteCommandId(commandPrefix, _loop.wallNow())));
}

void AudioSyncClient::sendAbort(const std::string& transferId, const std::string& hash) {
  if (!_client || _client->state() != RemoteConnectionState::connected) return;
  send("audioSyncAbort", Json{{"transferId", transferId}, {"hash", hash}}, "abort_" + transferId);
}

void AudioSyncClient::handleManifest(const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto announcedHash = textField(payload, "hash");
  const auto size = intField(payload, "size");
  const std::string ext = storedAudioExtension(textField(payload, "extension"));
  if (!transferId || !announcedHash || !size || !isSha256Hex(*announcedHash)) return;
  const std::string hash = lowercaseHex(*announcedHash);
  // A file the device cannot or should not hold is refused at once, so the sender ends the
  // transfer instead of streaming into a full disk. A re-announce of a transfer open here
  // takes no new place: it continues the one it has, at the limit as below it.
  const auto open = _transfers.find(*transferId);
  if (*size < 0 || *size > kMaxAudioTransferBytes ||
      (open == _transfers.end() && _transfers.size() >= kMaxOpenClientTransfers)) {
    return refuseManifest(*transferId, hash);
  }
  const auto finalPath = childFile(_folder, hash + ext);
  const auto partFile = childFile(_folder, hash + ".part");
  if (!finalPath || !partFile) return;
  if (open != _transfers.end()) {
    // The sender has started this transfer over: a write of the old round still on its way
    // neither lands after the folder is looked at nor is acknowledged to it.
    closedRecord(open->second).serial = ++_serials;
  }
  const fs::path folder = _folder, finalFile = *finalPath, part = *partFile;
  const std::int64_t announced = *size;
  auto space = freeSpace;
  Task<HeldFiles> inspecting = runInBackground(
      _loop, [folder, finalFile, part, announced, hash, space] {
        return audio_sync::inspectHeldFiles(folder, finalFile, part, announced, hash, space);
      },
      workers);
  spawn(openTransfer(*transferId, hash, announced, part, finalFile, std::move(inspecting)));
}

Task<void> AudioSyncClient::openTransfer(std::string transferId, std::string hash, std::int64_t size, fs::path partFile,
                                         fs::path finalPath, Task<HeldFiles> inspecting) {
  std::weak_ptr<bool> alive = _alive;
  HeldFiles held = co_await std::move(inspecting);
  // A connection lost meanwhile has ended every transfer; this one starts with the next manifest.
  if (!alive.lock() || !_client || _client->state() != RemoteConnectionState::connected) co_return;
  if (held.finalReady) {
    // No chunk will come: a record an earlier announce left ends here.
    endRecord(transferId);
    if (onFileReady) onFileReady(hash, finalPath.string());
    if (!alive.lock()) co_return;
    send("audioCommit", Json{{"transferId", transferId}, {"hash", hash}}, "commit_" + transferId);
    co_return;
  }
  // Other manifests may have opened transfers while this one was looked at.
  if ((held.free && *held.free - kAudioDiskReserveBytes < size - held.resume) ||
      (_transfers.size() >= kMaxOpenClientTransfers && !_transfers.count(transferId))) {
    refuseManifest(transferId, hash);
    co_return;
  }
  if (auto it = _transfers.find(transferId); it != _transfers.end()) closedRecord(it->second);
  _transfers[transferId] = Transfer{hash, size, partFile, finalPath, 0, std::make_shared<Sink>(), ++_serials, false};
  if (held.resume == size) {
    // Every byte is already here (an empty file, or a run that stopped before the rename):
    // no chunk will come, so the check runs now.
    finish(transferId);
    co_return;
  }
  send("audioSyncRequest", Json{{"transferId", transferId}, {"hash", hash}, {"resumeOffset", held.resume}},
       "req_" + transferId);
}

void AudioSyncClient::handleChunk(const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  if (!transferId) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end()) return;
  Transfer& t = it->second;
  const auto hash = textField(payload, "hash");
  const auto index = intField(payload, "index");
  const auto offset = intField(payload, "offset");
  const auto total = intField(payload, "total");
  const std::string* encoded = nullptr;
  if (auto field = payload.find("bytes"); field != payload.end() && field->is_string())
    encoded = &field->get_ref<const std::string&>();
  // A chunk while the previous one is still being written was sent before its acknowledgement.
  const bool valid = t.sink && !t.writing && hash && lowercaseHex(*hash) == t.hash && index && offset && total &&
                     *total == t.size && *index == t.nextIndex && encoded;
  if (!valid) return abortTransfer(*transferId);
  t.writing = true;
  std::shared_ptr<Sink> sink = t.sink;
  const fs::path part = t.partFile;
  const std::int64_t at = *offset, size = t.size;
  std::string text = *encoded;
  Task<WrittenChunk> writing = runInBackground(
      _loop, [sink, part, text = std::move(text), at, size] { return audio_sync::writeChunk(*sink, part, text, at, size); }, workers);
  spawn(storeChunk(*transferId, t.serial, *index, at, std::move(writing)));
}

Task<void> AudioSyncClient::storeChunk(std::string transferId, std::uint64_t serial, std::int64_t index, std::int64_t offset,
                                       Task<WrittenChunk> writing) {
  std::weak_ptr<bool> alive = _alive;
  WrittenChunk written = co_await std::move(writing);
  if (!alive.lock()) co_return;
  auto it = _transfers.find(transferId);
  // Cancelled, aborted or replaced while the chunk was on its way to the disk.
  if (it == _transfers.end() || it->second.serial != serial) co_return;
  Transfer& t = it->second;
  t.writing = false;
  if (!written.valid) {
    abortTransfer(transferId);
    co_return;
  }
  t.nextIndex += 1;
  send("audioChunkAck",
       Json{{"transferId", transferId}, {"hash", t.hash}, {"index", index}, {"offset", offset}, {"length", written.length}},
       "ack_" + transferId + "_" + std::to_string(offset));
  if (written.complete) finish(transferId);
}

AudioSyncClient::Transfer& AudioSyncClient::closedRecord(Transfer& t) {
  if (t.sink) {
    std::lock_guard lock(t.sink->mutex);
    t.sink->closed = true;
    if (t.sink->out.is_open()) t.sink->out.close();
  }
  t.sink.reset();
  return t;
}

void AudioSyncClient::finish(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  const Transfer t = closedRecord(it->second);
  _transfers.erase(it);
  const fs::path part = t.partFile, finalPath = t.finalPath;
  const std::string hash = t.hash;
  const std::int64_t size = t.size;
  Task<bool> verifying = runInBackground(
      _loop, [part, finalPath, hash, size] { return audio_sync::verifyAndMove(part, finalPath, hash, size); }, workers);
  spawn(verifyAndPlace(transferId, hash, finalPath.string(), std::move(verifying)));
}

Task<void> AudioSyncClient::verifyAndPlace(std::string transferId, std::string hash, std::string finalPath,
                                           Task<bool> verifying) {
  std::weak_ptr<bool> alive = _alive;
  const bool ok = co_await std::move(verifying);
  if (!alive.lock()) co_return;
  if (!ok) {
    sendAbort(transferId, hash);
    co_return;
  }
  if (onFileReady) onFileReady(hash, finalPath);
  if (!alive.lock()) co_return;
  send("audioCommit", Json{{"transferId", transferId}, {"hash", hash}}, "commit_" + transferId);
}

std::optional<std::string> AudioSyncClient::endRecord(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return std::nullopt;
  const Transfer t = closedRecord(it->second);
  _transfers.erase(it);
  deleteIfExists(t.partFile);
  return t.hash;
}

void AudioSyncClient::handleCancel(const Json& payload) {
  if (const auto transferId = textField(payload, "transferId")) endRecord(*transferId);
}

void AudioSyncClient::abortTransfer(const std::string& transferId) {
  if (const auto hash = endRecord(transferId)) sendAbort(transferId, *hash);
}

void AudioSyncClient::refuseManifest(const std::string& transferId, const std::string& hash) {
  // The abort ends the transfer on the show computer, so it ends here too: a record kept
  // open would hold a place, and acknowledge chunks, for a transfer the sender has dropped.
  endRecord(transferId);
  sendAbort(transferId, hash);
}

void AudioSyncClient::onClientStateChanged() {
  if (_client && _client->state() != RemoteConnectionState::connected) cancelAll();
}

void AudioSyncClient::cancelAll() {
  for (auto& [id, t] : _transfers) deleteIfExists(closedRecord(t).partFile);
  _transfers.clear();
}


}  // namespace corvane
