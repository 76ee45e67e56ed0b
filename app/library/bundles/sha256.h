#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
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

// The SHA-256 of a list of files, worked out side by side on the worker pool from the moment
// it is made, so the hashing overlaps whatever the caller does meanwhile. Destruction stops
// what is left and waits for what runs.
class FileHashes {
 public:
  // threads: at most that many files at once on the pool; 0: as many as the pool runs.
  explicit FileHashes(std::vector<std::filesystem::path> files, std::size_t threads = 0);
  ~FileHashes();
  FileHashes(const FileHashes&) = delete;
  FileHashes& operator=(const FileHashes&) = delete;

  // Waits for every file, hashing those no worker took yet itself (so a pool job may wait);
  // the digests in list order. Throws std::runtime_error with the first failure in list
  // order. Any thread, once.
  std::vector<std::string> wait();

 private:
  std::vector<std::filesystem::path> _files;
  std::vector<std::optional<std::string>> _digests;
  std::vector<std::string> _errors;
  std::atomic<bool> _stop{false};
  WorkGroup _work;  // last: goes first, while what its jobs fill is still there
};

}  // namespace corvane
