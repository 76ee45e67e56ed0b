#include "app/library/bundles/zip_archive_reader.h"

#include "app/library/bundles/sha256.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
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

std::uint64_t ZipArchiveReader::extractTo(const ZipEntryInfo& entry, const fs::path& target,
                                          const std::function<void(std::uint64_t)>& onBytes, ExtractOptions options) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw ZipReadError("cannot create " + target.string());
  auto fail = [&target] { return ZipReadError("cannot write " + target.string()); };
  try {
    const std::uint64_t written = stream(entry, _limits.maxTotalBytes, [&](const char* data, std::size_t n) {
      if (options.digest) options.digest->update(data, n);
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
    if (options.syncNow) {
      if (::fsync(fd) != 0) throw fail();
    } else {
      // Writing back starts now, so the one sync at the end mostly finds it done.
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    const int closed = ::close(fd);
    if (closed != 0) {
      std::error_code ignored;
      fs::remove(target, ignored);
      throw fail();
    }
    return written;
  } catch (...) {
    ::close(fd);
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
