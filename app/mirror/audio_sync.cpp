#include "app/mirror/audio_sync.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/library/bundles/sha256.h"
#include "app/remote/base64_groups.h"
#include "base/async.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::optional<std::int64_t> intField(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::optional<std::int64_t> fileLength(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto n = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

// The hash of a file in lowercase, or none when it cannot be read.
std::optional<std::string> hashOf(const fs::path& file) {
  auto hash = sha256OfFile(file);
  if (hash) *hash = lowercaseHex(std::move(*hash));
  return hash;
}

}  // namespace

const std::vector<std::string>& acceptedAudioExtensions() {
  static const std::vector<std::string> list = {".mp3", ".wav", ".m4a", ".ogg", ".aac", ".flac"};
  return list;
}

std::string storedAudioExtension(const std::optional<std::string>& announced) {
  if (!announced) return ".mp3";
  std::string ext = *announced;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext.find('/') != std::string::npos || ext.find('\\') != std::string::npos || ext.find("..") != std::string::npos)
    return ".mp3";
  const auto& list = acceptedAudioExtensions();
  return std::find(list.begin(), list.end(), ext) != list.end() ? ext : ".mp3";
}

std::string announcedAudioExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string(".mp3") : path.substr(dot);
}

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lowercaseHex(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool isSafeLocalFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  if (name.find(':') != std::string_view::npos) return false;  // drive letters and alternate streams
  return !fs::path(std::string(name)).is_absolute();
}

std::optional<fs::path> childFile(const fs::path& folder, std::string_view name) {
  if (!isSafeLocalFileName(name)) return std::nullopt;
  return folder / fs::path(std::string(name));
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const Base64Groups& standardGroups() {
  static const Base64Groups groups(kBase64Alphabet);
  return groups;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t groups = bytes.size() / 3;
  standardGroups().encode(in, groups, out.data());
  char* o = out.data() + groups * 4;
  const std::size_t i = groups * 3;
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{in[i + 1]} << 8;
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = i + 1 < bytes.size() ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const std::size_t n = text.size();
  // Padding only closes the last group: "xx==" or "xxx=".
  std::size_t pads = 0;
  if (n > 0 && text[n - 1] == '=') pads = text[n - 2] == '=' ? 2 : 1;
  else if (n > 0 && text[n - 2] == '=') return std::nullopt;
  const auto& groups = standardGroups();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::string out(n / 4 * 3 - pads, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  const std::size_t whole = (pads ? n - 4 : n) / 4;
  if (!groups.decode(in, whole, o)) return std::nullopt;
  if (pads) {
    in += whole * 4;
    o += whole * 3;
    const std::uint32_t v = groups.value(in[0], 0) | groups.value(in[1], 1) | (pads == 1 ? groups.value(in[2], 2) : 0);
    if (v & Base64Groups::kInvalid) return std::nullopt;
    // Bits left over must be zero, or two texts would decode to the same bytes.
    if ((v & (pads == 2 ? 0xffffu : 0xffu)) != 0) return std::nullopt;
    *o++ = static_cast<std::uint8_t>(v >> 16);
    if (pads == 1) *o++ = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

void deleteIfExists(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

void AudioSyncWorkers::submit(std::function<void()> job) {
  if (submitJob) {
    submitJob(std::move(job));
  } else {
    ThreadPool::shared().submit(std::move(job));
  }
}

// --- host ---

// The source of one transfer, kept open between its chunks. A read that a resume made stale
// may still run on a worker while the next one starts: the lock keeps them apart.
struct AudioSyncHost::ChunkSource {
  explicit ChunkSource(std::string file) : path(std::move(file)) {}
  std::mutex mutex;
  std::string path;
  std::ifstream in;
};

// A chunk read and encoded on a worker, ready to be sent as it is.
struct AudioSyncHost::PreparedChunk {
  std::int64_t index = 0;
  std::int64_t offset = 0;
  bool failed = false;
  std::int64_t length = 0;
  RemoteMessage message;
};

namespace {

struct SourceFacts {
  std::int64_t size = 0;
  std::string hash;
};

// Worker side: the chunk at `offset` as its audioChunk message, or a failed read.
AudioSyncHost::PreparedChunk prepareChunk(AudioSyncHost::ChunkSource& source, const std::string& transferId,
                                          const std::string& hash, std::int64_t index, std::int64_t offset,
                                          std::int64_t size) {
  AudioSyncHost::PreparedChunk chunk;
  chunk.index = index;
  chunk.offset = offset;
  std::string bytes;
  try {
    std::lock_guard lock(source.mutex);
    // One open file per transfer, not one per chunk: a file of a few minutes is hundreds of chunks.
    if (!source.in.is_open()) source.in.open(source.path, std::ios::binary);
    source.in.clear();
    source.in.seekg(offset);
    if (!source.in) {
      chunk.failed = true;
      return chunk;
    }
    bytes.resize(static_cast<std::size_t>(std::min(kAudioChunkBytes, size - offset)));
    source.in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(source.in.gcount(), 0)));
  } catch (...) {
    chunk.failed = true;
    return chunk;
  }
  chunk.length = static_cast<std::int64_t>(bytes.size());
  if (bytes.empty()) return chunk;
  Json payload = {{"transferId", transferId}, {"hash", hash}, {"index", index}, {"offset", offset}, {"total", size}};
  // Moved in, not copied: the chunk's text is most of the message.
  payload["bytes"] = base64Encode(bytes);
  chunk.message = makeRemoteMessage("audioChunk", std::move(payload), std::nullopt,
                                    "chunk_" + transferId + "_" + std::to_string(index));
  return chunk;
}

}  // namespace

AudioSyncHost::AudioSyncHost(Loop& loop, RemoteHostController& controller) : _loop(loop), _controller(controller) {
  _controller.companionHandler = handler();
  _controllerSubscription = _controller.listen([this] { onControllerStateChanged(); });
}

AudioSyncHost::~AudioSyncHost() { *_alive = false; }

RemoteHostController::CompanionHandler AudioSyncHost::handler() {
  std::weak_ptr<bool> alive = _alive;
  return [this, alive](const std::string& deviceId, const RemoteMessage& message) {
    if (alive.lock()) handleMessage(deviceId, message);
  };
}

Task<void> AudioSyncHost::startTransfer(std::string deviceId, std::string transferId, std::string path) {
  if (_transfers.size() >= kMaxOpenHostTransfers && !_transfers.count(transferId)) co_return;
  std::weak_ptr<bool> alive = _alive;
  std::string source = path;
  Task<std::optional<SourceFacts>> reading = runInBackground(
      _loop,
      [source]() -> std::optional<SourceFacts> {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) return std::nullopt;
        const auto size = fileLength(source);
        if (!size) return std::nullopt;
        auto hash = hashOf(source);
        if (!hash) return std::nullopt;
        return SourceFacts{*size, std::move(*hash)};
      },
      workers);
  std::optional<SourceFacts> facts = co_await std::move(reading);
  if (!alive.lock() || !facts) co_return;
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
  if (!_controller.sendTo(deviceId, makeRemoteMessage("audioManifest", payload, std::nullopt, "manifest_" + transferId)))
    _transfers.erase(transferId);
}

void AudioSyncHost::handleMessage(const std::string& deviceId, const RemoteMessage& message) {
  if (message.type == "audioSyncRequest") return handleSyncRequest(deviceId, message.payload);
  if (message.type == "audioChunkAck") return handleChunkAck(deviceId, message.payload);
  if (message.type == "audioCommit") return handleCommit(deviceId, message.payload);
  if (message.type == "audioSyncAbort") return handleAbort(deviceId, message.payload);
}

void AudioSyncHost::handleSyncRequest(const std::string& deviceId, const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  const auto hash = textField(payload, "hash");
  const auto resume = intField(payload, "resumeOffset");
  if (!transferId || !hash || !resume) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end() || it->second.deviceId != deviceId) return;
  Transfer& t = it->second;
  if (lowercaseHex(*hash) != t.hash || *resume < 0 || *resume > t.size) return cancelTransfer(*transferId);
  t.ackedBytes = *resume;
  t.nextOffset = *resume;
  t.pendingIndex.reset();
  t.pendingOffset.reset();
  t.pendingLength.reset();
  // A read under way, or a chunk read ahead, is for the old position: both go stale.
  t.round = ++_rounds;
  t.reading = false;
  t.ready.reset();
  sendNextChunk(*transferId);
}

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

void AudioSyncHost::startRead(Transfer& t) {
  if (!t.source) t.source = std::make_shared<ChunkSource>(t.path);
  std::shared_ptr<ChunkSource> source = t.source;
  const std::string transferId = t.transferId, hash = t.hash;
  const std::int64_t index = t.nextIndex, offset = t.nextOffset, size = t.size;
  t.reading = true;
  Task<PreparedChunk> reading = runInBackground(
      _loop, [source, transferId, hash, index, offset, size] { return prepareChunk(*source, transferId, hash, index, offset, size); },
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
  auto again = _transfers.find(transferId);
  if (again == _transfers.end() || again->second.round != round) return;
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
  if (!t.pendingIndex || *index != *t.pendingIndex || *offset != *t.pendingOffset || *length != *t.pendingLength)
    return cancelTransfer(*transferId);
  t.ackedBytes += *length;
  t.pendingIndex.reset();
  t.pendingOffset.reset();
  t.pendingLength.reset();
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

void AudioSyncHost::cancelTransfer(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  const std::string device = it->second.deviceId;
  _transfers.erase(it);
  _controller.sendTo(device, makeRemoteMessage("audioSyncCancel", Json{{"transferId", transferId}}, std::nullopt,
                                               "cancel_" + transferId));
}

void AudioSyncHost::onControllerStateChanged() {
  const auto connected = _controller.connectedDeviceIds();
  for (auto it = _transfers.begin(); it != _transfers.end();) {
    if (!connected.count(it->second.deviceId))
      it = _transfers.erase(it);
    else
      ++it;
  }
}

// --- client ---

// The partial file of one record, open for appending. A write on a worker and a close on the
// loop (a cancel, a lost connection) take turns by the lock; once closed it never reopens,
// so a write that comes late cannot bring back a file the loop has just deleted.
struct AudioSyncClient::Sink {
  std::mutex mutex;
  std::ofstream out;
  bool closed = false;
};

// What the folder holds for an announced file, found on a worker.
struct AudioSyncClient::HeldFiles {
  bool finalReady = false;
  std::int64_t resume = 0;
  std::optional<std::int64_t> free;
};

// A chunk decoded and appended on a worker.
struct AudioSyncClient::WrittenChunk {
  bool valid = false;
  std::int64_t length = 0;
  bool complete = false;
};

namespace {

// Worker side: decodes the chunk, checks it against the partial file as it stands and appends it.
AudioSyncClient::WrittenChunk writeChunk(AudioSyncClient::Sink& sink, const fs::path& partFile, const std::string& encoded,
                                         std::int64_t offset, std::int64_t size) {
  AudioSyncClient::WrittenChunk result;
  if (encoded.size() > static_cast<std::size_t>(kAudioChunkBytes / 3 * 4 + 8)) return result;
  const std::optional<std::string> bytes = base64Decode(encoded);
  if (!bytes || bytes->empty() || static_cast<std::int64_t>(bytes->size()) > kAudioChunkBytes) return result;
  std::lock_guard lock(sink.mutex);
  if (sink.closed) return result;
  const std::int64_t held = fileLength(partFile).value_or(0);
  const auto length = static_cast<std::int64_t>(bytes->size());
  if (offset != held || held + length > size) return result;
  try {
    // Kept open between chunks; each chunk still reaches the file before its acknowledgement.
    if (!sink.out.is_open()) sink.out.open(partFile, std::ios::binary | std::ios::app);
    sink.out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    sink.out.flush();
    if (!sink.out) return result;
  } catch (...) {
    return result;
  }
  result.valid = true;
  result.length = length;
  result.complete = held + length == size;
  return result;
}

}  // namespace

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
  // transfer instead of streaming into a full disk.
  if (*size < 0 || *size > kMaxAudioTransferBytes || _transfers.size() >= kMaxOpenClientTransfers) {
    sendAbort(*transferId, hash);
    return;
  }
  const auto finalPath = childFile(_folder, hash + ext);
  const auto partFile = childFile(_folder, hash + ".part");
  if (!finalPath || !partFile) return;
  const fs::path folder = _folder, finalFile = *finalPath, part = *partFile;
  const std::int64_t announced = *size;
  auto space = freeSpace;
  Task<HeldFiles> inspecting = runInBackground(
      _loop,
      [folder, finalFile, part, announced, hash, space] {
        HeldFiles held;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (fileLength(finalFile)) {
          if (fileLength(finalFile) == announced && hashOf(finalFile) == hash) {
            held.finalReady = true;
            return held;
          }
          deleteIfExists(finalFile);
        }
        if (auto length = fileLength(part)) {
          if (*length > announced)
            deleteIfExists(part);
          else
            held.resume = *length;
        }
        held.free = space ? space(folder) : std::nullopt;
        return held;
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
    if (onFileReady) onFileReady(hash, finalPath.string());
    if (!alive.lock()) co_return;
    send("audioCommit", Json{{"transferId", transferId}, {"hash", hash}}, "commit_" + transferId);
    co_return;
  }
  if (held.free && *held.free - kAudioDiskReserveBytes < size - held.resume) {
    sendAbort(transferId, hash);
    co_return;
  }
  // Other manifests may have opened transfers while this one was looked at.
  if (_transfers.size() >= kMaxOpenClientTransfers && !_transfers.count(transferId)) {
    sendAbort(transferId, hash);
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
  const bool valid = !t.writing && hash && lowercaseHex(*hash) == t.hash && index && offset && total &&
                     *total == t.size && *index == t.nextIndex && encoded;
  if (!valid) return abortTransfer(*transferId);
  t.writing = true;
  std::shared_ptr<Sink> sink = t.sink;
  const fs::path part = t.partFile;
  const std::int64_t at = *offset, size = t.size;
  std::string text = *encoded;
  Task<WrittenChunk> writing = runInBackground(
      _loop, [sink, part, text = std::move(text), at, size] { return writeChunk(*sink, part, text, at, size); }, workers);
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
      _loop,
      [part, finalPath, hash, size] {
        bool ok = fileLength(part).value_or(0) == size;
        if (ok && size == 0 && !fileLength(part)) {
          std::ofstream touch(part, std::ios::binary);
          ok = static_cast<bool>(touch);
        }
        ok = ok && hashOf(part) == hash;
        if (ok) {
          // The verified file replaces whatever stood under its name in one step; a
          // half-received file never does.
          std::error_code ec;
          fs::rename(part, finalPath, ec);
          ok = !ec;
        }
        if (!ok) deleteIfExists(part);
        return ok;
      },
      workers);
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

void AudioSyncClient::handleCancel(const Json& payload) {
  const auto transferId = textField(payload, "transferId");
  if (!transferId) return;
  auto it = _transfers.find(*transferId);
  if (it == _transfers.end()) return;
  const auto part = closedRecord(it->second).partFile;
  _transfers.erase(it);
  deleteIfExists(part);
}

void AudioSyncClient::abortTransfer(const std::string& transferId) {
  auto it = _transfers.find(transferId);
  if (it == _transfers.end()) return;
  const Transfer t = closedRecord(it->second);
  _transfers.erase(it);
  deleteIfExists(t.partFile);
  sendAbort(transferId, t.hash);
}

void AudioSyncClient::onClientStateChanged() {
  if (_client && _client->state() != RemoteConnectionState::connected) cancelAll();
}

void AudioSyncClient::cancelAll() {
  for (auto& [id, t] : _transfers) deleteIfExists(closedRecord(t).partFile);
  _transfers.clear();
}

}  // namespace corvane
