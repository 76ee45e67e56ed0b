// The show computer's side of the audio file transfer: the records, the manifest, and the
// answers to the device's requests, acknowledgements, commits and aborts.

#include "app/mirror/audio_sync_chunks.h"

#include "base/async.h"
#include "base/background.h"

namespace corvane {

using audio_sync::intField;

AudioSyncHost::AudioSyncHost(Loop& loop, RemoteHostController& controller) : _loop(loop), _controller(controller) {
  _controller.companionHandler = handler();
  _controllerSubscription = _controller.listen([this] { onControllerStateChanged(); });
}

// Callbacks and coroutines test whether lock() still yields a pointer, not the bool behind it, so
// they stop once _alive is released with this object. The handler left in the controller depends
// on that too.
AudioSyncHost::~AudioSyncHost() { *_alive = false; }

RemoteHostController::CompanionHandler AudioSyncHost::handler() {
  std::weak_ptr<bool> alive = _alive;
  return [this, alive](const std::string& deviceId, const RemoteMessage& message) {
    if (alive.lock()) handleMessage(deviceId, message);
  };
}

// Reads hash and size on a worker, stores the record, then announces it. The texts are taken by
// value because they are needed after the co_await. An id already in the table gets a fresh record
// with a new round.
Task<void> AudioSyncHost::startTransfer(std::string deviceId, std::string transferId, std::string path) {
  if (_transfers.size() >= kMaxOpenHostTransfers && !_transfers.count(transferId)) co_return;
  std::weak_ptr<bool> alive = _alive;
  std::string source = path;
  Task<std::optional<audio_sync::SourceFacts>> reading =
      runInBackground(_loop, [source] { return audio_sync::readSourceFacts(source); }, workers);
  std::optional<audio_sync::SourceFacts> facts = co_await std::move(reading);
  if (!alive.lock() || !facts) co_return;
  // Asked again because other starts may have finished during the read: with one place left, two
  // starts both pass the first test and the slower one stops here. A known id replaces a record,
  // so it adds none.
  if (_transfers.size() >= kMaxOpenHostTransfers && !_transfers.count(transferId)) co_return;
  Transfer record;
  record.transferId = transferId;
  record.deviceId = deviceId;
  record.path = path;
  record.hash = facts->hash;
  record.size = facts->size;
  record.round = ++_rounds;
  _transfers[transferId] = record;
  Json payload = {{"transferId", transferId}, {"hash", facts->hash}, {"size", facts->size}, {"extension", announcedAudioExtension(path)}};
  // The record is stored before the manifest leaves so that the device's request can find it.
  if (!_controller.sendTo(deviceId, makeRemoteMessage("audioManifest", payload, std::nullopt, "manifest_" + transferId)))
    _transfers.erase(transferId);
}

void AudioSyncHost::handleMessage(const std::string& deviceId, const RemoteMessage& message) {
  if (message.type == "audioSyncRequest") return handleSyncRequest(deviceId, message.payload);
  if (message.type == "audioChunkAck") return handleChunkAck(deviceId, message.payload);
  if (message.type == "audioCommit") return handleCommit(deviceId, message.payload);
  if (message.type == "audioSyncAbort") return handleAbort(deviceId, message.payload);
}

// Starts or restarts sending from the offset the device names. nextIndex is left alone, so
// numbering continues: if chunk 4 was the last one sent, the next is 5 whatever the offset.
void AudioSyncHost::handleSyncRequest(const std::string& deviceId, const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto hash = textField(payload, "hash");
  const auto resume = intField(payload, "resumeOffset");
  if (!transferId || !hash || !resume) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end() || it->second.deviceId != deviceId) return;
  Transfer& t = it->second;
  // An offset equal to the size is allowed: nothing is sent, no chunk is pending, and a commit is
  // accepted at once.
  if (lowercaseHex(*hash) != t.hash || *resume < 0 || *resume > t.size) return cancelTransfer(*transferId);
  t.ackedBytes = *resume;
  t.nextOffset = *resume;
  t.pendingIndex.reset();
  t.pendingOffset.reset();
  t.pendingLength.reset();
  // A read under way, or a chunk read ahead, is for the old position: both go stale.
  t.round = ++_rounds;
  // The stale read leaves keepRead without touching this flag; still set, it would keep
  // sendNextChunk from starting a new read.
  t.reading = false;
  t.ready.reset();
  sendNextChunk(*transferId);
}

// A matching chunk read ahead goes out now, a read under way is sent by keepRead when it lands,
// and otherwise a read is started.
void AudioSyncHost::sendNextChunk(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  Transfer& t = it->second;
  if (t.nextOffset >= t.size) return;
  t.wanted = true;
  if (t.ready && t.ready->offset == t.nextOffset && t.ready->index == t.nextIndex) return sendReady(transferId);
  t.ready.reset();
  if (!t.reading) startRead(t);
}

// The worker gets copies and a shared ChunkSource, not the record, which the loop may erase or
// change during the read.
void AudioSyncHost::startRead(Transfer& t) {
  if (!t.source) t.source = std::make_shared<ChunkSource>(t.path);
  std::shared_ptr<ChunkSource> source = t.source;
  const std::string transferId = t.transferId, hash = t.hash;
  const std::int64_t index = t.nextIndex, offset = t.nextOffset, size = t.size;
  t.reading = true;
  Task<PreparedChunk> reading = runInBackground(
      _loop,
      [source, transferId, hash, index, offset, size] {
        return audio_sync::prepareChunk(*source, transferId, hash, index, offset, size);
      },
      workers);
  spawn(keepRead(transferId, t.round, std::move(reading)));
}

Task<void> AudioSyncHost::keepRead(std::string transferId, std::uint64_t round, Task<PreparedChunk> reading) {
  std::weak_ptr<bool> alive = _alive;
  PreparedChunk chunk = co_await std::move(reading);
  if (!alive.lock()) co_return;
  auto it = _transfers.find(transferId);
  // A resume, a cancel or the device's departure came first.
  if (it == _transfers.end() || it->second.round != round) co_return;
  it->second.reading = false;
  it->second.ready = std::make_shared<PreparedChunk>(std::move(chunk));
  if (it->second.wanted) sendReady(transferId);
}

void AudioSyncHost::sendReady(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  Transfer& t = it->second;
  if (!t.wanted || !t.ready || t.ready->offset != t.nextOffset || t.ready->index != t.nextIndex) return;
  const std::shared_ptr<PreparedChunk> chunk = std::move(t.ready);
  t.wanted = false;
  if (chunk->failed) return cancelTransfer(transferId);
  // An empty chunk drops the record without a message, while a failed read tells the device.
  if (chunk->length == 0) {
    _transfers.erase(it);
    return;
  }
  t.pendingIndex = t.nextIndex;
  t.pendingOffset = t.nextOffset;
  t.pendingLength = chunk->length;
  const std::string device = t.deviceId;
  const std::uint64_t round = t.round;
  // Sealed on a worker too: a chunk is most of a 30,000-character frame.
  if (!_controller.sendSealedAside(device, std::move(chunk->message))) {
    _transfers.erase(transferId);
    return;
  }
  // Looked up again because the record may be gone or carry another round after the send; `t` must
  // not be used past that call.
  auto again = _transfers.find(transferId);
  if (again == _transfers.end() || again->second.round != round) return;
  // One chunk awaits its acknowledgement while the next is read ahead. With 25,000 bytes and
  // chunks of 10,000, the first send moves nextOffset to 10,000 and starts reading the second
  // chunk; acknowledging the first brings ackedBytes to 10,000, and the second goes out.
  again->second.nextOffset += chunk->length;
  again->second.nextIndex += 1;
  if (again->second.nextOffset < again->second.size && !again->second.reading) startRead(again->second);
}

void AudioSyncHost::handleChunkAck(const std::string& deviceId, const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto hash = textField(payload, "hash");
  const auto index = intField(payload, "index");
  const auto offset = intField(payload, "offset");
  const auto length = intField(payload, "length");
  if (!transferId || !hash || !index || !offset || !length) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end() || it->second.deviceId != deviceId) return;
  Transfer& t = it->second;
  if (lowercaseHex(*hash) != t.hash) return cancelTransfer(*transferId);
  // A repeated acknowledgement cancels the transfer, because the first one cleared or replaced the
  // pending values. Testing pendingIndex covers all three, which are set and reset together.
  if (!t.pendingIndex || *index != *t.pendingIndex || *offset != *t.pendingOffset || *length != *t.pendingLength)
    return cancelTransfer(*transferId);
  t.ackedBytes += *length;
  t.pendingIndex.reset();
  t.pendingOffset.reset();
  t.pendingLength.reset();
  // Copied out because onProgress may destroy this host or remove the record; afterwards the
  // record is reached only through its id.
  const std::int64_t acked = t.ackedBytes, size = t.size, next = t.nextOffset;
  std::weak_ptr<bool> alive = _alive;
  if (onProgress) onProgress(*transferId, acked, size);
  if (!alive.lock()) return;
  if (acked == next) {
    sendNextChunk(*transferId);
  } else {
    cancelTransfer(*transferId);
  }
}

void AudioSyncHost::handleCommit(const std::string& deviceId, const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto hash = textField(payload, "hash");
  if (!transferId || !hash) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end() || it->second.deviceId != deviceId || lowercaseHex(*hash) != it->second.hash) return;
  // A commit that comes before the last byte is acknowledged cancels the transfer; one with
  // another device or hash was ignored above.
  if (it->second.ackedBytes < it->second.size || it->second.pendingIndex) return cancelTransfer(*transferId);
  _transfers.erase(it);
}

void AudioSyncHost::handleAbort(const std::string& deviceId, const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto hash = textField(payload, "hash");
  if (!transferId || !hash) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end() || it->second.deviceId != deviceId || lowercaseHex(*hash) != it->second.hash) return;
  _transfers.erase(it);
}

// transferId is still read after the erase, so callers must pass their own string and not the one
// inside the record.
void AudioSyncHost::cancelTransfer(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  const std::string device = it->second.deviceId;
  _transfers.erase(it);
  _controller.sendTo(device, makeRemoteMessage("audioSyncCancel", Json{{"transferId", transferId}}, std::nullopt,
                                               "cancel_" + transferId));
}

// A device that drops and returns finds no record, and its requests are ignored until
// startTransfer runs again.
void AudioSyncHost::onControllerStateChanged() {
  const auto connected = _controller.connectedDeviceIds();
  for (auto it = _transfers.begin(); it != _transfers.end();) {
    if (!connected.count(it->second.deviceId))
      it = _transfers.erase(it);
    else
      ++it;
  }
}

}  // namespace corvane
