#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace corvane {

// Writes a standard zip file entry by entry, for the background zip writer. Stored entries
// from files are copied by the kernel (copy_file_range), their data starting on a page of
// the zip (padded in the local header's extra field), while workers of the pool sum the CRC-32
// of the part copied just before: a sound is read by us once and never passes through our
// buffers on the way out. Deflated entries go through zlib at its default level. Local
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
  std::uint64_t addFile(const std::string& name, const std::string& filePath, bool store);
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
