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

// How an entry is written out: hashed on the way (no second read), and synced now or left
// to one pass of syncExtracted over every file of an import.
struct ExtractOptions {
  Sha256Stream* digest = nullptr;
  bool syncNow = true;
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
  std::string name;  // as stored; check it with archive::safeEntryName before use
  std::uint64_t declaredSize = 0;
  std::uint64_t compressedSize = 0;
  bool isDirectory = false;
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
  // The first file entry of exactly that name.
  const ZipEntryInfo* find(const std::string& name) const;
  // Duplicate names among the file entries (as stored).
  bool hasDuplicateNames() const { return _duplicates; }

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
  template <typename Sink>
  std::uint64_t stream(const ZipEntryInfo& entry, std::uint64_t cap, Sink&& sink);

  struct zip* _za;
  ZipLimits _limits;
  std::vector<ZipEntryInfo> _entries;
  bool _duplicates = false;
  std::uint64_t _produced = 0;
};

}  // namespace corvane
