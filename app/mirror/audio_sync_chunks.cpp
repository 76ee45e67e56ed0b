/*
 * Carries a file from one disk to another in pieces that can be picked up again after a break. On
 * the sending side readSourceFacts gives the size and hash to announce, and prepareChunk reads at
 * the offset it is told. On the receiving side inspectHeldFiles finds how far an earlier run got,
 * writeChunk appends, and verifyAndMove runs once the sink is closed. The partial file's own
 * length is the record of progress; no separate byte counter is kept here.
 */
#include "app/mirror/audio_sync_chunks.h"

#include <algorithm>
#include <system_error>

#include "app/library/bundles/sha256.h"

namespace corvane::audio_sync {

namespace fs = std::filesystem;

std::optional<std::int64_t> intField(const Json& payload, const char* key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// None stands for a missing file or a directory, which keeps both apart from an empty file's 0.
std::optional<std::int64_t> fileLength(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto n = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<std::string> hashOf(const fs::path& file) {
  auto hash = sha256OfFile(file);
  if (hash) *hash = lowercaseHex(std::move(*hash));
  return hash;
}

std::optional<SourceFacts> readSourceFacts(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const auto size = fileLength(path);
  if (!size) return std::nullopt;
  auto hash = hashOf(path);
  if (!hash) return std::nullopt;
  return SourceFacts{*size, std::move(*hash)};
}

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
    // A read that came up short leaves the fail bit set, and later seeks on this stream would fail
    // without the clear.
    source.in.clear();
    source.in.seekg(offset);
    if (!source.in) {
      chunk.failed = true;
      return chunk;
    }
    // The last chunk is shorter: a file of 40000 bytes gives 16384, 16384 and 7232.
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

AudioSyncClient::HeldFiles inspectHeldFiles(const fs::path& folder, const fs::path& finalFile, const fs::path& partFile,
                                            std::int64_t announced, const std::string& hash,
                                            const AudioSyncClient::FreeSpace& space) {
  AudioSyncClient::HeldFiles held;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (fileLength(finalFile)) {
    if (fileLength(finalFile) == announced && hashOf(finalFile) == hash) {
      held.finalReady = true;
      return held;
    }
    deleteIfExists(finalFile);
  }
  if (auto length = fileLength(partFile)) {
    // An equal length is kept: resume then matches the announced size, and the client goes
    // straight to the final check.
    if (*length > announced)
      deleteIfExists(partFile);
    else
      held.resume = *length;
  }
  // Asked last, so that room freed by the deletes above is counted.
  held.free = space ? space(folder) : std::nullopt;
  return held;
}

AudioSyncClient::WrittenChunk writeChunk(AudioSyncClient::Sink& sink, const fs::path& partFile, const std::string& encoded,
                                         std::int64_t offset, std::int64_t size) {
  AudioSyncClient::WrittenChunk result;
  // A full chunk encodes to 21848 characters and the limit is 21852, so oversized text is dropped
  // before any decoding. Text at the limit can still hold more than 16384 bytes, hence the exact
  // check on the decoded size.
  if (encoded.size() > static_cast<std::size_t>(kAudioChunkBytes / 3 * 4 + 8)) return result;
  const std::optional<std::string> bytes = base64Decode(encoded);
  if (!bytes || bytes->empty() || static_cast<std::int64_t>(bytes->size()) > kAudioChunkBytes) return result;
  std::lock_guard lock(sink.mutex);
  if (sink.closed) return result;
  const std::int64_t held = fileLength(partFile).value_or(0);
  const auto length = static_cast<std::int64_t>(bytes->size());
  // The file is only appended to, so the offset must equal the length on disk. With 16384 bytes
  // held, a chunk at 0 (a repeat) or at 32768 (a gap) is refused.
  if (offset != held || held + length > size) return result;
  try {
    // Kept open between chunks; each chunk still reaches the file before its acknowledgement.
    if (!sink.out.is_open()) sink.out.open(partFile, std::ios::binary | std::ios::app);
    sink.out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    // The next chunk takes the held length from the disk, so bytes left in the stream's buffer
    // would make its offset look wrong.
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


bool verifyAndMove(const fs::path& partFile, const fs::path& finalPath, const std::string& hash, std::int64_t size) {
  bool ok = fileLength(partFile).value_or(0) == size;
  // An empty file gets no chunks, so there may be no partial file yet; one is created here to be
  // hashed and renamed. The stream closes at the end of this block, before the hash is taken.
  if (ok && size == 0 && !fileLength(partFile)) {
    std::ofstream touch(partFile, std::ios::binary);
    ok = static_cast<bool>(touch);
  }
  ok = ok && hashOf(partFile) == hash;
  if (ok) {
    // The verified file replaces whatever stood under its name in one step; a
    // half-received file never does.
    std::error_code ec;
    fs::rename(partFile, finalPath, ec);
    ok = !ec;
  }
  if (!ok) deleteIfExists(partFile);
  return ok;
}

}  // namespace corvane::audio_sync
