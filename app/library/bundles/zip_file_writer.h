#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace corvane {

// The CRC-32 of a file summed by a reader of its own (the bundle's hashing reads every sound
// once for its digest), with the size and modification time the file had while it was read.
struct ZipFileSum {
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSec = 0;
  std::int64_t modifiedNsec = 0;
};
// Asked with `wait` false, nothing while the sum is not ready yet; with `wait` true, the sum
// once it is (the call may do the reading itself). Throws std::runtime_error when the file
// could not be read.
using ZipFileSumSource = std::function<std::optional<ZipFileSum>(bool wait)>;

// Writes a standard zip file entry by entry, for the background zip writer. Stored entries
// from files are copied by the kernel (copy_file_range), their data starting on a page of
// the zip (padded in the local header's extra field), while workers of the pool sum the CRC-32
// of the part copied just before, unless the caller's own read of the file gave the sum: a
// sound is read by us once and never passes through our buffers on the way out. Deflated entries go through zlib at its default level. Local
// headers are finished in place once an entry's CRC and sizes are known (at the latest in
// finish), so no data descriptors are written. Zip64 records appear only where a size, an
// offset or the entry count needs them.
//
// The file is written under a temporary name beside the target and takes the target's name
// only when the central directory is on disk; a failure (an exception from any call)
// leaves the temporary name to `abandon`, which the destructor calls too.
class ZipFileWriter {
 public:
  struct Options {
    // Sizes and offsets at or above this use zip64 records (lowered only by tests).
    std::uint64_t zip64From = 0xFFFFFFFFull;
  };

  ZipFileWriter(std::string zipPath, Options options);
  explicit ZipFileWriter(std::string zipPath) : ZipFileWriter(std::move(zipPath), Options{}) {}
  ~ZipFileWriter();
  ZipFileWriter(const ZipFileWriter&) = delete;
  ZipFileWriter& operator=(const ZipFileWriter&) = delete;

  // Each returns the entry's uncompressed length. A file that changes while it is copied
  // fails the entry, or for a stored entry whose sum is still running, finish(). A name that
  // is not UTF-8, holds a control character or is taken already fails the call before
  // anything of the entry is written: the archive stays whole and can go on.
  // A stored entry given `sum` takes its CRC from there instead of reading the file again;
  // a sum of a file with another size or modification time than the one copied fails it.
  std::uint64_t addFile(const std::string& name, const std::string& filePath, bool store,
                        ZipFileSumSource sum = {});
  std::uint64_t addBytes(const std::string& name, const std::string& bytes, bool store);
  // Central directory, flush, rename onto the target.
  void finish();
  // Removes the temporary file; nothing happens after finish().
  void abandon() noexcept;

 private:
  struct Impl;
  Impl* _impl;
};

}  // namespace corvane
