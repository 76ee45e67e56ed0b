#include "app/library/bundles/zip_archive_reader.h"

#include "app/library/bundles/sha256.h"
#include "app/library/bundles/zip_bytes.h"
#include "base/background.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace corvane {

namespace fs = std::filesystem;

ZipArchiveReader::ZipArchiveReader(zip_t* za, ZipLimits limits) : _za(za), _limits(limits) {}

ZipArchiveReader::~ZipArchiveReader() {
  if (_za) zip_discard(_za);
  if (_fd >= 0) ::close(_fd);
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::open(const fs::path& path, ZipLimits limits) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ZipReadError(text);
  }
  std::unique_ptr<ZipArchiveReader> reader(new ZipArchiveReader(za, limits));
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) throw ZipReadError("unreadable zip directory");
  if (static_cast<std::uint64_t>(count) > limits.maxEntries) {
    throw ZipReadError("too many entries (" + std::to_string(count) + ")");
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      throw ZipReadError("unreadable entry " + std::to_string(i));
    }
    ZipEntryInfo info;
    info.index = static_cast<std::uint64_t>(i);
    info.name = st.name;
    info.declaredSize = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    info.isDirectory = !info.name.empty() && (info.name.back() == '/' || info.name.back() == '\\');
    info.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    // A candidate for a kernel copy; findLocalHeaders decides.
    info.copyable = (st.valid & ZIP_STAT_CRC) && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE &&
                    (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                    (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) && st.size == st.comp_size;
    reader->_entries.push_back(std::move(info));
  }
  reader->findLocalHeaders(path);
  return reader;
}

namespace {

using zip_bytes::le16;
using zip_bytes::le32;
using zip_bytes::le64;

bool preadAll(int fd, void* into, std::size_t n, std::uint64_t at) {
  auto* out = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Where a central directory lies: its offset, size and entry count.
struct Directory {
  std::uint64_t at = 0, size = 0, count = 0;
};

// Every end record in the archive's tail, the nearest to the end first. Whatever follows a
// record (a comment whose length is wrong, bytes appended) does not hide it: the zip library
// opens such archives, so they are read here too, and the entries decide which record is the
// directory's.
std::vector<Directory> findDirectories(int fd, std::uint64_t fileSize) {
  std::vector<Directory> out;
  const std::uint64_t tail = std::min<std::uint64_t>(fileSize, 22 + 0xFFFF + 20);
  std::vector<unsigned char> end(tail);
  if (tail < 22 || !preadAll(fd, end.data(), end.size(), fileSize - tail)) return out;
  for (std::size_t i = end.size() - 22 + 1; i-- > 0;) {
    const unsigned char* e = end.data() + i;
    if (le32(e) != 0x06054b50) continue;
    Directory d{le32(e + 16), le32(e + 12), le16(e + 10)};
    if (d.count == 0xFFFF || d.size == 0xFFFFFFFFu || d.at == 0xFFFFFFFFu) {
      const std::uint64_t locatorAt = fileSize - tail + i;
      unsigned char locator[20];
      if (locatorAt < 20 || !preadAll(fd, locator, 20, locatorAt - 20) || le32(locator) != 0x07064b50) continue;
      unsigned char record[56];
      if (!preadAll(fd, record, 56, le64(locator + 8)) || le32(record) != 0x06064b50) continue;
      d = Directory{le64(record + 48), le64(record + 40), le64(record + 32)};
    }
    out.push_back(d);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> ZipArchiveReader::localHeadersIn(std::uint64_t dirAt, std::uint64_t dirSize,
                                                                           std::uint64_t count) const {
  if (count != _entries.size() || dirSize > (64u << 20) || dirSize > _fileSize || dirAt > _fileSize - dirSize) {
    return std::nullopt;
  }
  std::vector<unsigned char> cd(dirSize);
  if (!preadAll(_fd, cd.data(), cd.size(), dirAt)) return std::nullopt;
  std::vector<std::uint64_t> places;
  places.reserve(_entries.size());
  std::size_t at = 0;
  for (const ZipEntryInfo& entry : _entries) {
    if (at + 46 > cd.size() || le32(cd.data() + at) != 0x02014b50) return std::nullopt;
    const unsigned char* h = cd.data() + at;
    const std::size_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
    if (at + 46 + nameLength + extraLength + commentLength > cd.size()) return std::nullopt;
    std::uint64_t uncompressed = le32(h + 24), compressed = le32(h + 20), offset = le32(h + 42);
    const unsigned char* extra = h + 46 + nameLength;
    for (std::size_t e = 0; e + 4 <= extraLength;) {
      const std::size_t id = le16(extra + e), length = le16(extra + e + 2);
      if (e + 4 + length > extraLength) break;
      if (id == 0x0001) {
        std::size_t v = e + 4;
        auto next = [&](std::uint64_t& field) {
          if (field != 0xFFFFFFFFu) return;
          if (v + 8 > e + 4 + length) return;
          field = le64(extra + v);
          v += 8;
        };
        next(uncompressed);
        next(compressed);
        next(offset);
      }
      e += 4 + length;
    }
    const char* raw = zip_get_name(_za, entry.index, ZIP_FL_ENC_RAW);
    const bool agrees = raw && std::string(raw) == std::string(reinterpret_cast<const char*>(h + 46), nameLength) &&
                        uncompressed == entry.declaredSize && compressed == entry.compressedSize && le32(h + 16) == entry.crc;
    if (!agrees) return std::nullopt;
    places.push_back(offset);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return places;
}

void ZipArchiveReader::findLocalHeaders(const fs::path& path) {
  for (ZipEntryInfo& entry : _entries) entry.copyable = entry.copyable && !entry.isDirectory;
  auto none = [this] {
    for (ZipEntryInfo& entry : _entries) entry.copyable = false;
  };
  _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (_fd < 0 || ::fstat(_fd, &st) != 0) return none();
  _fileSize = static_cast<std::uint64_t>(st.st_size);
  // Only what the zip library read from the directory is trusted: this second reading must
  // agree with it entry by entry. Two records that both agree but place the entries apart
  // leave the places unknown, as does none that agrees. A tail that holds more records of the
  // right count than any archive has is no archive to spend reads on.
  constexpr int kMaxRecords = 4;
  int tried = 0;
  std::optional<std::vector<std::uint64_t>> places;
  for (const Directory& dir : findDirectories(_fd, _fileSize)) {
    if (dir.count != _entries.size()) continue;
    if (++tried > kMaxRecords) return none();
    std::optional<std::vector<std::uint64_t>> found = localHeadersIn(dir.at, dir.size, dir.count);
    if (!found) continue;
    if (places && *places != *found) return none();
    places = std::move(found);
  }
  if (!places) return none();
  for (std::size_t i = 0; i < _entries.size(); ++i) _entries[i].localHeaderAt = (*places)[i];
  _placesKnown = true;
}

// An entry whose local header, name, extra field or bytes run past the end of the archive is
// refused however it is read: the zip library reads an empty entry there as empty, while a
// kernel copy refuses it, and the two must give one answer. A header that is not one is left
// to the zip library, which refuses it itself.
void ZipArchiveReader::checkInside(const ZipEntryInfo& entry) const {
  // An archive whose entries cannot be placed cannot be checked, so none of it is read.
  if (!_placesKnown) throw ZipReadError(entry.name + ": the archive's directory cannot be checked");
  const ZipReadError outside(entry.name + ": entry outside the archive");
  unsigned char header[30];
  if (entry.localHeaderAt > _fileSize || _fileSize - entry.localHeaderAt < sizeof header ||
      !preadAll(_fd, header, sizeof header, entry.localHeaderAt)) {
    throw outside;
  }
  if (le32(header) != 0x04034b50) return;
  const std::uint64_t dataAt = entry.localHeaderAt + 30 + le16(header + 26) + le16(header + 28);
  if (dataAt > _fileSize || entry.compressedSize > _fileSize - dataAt) throw outside;
}

// Where a copyable entry's bytes begin, read from its local header; nothing when that
// header is not what the directory promised (the zip library then has its say).
std::optional<std::uint64_t> ZipArchiveReader::dataOffset(const ZipEntryInfo& entry) const {
  unsigned char header[30];
  if (!entry.copyable || _fd < 0 || !preadAll(_fd, header, sizeof header, entry.localHeaderAt) || le32(header) != 0x04034b50 ||
      (le16(header + 6) & 1) != 0 || le16(header + 8) != 0) {
    return std::nullopt;
  }
  return entry.localHeaderAt + 30 + le16(header + 26) + le16(header + 28);
}

std::uint64_t ZipArchiveReader::copyOut(const ZipEntryInfo& entry, std::uint64_t dataAt, int fd, const fs::path& target,
                                        const std::function<void(std::uint64_t)>& onBytes) {
  checkDeclared(entry, _limits.maxTotalBytes);
  checkInside(entry);
  if (dataAt > _fileSize || entry.declaredSize > _fileSize - dataAt) throw ZipReadError(entry.name + ": entry outside the archive");
  auto from = static_cast<loff_t>(dataAt);
  std::uint64_t left = entry.declaredSize, count = 0;
  bool kernel = true;
  std::vector<char> block;
  while (left > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, 8u << 20));
    ssize_t done = 0;
    if (kernel) {
      done = ::copy_file_range(_fd, &from, fd, nullptr, want, 0);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && count == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
      if (done < 0) throw ZipReadError("cannot write " + target.string());
    } else {
      if (block.empty()) block.resize(1 << 20);
      done = ::pread(_fd, block.data(), std::min(want, block.size()), from);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) throw ZipReadError(entry.name + ": cannot read the archive");
      for (ssize_t put = 0; put < done;) {
        const ssize_t w = ::write(fd, block.data() + put, static_cast<std::size_t>(done - put));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw ZipReadError("cannot write " + target.string());
        put += w;
      }
      from += done;
    }
    if (done == 0) throw ZipReadError(entry.name + ": entry shorter than declared");
    // The bytes really written count against the limits, as a streamed entry's do.
    count += static_cast<std::uint64_t>(done);
    left -= static_cast<std::uint64_t>(done);
    _produced += static_cast<std::uint64_t>(done);
    if (_produced > _limits.maxTotalBytes) throw ZipReadError("archive too large");
    if (onBytes) onBytes(static_cast<std::uint64_t>(done));
  }
  return count;
}

const ZipEntryInfo* ZipArchiveReader::find(const std::string& name) const {
  for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
    if (!it->isDirectory && it->name == name) return &*it;
  }
  return nullptr;
}

void ZipArchiveReader::checkDeclared(const ZipEntryInfo& entry, std::uint64_t cap) const {
  if (entry.declaredSize > cap) throw ZipReadError(entry.name + ": entry too large");
  if (entry.declaredSize > _limits.maxTotalBytes - std::min(_produced, _limits.maxTotalBytes)) {
    throw ZipReadError(entry.name + ": archive too large");
  }
  if (entry.declaredSize > _limits.maxRatioFreeBytes &&
      entry.declaredSize / std::max<std::uint64_t>(entry.compressedSize, 1) > _limits.maxRatio) {
    throw ZipReadError(entry.name + ": compression ratio too high");
  }
}

template <typename Sink>
std::uint64_t ZipArchiveReader::stream(const ZipEntryInfo& entry, std::uint64_t cap, Sink&& sink) {
  checkDeclared(entry, cap);
  checkInside(entry);
  zip_file_t* file = zip_fopen_index(_za, entry.index, 0);
  if (!file) throw ZipReadError(entry.name + ": " + zip_strerror(_za));
  struct Closer {
    zip_file_t* f;
    ~Closer() { zip_fclose(f); }
  } closer{file};
  std::vector<char> block(1 << 20);
  std::uint64_t count = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file, block.data(), block.size());
    if (got < 0) throw ZipReadError(entry.name + ": " + zip_file_strerror(file));
    if (got == 0) break;
    count += static_cast<std::uint64_t>(got);
    _produced += static_cast<std::uint64_t>(got);
    // What an entry really inflates to decides, never what it says of itself.
    if (count > entry.declaredSize) throw ZipReadError(entry.name + ": entry larger than declared");
    if (count > cap) throw ZipReadError(entry.name + ": entry too large");
    if (_produced > _limits.maxTotalBytes) throw ZipReadError("archive too large");
    sink(block.data(), static_cast<std::size_t>(got));
  }
  if (count != entry.declaredSize) throw ZipReadError(entry.name + ": entry shorter than declared");
  // The zip library checks no sum when there are no bytes: an empty entry's must be zero, as
  // the checked extraction finds it.
  if (count == 0 && entry.crc != 0) throw ZipReadError(entry.name + ": CRC error");
  return count;
}

std::string ZipArchiveReader::readSmall(const ZipEntryInfo& entry) {
  std::string out;
  stream(entry, _limits.maxSmallEntryBytes, [&](const char* data, std::size_t n) { out.append(data, n); });
  return out;
}

namespace {

// Hashes the blocks of an entry on the worker pool while they are written, through a few
// reused buffers: the SHA-256 costs the import no time of its own. The blocks go into the
// digest in order, one at a time, by a worker or by the writer itself when it waits for a
// buffer that no worker has taken up yet, so an extraction that runs on the pool never waits
// for a worker.
class HashBeside {
 public:
  explicit HashBeside(Sha256Stream& digest) : _state(std::make_shared<State>()) {
    _state->digest = &digest;
    for (std::size_t i = 0; i < kBuffers; ++i) {
      _state->buffers[i].resize(1 << 20);
      _state->free.push_back(i);
    }
  }
  ~HashBeside() { drain(); }
  HashBeside(const HashBeside&) = delete;
  HashBeside& operator=(const HashBeside&) = delete;

  void push(const char* data, std::size_t n) {
    State& s = *_state;
    while (n > 0) {
      std::size_t i = 0;
      {
        std::unique_lock lock(s.mutex);
        while (s.free.empty()) {
          if (!s.hashing && !s.queued.empty()) {
            s.hashNext(lock);
          } else {
            s.changed.wait(lock);
          }
        }
        i = s.free.front();
        s.free.pop_front();
      }
      const std::size_t part = std::min(n, s.buffers[i].size());
      std::memcpy(s.buffers[i].data(), data, part);
      bool ask = false;
      {
        std::lock_guard lock(s.mutex);
        s.queued.emplace_back(i, part);
        ask = !std::exchange(s.asked, true);
      }
      if (ask) ThreadPool::shared().submit([state = _state] { state->work(); });
      data += part;
      n -= part;
    }
  }
  // Waits for the last block; passes a failure of the hashing on.
  void finish() {
    drain();
    if (_state->failure) std::rethrow_exception(_state->failure);
  }

 private:
  static constexpr std::size_t kBuffers = 4;
  struct State {
    Sha256Stream* digest = nullptr;
    std::vector<char> buffers[kBuffers];
    std::deque<std::size_t> free;
    std::deque<std::pair<std::size_t, std::size_t>> queued;
    std::mutex mutex;
    std::condition_variable changed;
    bool hashing = false;  // a block is going into the digest
    bool asked = false;    // a worker was asked for and has not given up yet
    std::exception_ptr failure;

    // The first queued block into the digest; the lock is released meanwhile.
    void hashNext(std::unique_lock<std::mutex>& lock) {
      const std::pair<std::size_t, std::size_t> block = queued.front();
      queued.pop_front();
      hashing = true;
      lock.unlock();
      try {
        if (!failure) digest->update(buffers[block.first].data(), block.second);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      hashing = false;
      free.push_back(block.first);
      changed.notify_all();
    }
    // On a worker: hashes what is queued, then gives up until the next push asks again.
    void work() {
      std::unique_lock lock(mutex);
      for (;;) {
        if (!queued.empty() && !hashing) {
          hashNext(lock);
        } else if (queued.empty()) {
          asked = false;
          return;
        } else {
          changed.wait(lock);
        }
      }
    }
  };
  // Until every queued block is in the digest, hashing them here where no worker does.
  void drain() {
    State& s = *_state;
    std::unique_lock lock(s.mutex);
    while (!s.queued.empty() || s.hashing) {
      if (!s.hashing) {
        s.hashNext(lock);
      } else {
        s.changed.wait(lock);
      }
    }
  }

  std::shared_ptr<State> _state;
};

}  // namespace

std::uint64_t ZipArchiveReader::extractTo(const ZipEntryInfo& entry, const fs::path& target,
                                          const std::function<void(std::uint64_t)>& onBytes, ExtractOptions options) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw ZipReadError("cannot create " + target.string());
  auto fail = [&target] { return ZipReadError("cannot write " + target.string()); };
  try {
    std::optional<HashBeside> hashing;
    if (options.digest && !options.checks) hashing.emplace(*options.digest);
    const std::optional<std::uint64_t> dataAt = options.checks ? dataOffset(entry) : std::nullopt;
    const std::uint64_t written = dataAt ? copyOut(entry, *dataAt, fd, target, onBytes) :
        stream(entry, _limits.maxTotalBytes, [&](const char* data, std::size_t n) {
      if (hashing) hashing->push(data, n);
      const std::size_t length = n;
      while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) throw fail();
        data += done;
        n -= static_cast<std::size_t>(done);
      }
      if (onBytes) onBytes(static_cast<std::uint64_t>(length));
    });
    if (hashing) hashing->finish();
    if (options.syncNow) {
      if (::fsync(fd) != 0) throw fail();
    } else if (!options.checks) {
      // Writing back starts now, so the one sync at the end mostly finds it done.
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw fail();
    if (options.checks) options.checks->check(target, entry.name, entry.crc, written);
    return written;
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    fs::remove(target, ignored);
    throw;
  }
}

void ZipArchiveReader::syncExtracted(const std::vector<fs::path>& files) {
  std::set<fs::path> folders;
  auto syncOne = [](const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw ZipReadError("cannot open " + path.string());
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0) throw ZipReadError("cannot write " + path.string());
  };
  for (const fs::path& file : files) {
    syncOne(file, O_RDONLY);
    folders.insert(file.parent_path());
  }
  for (const fs::path& folder : folders) syncOne(folder, O_RDONLY | O_DIRECTORY);
}

}  // namespace corvane
