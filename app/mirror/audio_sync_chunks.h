#pragma once

// The file work of a transfer, run on the workers and never on the loop: the source's size
// and hash and each chunk's read and encoding on the show computer; the look at what the
// device's folder holds, each chunk's decoding and append, and the final check and move on
// the device. Each function touches only what it is handed, and the one source or sink it
// shares with the loop only under that object's lock.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/mirror/audio_sync.h"

namespace corvane {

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

namespace audio_sync {

// An integer field of a message's payload; none when it is missing or of another kind.
std::optional<std::int64_t> intField(const Json& payload, const char* key);

std::optional<std::int64_t> fileLength(const std::filesystem::path& file);
// The hash of a file in lowercase, or none when it cannot be read.
std::optional<std::string> hashOf(const std::filesystem::path& file);

struct SourceFacts {
  std::int64_t size = 0;
  std::string hash;
};
// The size and hash of a file to send; none when it is no readable regular file.
std::optional<SourceFacts> readSourceFacts(const std::string& path);

// The chunk at `offset` as its audioChunk message, or a failed read.
AudioSyncHost::PreparedChunk prepareChunk(AudioSyncHost::ChunkSource& source, const std::string& transferId,
                                          const std::string& hash, std::int64_t index, std::int64_t offset,
                                          std::int64_t size);

// Makes the folder, keeps a final file of the right size and hash (and deletes any other),
// gives the length of a partial file to continue (deleting one longer than announced) and
// the folder's free space by `space` (none without it).
AudioSyncClient::HeldFiles inspectHeldFiles(const std::filesystem::path& folder, const std::filesystem::path& finalFile,
                                            const std::filesystem::path& partFile, std::int64_t announced,
                                            const std::string& hash, const AudioSyncClient::FreeSpace& space);

// Decodes the chunk, checks it against the partial file as it stands and appends it.
AudioSyncClient::WrittenChunk writeChunk(AudioSyncClient::Sink& sink, const std::filesystem::path& partFile,
                                         const std::string& encoded, std::int64_t offset, std::int64_t size);

// Checks a complete partial file's size and hash and renames it over the final path; a file
// that fails is deleted. True when the final file is in place.
bool verifyAndMove(const std::filesystem::path& partFile, const std::filesystem::path& finalPath,
                   const std::string& hash, std::int64_t size);

}  // namespace audio_sync
}  // namespace corvane
