// The checks of entries copied straight out of an archive: each written file read back once,
// on the worker pool, for its CRC-32 and SHA-256.

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/library/bundles/sha256.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "base/work_group.h"

namespace corvane {

namespace fs = std::filesystem;

struct ExtractChecks::Impl {
  struct Job {
    fs::path file;
    std::string entryName;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string digest;
    std::string error;
  };
  std::mutex mutex;
  std::deque<Job> jobs;  // every job, stable in place
  std::atomic<bool> stopping{false};
  WorkGroup work;        // last: goes first, waiting for what runs

  static void run(Job& job) {
    const int fd = ::open(job.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      job.error = "cannot read " + job.file.string();
      return;
    }
    try {
      Sha256Stream digest;
      std::vector<char> block(1 << 20);
      uLong crc = crc32(0L, Z_NULL, 0);
      std::uint64_t count = 0;
      for (;;) {
        const ssize_t got = ::pread(fd, block.data(), block.size(), static_cast<off_t>(count));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ZipReadError("cannot read " + job.file.string());
        if (got == 0) break;
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<z_size_t>(got));
        digest.update(block.data(), static_cast<std::size_t>(got));
        count += static_cast<std::uint64_t>(got);
      }
      if (count != job.size) throw ZipReadError(job.entryName + ": written file has the wrong length");
      if (static_cast<std::uint32_t>(crc) != job.crc) throw ZipReadError(job.entryName + ": CRC error");
      job.digest = digest.hex();
      // Writing back starts here rather than on the extracting thread, where queueing the
      // pages for the disk would hold up the next copy; the caller's sync finds it done.
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    } catch (const std::exception& e) {
      job.error = e.what();
    }
    ::close(fd);
  }

  explicit Impl(std::size_t threads) : work(ThreadPool::shared(), threads) {}
  ~Impl() {
    // What no worker took yet is skipped: nobody asks for its outcome any more.
    stopping = true;
  }
};

ExtractChecks::ExtractChecks(std::size_t threads) : _impl(std::make_unique<Impl>(threads)) {}

ExtractChecks::~ExtractChecks() = default;

std::size_t ExtractChecks::check(fs::path file, std::string entryName, std::uint32_t crc, std::uint64_t size) {
  std::size_t n = 0;
  Impl::Job* job = nullptr;
  {
    std::lock_guard lock(_impl->mutex);
    n = _impl->jobs.size();
    job = &_impl->jobs.emplace_back(Impl::Job{std::move(file), std::move(entryName), crc, size, {}, {}});
  }
  Impl* impl = _impl.get();
  _impl->work.submit([impl, job] {
    if (!impl->stopping.load(std::memory_order_relaxed)) Impl::run(*job);
  });
  return n;
}

void ExtractChecks::finish() {
  _impl->work.wait();
  std::lock_guard lock(_impl->mutex);
  const Impl::Job* first = nullptr;
  for (const Impl::Job& job : _impl->jobs) {
    if (job.error.empty()) continue;
    if (!first) first = &job;
    std::error_code ignored;
    fs::remove(job.file, ignored);
  }
  if (first) throw ZipReadError(first->error);
}

const std::string& ExtractChecks::digest(std::size_t n) const { return _impl->jobs.at(n).digest; }

}  // namespace corvane
