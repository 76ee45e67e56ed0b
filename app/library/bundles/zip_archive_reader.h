#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace corvane {

class Sha256Stream;
class ExtractChecks;

// How an entry is written out: hashed on the way (no second read), and synced now or left
// to one pass of syncExtracted over every file of an import. With `checks`, a stored entry
// is copied by the kernel straight out of the archive and checked (CRC-32, SHA-256) from
// the written file by `checks` while the next entries are written; the caller must finish
// the checks before it trusts any of the files. Other entries stream, hashed into `digest`.
struct ExtractOptions {
  Sha256Stream* digest = nullptr;
  bool syncNow = true;
  ExtractChecks* checks = nullptr;
};

// The checks of files extracted with kernel copies, at most `threads` at once on the worker
// pool: each written file is read back once for its CRC-32 (against its entry's) and its
// SHA-256. finish() runs the checks no worker took yet itself, so it may be called on the pool.
class ExtractChecks {
 public:
  explicit ExtractChecks(std::size_t threads = 3);
  ~ExtractChecks();
  ExtractChecks(const ExtractChecks&) = delete;
  ExtractChecks& operator=(const ExtractChecks&) = delete;

  // Queues the check of a written file; gives its number for digest().
  std::size_t check(std::filesystem::path file, std::string entryName, std::uint32_t crc, std::uint64_t size);
  // Waits for every check. Throws ZipReadError for the first file, in queue order, that
  // could not be read or whose CRC differs; such files are removed.
  void finish();
  // After finish: the lowercase hexadecimal SHA-256 of a checked file.
  const std::string& digest(std::size_t n) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

// Every failure of reading an archive: a malformed zip, a refused name, a passed limit.
class ZipReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bounds an archive from outside is read within. Counts are of bytes actually produced
// by decompression, not the sizes the archive declares.
struct ZipLimits {
  std::uint64_t maxEntries = 20'000;
  std::uint64_t maxTotalBytes = 16ull << 30;
  // JSON, text and other entries read into memory.
  std::uint64_t maxSmallEntryBytes = 64ull << 20;
  // An entry that inflates above this ratio, once past maxRatioFreeBytes, is a bomb.
  std::uint64_t maxRatio = 200;
  std::uint64_t maxRatioFreeBytes = 16ull << 20;
};

struct ZipEntryInfo {
  std::uint64_t index = 0;
  std::string name;  // as stored; check it (archive_entry_name.h) before use
  std::uint64_t declaredSize = 0;
  std::uint64_t compressedSize = 0;
  bool isDirectory = false;
  std::uint32_t crc = 0;
  // Stored as it is (no compression, no encryption) at a known place of the archive, so it
  // can be copied straight out.
  bool copyable = false;
  std::uint64_t localHeaderAt = 0;
};

// A zip opened for reading within limits. Opening reads the central directory only;
// nothing is inflated until an entry is read. Entries are streamed and their bytes counted:
// an entry producing more than it declared, or than a limit allows, is refused.
class ZipArchiveReader {
 public:
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  // Throws ZipReadError for a file that is not a readable zip or holds too many entries.
  static std::unique_ptr<ZipArchiveReader> open(const std::filesystem::path& path, ZipLimits limits = {});

  const std::vector<ZipEntryInfo>& entries() const { return _entries; }
  // The file entry of exactly that name; of several, the last (it is the one an unpacking in
  // the archive's order leaves).
  const ZipEntryInfo* find(const std::string& name) const;

  // The entry's bytes, refused past maxSmallEntryBytes.
  std::string readSmall(const ZipEntryInfo& entry);
  // Streams the entry into a new file at `target` (replaced), flushed; removes it on
  // failure. Returns the bytes written. `onBytes` (optional) hears each block's length.
  std::uint64_t extractTo(const ZipEntryInfo& entry, const std::filesystem::path& target,
                          const std::function<void(std::uint64_t)>& onBytes = {}, ExtractOptions options = {});
  // Flushes files extracted with syncNow false, and then their folders. Throws on failure.
  static void syncExtracted(const std::vector<std::filesystem::path>& files);

  std::uint64_t bytesProduced() const { return _produced; }

 private:
  ZipArchiveReader(struct zip* za, ZipLimits limits);
  void checkDeclared(const ZipEntryInfo& entry, std::uint64_t cap) const;
  // Where the entries' local headers begin by the central directory of `count` records at
  // `at` (`size` bytes), when it agrees with the zip library's entry by entry; else nothing.
  std::optional<std::vector<std::uint64_t>> localHeadersIn(std::uint64_t at, std::uint64_t size, std::uint64_t count) const;
  void findLocalHeaders(const std::filesystem::path& path);
  std::optional<std::uint64_t> dataOffset(const ZipEntryInfo& entry) const;
  void checkInside(const ZipEntryInfo& entry) const;
  std::uint64_t copyOut(const ZipEntryInfo& entry, std::uint64_t dataAt, int fd, const std::filesystem::path& target,
                        const std::function<void(std::uint64_t)>& onBytes);
  template <typename Sink>
  std::uint64_t stream(const ZipEntryInfo& entry, std::uint64_t cap, Sink&& sink);

  struct zip* _za;
  ZipLimits _limits;
  std::vector<ZipEntryInfo> _entries;
  std::uint64_t _produced = 0;
  int _fd = -1;  // the archive again, for kernel copies
  std::uint64_t _fileSize = 0;
  bool _placesKnown = false;  // every entry's localHeaderAt agrees with the directory
};

}  // namespace corvane
