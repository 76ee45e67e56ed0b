#include "app/library/bundles/zip_file_writer.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/library/bundles/zip_bytes.h"
#include "base/utf8.h"
#include "base/work_group.h"

namespace corvane {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr std::size_t kPageBytes = 4096;
// The extra field that pads a local header out to a page, as zip aligning tools write it:
// the alignment, then zeros.
constexpr std::uint32_t kPaddingField = 0xD935;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

using namespace zip_bytes;

bool isAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// CRC-32 of a file's range [from, from + length), read with pread.
std::uint32_t crcOfRange(int fd, std::uint64_t from, std::uint64_t length, bool& failed) {
  std::vector<unsigned char> block(kBufferBytes);
  uLong crc = crc32(0L, Z_NULL, 0);
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
    const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed = true;
      return 0;
    }
    crc = crc32_z(crc, block.data(), static_cast<z_size_t>(got));
    from += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

struct ZipFileWriter::Impl {
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t time = 0, date = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0, compressed = 0, offset = 0;
    bool utf8 = false;
  };

  std::string target;
  std::string temporary;
  Options options;
  int fd = -1;
  std::uint64_t position = 0;  // of the next byte, buffer included
  std::vector<char> buffer;
  std::vector<Entry> entries;
  std::set<std::string> names;
  bool finished = false;

  struct Patch {
    std::uint64_t crcAt = 0, sizesAt = 0, zip64At = 0;
    bool zip64 = false;
  };
  // A stored file entry copied already whose CRC is still being summed; its header is
  // finished once every part is summed and the file is seen unchanged.
  struct Pending {
    std::size_t entry = 0;
    Patch patch;
    std::string filePath;
    std::shared_ptr<Fd> source;
    struct stat before{};
    std::vector<std::uint32_t> crcs;
    std::vector<std::uint64_t> lengths;
    std::vector<char> failed;
    std::atomic<std::size_t> left{0};
    // Given by the caller, who read the file already: no part is summed here.
    ZipFileSumSource given;
    std::optional<ZipFileSum> givenSum;
  };
  std::deque<Pending> pending;
  // Sums CRC-32s of parts of files behind the kernel's copy of them, on the worker pool. The
  // part being summed is never the part being copied: reading the very pages the copy
  // reads, side by side, slows the copy down more than the sum costs. A wait for a sum runs
  // the sums no worker took yet, so the writer may itself run on the pool.
  std::unique_ptr<WorkGroup> workers;

  void writeAll(const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd, data, n);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) throw std::runtime_error(systemError("cannot write " + target));
      data += done;
      n -= static_cast<std::size_t>(done);
    }
  }
  void flush() {
    if (buffer.empty()) return;
    writeAll(buffer.data(), buffer.size());
    buffer.clear();
  }
  void append(const char* data, std::size_t n) {
    if (buffer.size() + n > kBufferBytes) flush();
    if (n >= kBufferBytes) {
      writeAll(data, n);
    } else {
      buffer.insert(buffer.end(), data, data + n);
    }
    position += n;
  }
  void append(const std::vector<char>& bytes) { append(bytes.data(), bytes.size()); }

  bool big(std::uint64_t v) const { return v >= options.zip64From; }

  // Writes the local header with placeholders; returns the offsets to patch.
  // alignData: the entry's data starts on a page of the zip, padded out in an extra field
  // readers skip, so the kernel copies whole pages into it.
  Patch localHeader(Entry& e, std::uint64_t maxCompressed, bool alignData = false) {
    Patch patch;
    patch.zip64 = big(e.size) || big(maxCompressed);
    e.offset = position;
    std::vector<char> h;
    put32(h, 0x04034b50);
    put16(h, patch.zip64 ? 45 : 20);
    put16(h, e.utf8 ? 0x0800 : 0);
    put16(h, e.method);
    put16(h, e.time);
    put16(h, e.date);
    patch.crcAt = position + h.size();
    put32(h, 0);
    patch.sizesAt = position + h.size();
    put32(h, patch.zip64 ? 0xFFFFFFFFu : 0);
    put32(h, patch.zip64 ? 0xFFFFFFFFu : 0);
    put16(h, static_cast<std::uint32_t>(e.name.size()));
    const std::size_t extraLengthAt = h.size();
    put16(h, 0);
    h.insert(h.end(), e.name.begin(), e.name.end());
    const std::size_t extraAt = h.size();
    if (patch.zip64) {
      put16(h, 0x0001);
      put16(h, 16);
      patch.zip64At = position + h.size();
      put64(h, 0);
      put64(h, 0);
    }
    if (alignData) {
      std::size_t pad = (kPageBytes - (position + h.size()) % kPageBytes) % kPageBytes;
      if (pad != 0 && pad < 6) pad += kPageBytes;
      if (pad != 0) {
        put16(h, kPaddingField);
        put16(h, static_cast<std::uint32_t>(pad - 4));
        put16(h, static_cast<std::uint32_t>(kPageBytes));
        h.insert(h.end(), pad - 6, '\0');
      }
    }
    const auto extraLength = static_cast<std::uint32_t>(h.size() - extraAt);
    h[extraLengthAt] = static_cast<char>(extraLength & 0xFF);
    h[extraLengthAt + 1] = static_cast<char>(extraLength >> 8);
    append(h);
    return patch;
  }
  void patchHeader(const Entry& e, const Patch& patch) {
    flush();
    char field[16];
    set32(field, e.crc);
    pwriteAll(field, 4, patch.crcAt);
    if (patch.zip64) {
      set64(field, e.size);
      set64(field + 8, e.compressed);
      pwriteAll(field, 16, patch.zip64At);
    } else {
      if (big(e.compressed) || big(e.size)) throw std::runtime_error(e.name + ": entry too large");
      set32(field, static_cast<std::uint32_t>(e.compressed));
      set32(field + 4, static_cast<std::uint32_t>(e.size));
      pwriteAll(field, 8, patch.sizesAt);
    }
  }
  void pwriteAll(const char* data, std::size_t n, std::uint64_t at) {
    while (n > 0) {
      const ssize_t done = ::pwrite(fd, data, n, static_cast<off_t>(at));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) throw std::runtime_error(systemError("cannot write " + target));
      data += done;
      n -= static_cast<std::size_t>(done);
      at += static_cast<std::uint64_t>(done);
    }
  }

  // Copies `length` bytes of `source` from `from` to the end of the zip, in the kernel
  // while `kernel` holds (cleared where the kernel cannot copy between the two files).
  void copyRaw(int source, std::uint64_t at, std::uint64_t length, bool& kernel) {
    flush();
    auto from = static_cast<loff_t>(at);
    std::uint64_t left = length;
    std::vector<char> block;
    while (left > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1ull << 30));
      if (kernel) {
        const ssize_t done = ::copy_file_range(source, &from, fd, nullptr, want, 0);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
            from == static_cast<loff_t>(at) && left == length) {
          kernel = false;
          continue;
        }
        if (done < 0) throw std::runtime_error(systemError("cannot copy into " + target));
        if (done == 0) throw std::runtime_error("a file became shorter while it was added");
        left -= static_cast<std::uint64_t>(done);
        continue;
      }
      if (block.empty()) block.resize(kBufferBytes);
      const ssize_t got = ::pread(source, block.data(), std::min(want, block.size()), from);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error(systemError("cannot read a file while it is added"));
      if (got == 0) throw std::runtime_error("a file became shorter while it was added");
      writeAll(block.data(), static_cast<std::size_t>(got));
      from += got;
      left -= static_cast<std::uint64_t>(got);
    }
    position += length;
  }

  // Whether the entry's sum is done; with `wait`, once it is.
  bool summed(Pending& p, bool wait) {
    if (p.given) {
      if (!p.givenSum) p.givenSum = p.given(wait);
      return p.givenSum.has_value();
    }
    if (p.left.load(std::memory_order_acquire) == 0) return true;
    if (!wait) return false;
    workers->waitUntil([&p] { return p.left.load(std::memory_order_acquire) == 0; });
    return true;
  }

  static bool sameAsCopied(const ZipFileSum& sum, const struct stat& copied) {
    return sum.size == static_cast<std::uint64_t>(copied.st_size) && sum.modifiedSec == copied.st_mtim.tv_sec &&
           sum.modifiedNsec == copied.st_mtim.tv_nsec;
  }

  // Finishes the headers of pending entries whose sums are done, oldest first; with `all`,
  // waits for every one. Throws for a file that could not be read or changed meanwhile.
  void settle(bool all) {
    while (!pending.empty()) {
      Pending& p = pending.front();
      if (!summed(p, all)) return;
      uLong crc = 0;
      if (p.given) {
        if (!sameAsCopied(*p.givenSum, p.before)) throw std::runtime_error(p.filePath + " changed while it was added");
        crc = p.givenSum->crc32;
      } else {
        if (std::find(p.failed.begin(), p.failed.end(), 1) != p.failed.end()) {
          throw std::runtime_error("cannot read " + p.filePath + " while it is added");
        }
        crc = p.crcs[0];
        for (std::size_t i = 1; i < p.crcs.size(); ++i) crc = crc32_combine64(crc, p.crcs[i], static_cast<z_off64_t>(p.lengths[i]));
      }
      struct stat after{};
      if (::fstat(p.source->fd, &after) != 0 || after.st_size != p.before.st_size ||
          after.st_mtim.tv_sec != p.before.st_mtim.tv_sec || after.st_mtim.tv_nsec != p.before.st_mtim.tv_nsec) {
        throw std::runtime_error(p.filePath + " changed while it was added");
      }
      entries[p.entry].crc = static_cast<std::uint32_t>(crc);
      patchHeader(entries[p.entry], p.patch);
      pending.pop_front();
    }
  }
  // After a failure: lets the sums under way end and forgets the entries.
  void dropPending() noexcept {
    workers.reset();
    pending.clear();
  }

  // Copies a stored file in parts, each summed by the workers while the next is copied, or
  // in one go when its sum is given.
  void addStoredFile(std::size_t entryIndex, const Patch& patch, const std::string& filePath, std::shared_ptr<Fd> source,
                     const struct stat& before, ZipFileSumSource given) {
    constexpr std::uint64_t kPartBytes = 8u << 20;
    constexpr std::size_t kInFlight = 32;  // entries, so open files stay few
    const auto size = static_cast<std::uint64_t>(before.st_size);
    if (pending.size() >= kInFlight) {
      summed(pending.front(), true);
      settle(false);
    }
    Pending& p = pending.emplace_back();
    p.entry = entryIndex;
    p.patch = patch;
    p.filePath = filePath;
    p.source = source;
    p.before = before;
    if (given) {
      p.given = std::move(given);
      bool kernel = true;
      copyRaw(source->fd, 0, size, kernel);
      return;
    }
    if (!workers) workers = std::make_unique<WorkGroup>(ThreadPool::shared(), 3);
    const std::size_t parts = static_cast<std::size_t>(std::max<std::uint64_t>(1, (size + kPartBytes - 1) / kPartBytes));
    p.crcs.assign(parts, static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)));
    p.lengths.assign(parts, 0);
    p.failed.assign(parts, 0);
    bool kernel = true;
    for (std::size_t i = 0; i < parts; ++i) {
      const std::uint64_t from = i * kPartBytes;
      const std::uint64_t length = std::min(kPartBytes, size - from);
      p.lengths[i] = length;
      copyRaw(source->fd, from, length, kernel);
      Pending* slot = &p;
      p.left.fetch_add(1, std::memory_order_relaxed);
      workers->submit([slot, i, from, length] {
        bool bad = false;
        slot->crcs[i] = crcOfRange(slot->source->fd, from, length, bad);
        slot->failed[i] = bad;
        slot->left.fetch_sub(1, std::memory_order_release);
      });
    }
  }

  // Deflates what `next` hands out (false at the end) to the end of the zip.
  template <typename Next>
  void deflateFrom(Entry& e, Next&& next) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("zlib unavailable");
    }
    struct End {
      z_stream* z;
      ~End() { deflateEnd(z); }
    } end{&z};
    std::vector<char> out(256 << 10);
    uLong crc = crc32(0L, Z_NULL, 0);
    const char* data = nullptr;
    std::size_t n = 0;
    bool more = true;
    while (more) {
      more = next(data, n);
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), n);
      e.size += n;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      z.avail_in = static_cast<uInt>(n);
      const int flush = more ? Z_NO_FLUSH : Z_FINISH;
      int status = Z_OK;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        const std::size_t produced = out.size() - z.avail_out;
        append(out.data(), produced);
        e.compressed += produced;
      } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    e.crc = static_cast<std::uint32_t>(crc);
  }

  Entry start(const std::string& name, bool store, std::time_t when) {
    Entry e;
    e.name = name;
    e.method = store ? 0 : 8;
    std::tie(e.time, e.date) = dosTime(when);
    e.utf8 = !isAscii(name);
    // The UTF-8 flag promises readers a well-formed name: a name that breaks it, or holds a
    // control character, would make the whole archive unreadable to some of them. Refused
    // before anything of the entry is written, so the archive stays whole.
    if (!utf8::isValid(name)) throw std::runtime_error("entry name is not UTF-8");
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      throw std::runtime_error("entry name holds a control character");
    }
    if (name.size() > 0xFFFF) throw std::runtime_error("entry name too long");
    // Two entries of one name would let a reader pick either: refused.
    if (!names.insert(name).second) throw std::runtime_error(name + ": entry name already used");
    if (entries.size() >= 0xFFFFFFFFull) throw std::runtime_error("too many entries");
    return e;
  }
};

ZipFileWriter::ZipFileWriter(std::string zipPath, Options options) : _impl(new Impl) {
  _impl->target = std::move(zipPath);
  _impl->options = options;
  _impl->temporary = _impl->target + ".partial-XXXXXX";
  _impl->fd = ::mkstemp(_impl->temporary.data());
  if (_impl->fd < 0) {
    const std::string text = systemError("cannot create " + _impl->target);
    delete _impl;
    throw std::runtime_error(text);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(_impl->fd, 0666 & ~mask);
  _impl->buffer.reserve(kBufferBytes);
}

ZipFileWriter::~ZipFileWriter() {
  abandon();
  delete _impl;
}

void ZipFileWriter::abandon() noexcept {
  _impl->dropPending();
  if (_impl->fd >= 0) {
    ::close(_impl->fd);
    _impl->fd = -1;
  }
  if (!_impl->finished) ::unlink(_impl->temporary.c_str());
}

std::uint64_t ZipFileWriter::addFile(const std::string& name, const std::string& filePath, bool store,
                                     ZipFileSumSource sum) {
  auto source = std::make_shared<Fd>(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (source->fd < 0) throw std::runtime_error(systemError("cannot open " + filePath));
  struct stat before{};
  if (::fstat(source->fd, &before) != 0 || !S_ISREG(before.st_mode)) throw std::runtime_error("file not found: " + filePath);
  Impl::Entry e = _impl->start(name, store, before.st_mtime);
  const auto size = static_cast<std::uint64_t>(before.st_size);
  const Impl::Patch patch = _impl->localHeader(e, store ? size : size + size / 1000 + 1024, store);
  if (store) {
    e.size = e.compressed = size;
    _impl->entries.push_back(e);
    _impl->addStoredFile(_impl->entries.size() - 1, patch, filePath, source, before, std::move(sum));
    _impl->settle(false);
    return size;
  } else {
    std::vector<char> block(kBufferBytes);
    _impl->deflateFrom(e, [&](const char*& data, std::size_t& n) {
      for (;;) {
        const ssize_t got = ::read(source->fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error(systemError("cannot read " + filePath));
        data = block.data();
        n = static_cast<std::size_t>(got);
        return got > 0;
      }
    });
  }
  struct stat after{};
  if (::fstat(source->fd, &after) != 0 || after.st_size != before.st_size || e.size != size ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    throw std::runtime_error(filePath + " changed while it was added");
  }
  _impl->patchHeader(e, patch);
  _impl->entries.push_back(e);
  return e.size;
}

std::uint64_t ZipFileWriter::addBytes(const std::string& name, const std::string& bytes, bool store) {
  Impl::Entry e = _impl->start(name, store, std::time(nullptr));
  const std::uint64_t size = bytes.size();
  const Impl::Patch patch = _impl->localHeader(e, store ? size : size + size / 1000 + 1024);
  if (store) {
    e.size = e.compressed = size;
    e.crc = static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    _impl->append(bytes.data(), bytes.size());
  } else {
    std::size_t at = 0;
    _impl->deflateFrom(e, [&](const char*& data, std::size_t& n) {
      data = bytes.data() + at;
      n = std::min<std::size_t>(bytes.size() - at, kBufferBytes);
      at += n;
      return at < bytes.size();
    });
  }
  _impl->patchHeader(e, patch);
  _impl->entries.push_back(e);
  return e.size;
}

void ZipFileWriter::finish() {
  Impl& w = *_impl;
  w.settle(true);
  const std::uint64_t directoryAt = w.position;
  for (const Impl::Entry& e : w.entries) {
    std::vector<char> extra;
    if (w.big(e.size)) put64(extra, e.size);
    if (w.big(e.compressed)) put64(extra, e.compressed);
    if (w.big(e.offset)) put64(extra, e.offset);
    std::vector<char> h;
    put32(h, 0x02014b50);
    put16(h, (3 << 8) | 45);  // made by: Unix
    put16(h, extra.empty() ? 20 : 45);
    put16(h, e.utf8 ? 0x0800 : 0);
    put16(h, e.method);
    put16(h, e.time);
    put16(h, e.date);
    put32(h, e.crc);
    put32(h, w.big(e.compressed) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.compressed));
    put32(h, w.big(e.size) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.size));
    put16(h, static_cast<std::uint32_t>(e.name.size()));
    put16(h, extra.empty() ? 0 : static_cast<std::uint32_t>(extra.size() + 4));
    put16(h, 0);  // comment
    put16(h, 0);  // disk
    put16(h, 0);  // internal attributes
    put32(h, 0100644u << 16);
    put32(h, w.big(e.offset) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.offset));
    h.insert(h.end(), e.name.begin(), e.name.end());
    if (!extra.empty()) {
      put16(h, 0x0001);
      put16(h, static_cast<std::uint32_t>(extra.size()));
      h.insert(h.end(), extra.begin(), extra.end());
    }
    w.append(h);
  }
  const std::uint64_t directorySize = w.position - directoryAt;
  const std::uint64_t count = w.entries.size();
  const bool zip64 = count >= 0xFFFF || w.big(directorySize) || w.big(directoryAt);
  std::vector<char> end;
  if (zip64) {
    const std::uint64_t recordAt = w.position;
    put32(end, 0x06064b50);
    put64(end, 44);
    put16(end, (3 << 8) | 45);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directorySize);
    put64(end, directoryAt);
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, recordAt);
    put32(end, 1);
  }
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put16(end, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put32(end, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directorySize));
  put32(end, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directoryAt));
  put16(end, 0);
  w.append(end);
  w.flush();
  if (::close(w.fd) != 0) {
    w.fd = -1;
    throw std::runtime_error(systemError("cannot write " + w.target));
  }
  w.fd = -1;
  // An existing zip is swapped out rather than renamed over: renaming over a file makes
  // ext4 push the whole new file to the disk there and then (its guard for programs that
  // never flush), which costs as long again as writing it. The target holds a whole zip,
  // old or new, at every moment; the old one goes afterwards.
  if (::renameat2(AT_FDCWD, w.temporary.c_str(), AT_FDCWD, w.target.c_str(), RENAME_EXCHANGE) == 0) {
    w.finished = true;
    ::unlink(w.temporary.c_str());
    return;
  }
  if (::rename(w.temporary.c_str(), w.target.c_str()) != 0) throw std::runtime_error(systemError("cannot create " + w.target));
  w.finished = true;
}

}  // namespace corvane
