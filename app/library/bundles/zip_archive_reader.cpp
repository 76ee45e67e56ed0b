#include "app/library/bundles/zip_archive_reader.h"

#include "app/library/bundles/sha256.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <set>
#include <vector>

namespace corvane {

namespace fs = std::filesystem;

ZipArchiveReader::ZipArchiveReader(zip_t* za, ZipLimits limits) : _za(za), _limits(limits) {}

ZipArchiveReader::~ZipArchiveReader() {
  if (_za) zip_discard(_za);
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
  std::set<std::string> names;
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
    if (!info.isDirectory && !names.insert(info.name).second) reader->_duplicates = true;
    reader->_entries.push_back(std::move(info));
  }
  return reader;
}

const ZipEntryInfo* ZipArchiveReader::find(const std::string& name) const {
  for (const ZipEntryInfo& entry : _entries) {
    if (!entry.isDirectory && entry.name == name) return &entry;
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
  return count;
}

std::string ZipArchiveReader::readSmall(const ZipEntryInfo& entry) {
  std::string out;
  stream(entry, _limits.maxSmallEntryBytes, [&](const char* data, std::size_t n) { out.append(data, n); });
  return out;
}

namespace {

// Hashes the blocks of an entry on a thread of its own while they are written, through a
// few reused buffers: the SHA-256 costs the import no time of its own.
class HashBeside {
 public:
  explicit HashBeside(Sha256Stream& digest) : _digest(digest) {
    for (std::size_t i = 0; i < kBuffers; ++i) {
      _buffers[i].resize(1 << 20);
      _free.push_back(i);
    }
    _thread = std::thread([this] { run(); });
  }
  ~HashBeside() { stop(); }
  HashBeside(const HashBeside&) = delete;
  HashBeside& operator=(const HashBeside&) = delete;

  void push(const char* data, std::size_t n) {
    while (n > 0) {
      std::size_t i = 0;
      {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return !_free.empty(); });
        i = _free.front();
        _free.pop_front();
      }
      const std::size_t part = std::min(n, _buffers[i].size());
      std::memcpy(_buffers[i].data(), data, part);
      {
        std::lock_guard lock(_mutex);
        _queued.emplace_back(i, part);
      }
      _changed.notify_all();
      data += part;
      n -= part;
    }
  }
  // Waits for the last block; passes a failure of the hashing on.
  void finish() {
    stop();
    if (_failure) std::rethrow_exception(_failure);
  }

 private:
  static constexpr std::size_t kBuffers = 4;
  void run() {
    for (;;) {
      std::pair<std::size_t, std::size_t> block;
      {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return !_queued.empty() || _done; });
        if (_queued.empty()) return;
        block = _queued.front();
        _queued.pop_front();
      }
      try {
        if (!_failure) _digest.update(_buffers[block.first].data(), block.second);
      } catch (...) {
        _failure = std::current_exception();
      }
      {
        std::lock_guard lock(_mutex);
        _free.push_back(block.first);
      }
      _changed.notify_all();
    }
  }
  void stop() {
    {
      std::lock_guard lock(_mutex);
      _done = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  Sha256Stream& _digest;
  std::vector<char> _buffers[kBuffers];
  std::deque<std::size_t> _free;
  std::deque<std::pair<std::size_t, std::size_t>> _queued;
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _done = false;
  std::exception_ptr _failure;
  std::thread _thread;
};

}  // namespace

std::uint64_t ZipArchiveReader::extractTo(const ZipEntryInfo& entry, const fs::path& target,
                                          const std::function<void(std::uint64_t)>& onBytes, ExtractOptions options) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw ZipReadError("cannot create " + target.string());
  auto fail = [&target] { return ZipReadError("cannot write " + target.string()); };
  try {
    std::optional<HashBeside> hashing;
    if (options.digest) hashing.emplace(*options.digest);
    const std::uint64_t written = stream(entry, _limits.maxTotalBytes, [&](const char* data, std::size_t n) {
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
    } else {
      // Writing back starts now, so the one sync at the end mostly finds it done.
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw fail();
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
