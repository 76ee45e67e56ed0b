#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_group.h"

namespace corvane {

// SHA-256 fed block by block, for hashing a stream while it is copied.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(const char* data, std::size_t n);
  // Lowercase hexadecimal; the stream is spent afterwards.
  std::string hex();

 private:
  void* _ctx;
};

// Lowercase hexadecimal SHA-256 (64 characters) of bytes in memory.
std::string sha256Hex(std::string_view bytes);
// ... of a file, read in blocks; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error = nullptr);

// What one read of a file gave: its SHA-256 and CRC-32, and the size and modification time
// it had from the start of the read to its end.
struct FileSums {
  std::string sha256;
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSec = 0;
  std::int64_t modifiedNsec = 0;
};

// The SHA-256 (and the CRC-32, from the same read) of a list of files, worked out side by
// side on the worker pool from the moment it is started, so the hashing overlaps whatever
// the caller does meanwhile. A file that changes while it is read fails. Destruction stops
// what is left and waits for what runs.
class FileHashes {
 public:
  enum class Start { now, later };
  // threads: at most that many files at once on the pool; 0: as many as the pool runs.
  // Start::later waits for start() (or the first wait).
  explicit FileHashes(std::vector<std::filesystem::path> files, std::size_t threads = 0, Start when = Start::now);
  ~FileHashes();
  FileHashes(const FileHashes&) = delete;
  FileHashes& operator=(const FileHashes&) = delete;

  // Hands the files to the pool; once only, whoever calls first. Any thread.
  void start();

  // Waits for every file, hashing those no worker took yet itself (so a pool job may wait);
  // the digests in list order. Throws std::runtime_error with the first failure in list
  // order. Any thread, once.
  std::vector<std::string> wait();

  // The sums of file `i`: with `wait`, once it is read (reading it here when no worker took
  // it yet); without, nothing while it is not read yet. Throws std::runtime_error with the
  // file's failure. Any thread.
  std::optional<FileSums> sumsOf(std::size_t i, bool wait);

 private:
  std::vector<std::filesystem::path> _files;
  std::vector<std::optional<FileSums>> _sums;
  std::vector<std::string> _errors;
  std::unique_ptr<std::atomic<bool>[]> _read;  // per file: its job has ended
  std::atomic<bool> _stop{false};
  std::once_flag _started;
  WorkGroup _work;  // last: goes first, while what its jobs fill is still there
};

}  // namespace corvane
