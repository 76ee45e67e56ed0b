/*
 * Computes SHA-256 digests as hexadecimal text for memory, streams and files, with OpenSSL for the
 * digest and zlib for the CRC-32. Both file routes go through sumFile: sha256OfFile asks for the
 * digest alone, FileHashes also for the CRC-32 and the check that the file stood still. FileHashes
 * queues one pool job per file; each job fills its own slot and then raises its _read flag, which
 * sumsOf checks before it looks at the slot.
 */
#include "app/library/bundles/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvane {

namespace {
struct DigestDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

Digest startDigest() {
  Digest ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
  return ctx;
}

// Ends the digest, so the context takes no more data; it still belongs to the caller. Each byte
// gives two digits, high half first: 0xAF becomes "af".
std::string finish(EVP_MD_CTX* ctx) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx, out, &length) != 1) throw std::runtime_error("SHA-256 failed");
  static const char* digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    hex += digits[out[i] >> 4];
    hex += digits[out[i] & 0xF];
  }
  return hex;
}
}  // namespace

// release() passes ownership to the untyped _ctx, so the destructor has to free it by hand.
Sha256Stream::Sha256Stream() : _ctx(startDigest().release()) {}
Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_ctx)); }
void Sha256Stream::update(const char* data, std::size_t n) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(_ctx), data, n) != 1) throw std::runtime_error("SHA-256 failed");
}
std::string Sha256Stream::hex() { return finish(static_cast<EVP_MD_CTX*>(_ctx)); }

std::string sha256Hex(std::string_view bytes) {
  Digest ctx = startDigest();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish(ctx.get());
}

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Compares size and modification time to the nanosecond, not content.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// One read of the file feeds the digest and, when asked, the CRC-32 from the same buffer.
std::optional<FileSums> sumFile(const std::filesystem::path& path, bool withCrc, std::string* error,
                                const std::atomic<bool>* stop) {
  auto fail = [error](std::string why) -> std::optional<FileSums> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat before {};
  if (file.fd < 0 || ::fstat(file.fd, &before) != 0) return fail("cannot open " + path.string());
  Digest ctx = startDigest();
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<char> block(1 << 20);
  std::uint64_t total = 0;
  for (;;) {
    // Checked once per block, so a stop takes effect after at most one more read of 1 MiB.
    if (stop && stop->load(std::memory_order_relaxed)) return fail("hashing stopped");
    const ssize_t got = ::read(file.fd, block.data(), block.size());
    // A signal interrupted the read before any data came; nothing is lost by asking again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read " + path.string());
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    EVP_DigestUpdate(ctx.get(), block.data(), n);
    if (withCrc) crc = crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), n);
    total += n;
  }
  struct stat after {};
  // The second fstat uses the same descriptor, so it sees the file that was read even if the path
  // now names another. The byte count must also match the size at the start.
  if (withCrc && (::fstat(file.fd, &after) != 0 || !sameFile(before, after) ||
                  total != static_cast<std::uint64_t>(before.st_size))) {
    return fail(path.string() + " changed while it was added");
  }
  FileSums sums;
  sums.sha256 = finish(ctx.get());
  sums.crc32 = static_cast<std::uint32_t>(crc);
  sums.size = total;
  sums.modifiedSec = before.st_mtim.tv_sec;
  sums.modifiedNsec = before.st_mtim.tv_nsec;
  return sums;
}

}  // namespace

std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error) {
  auto sums = sumFile(path, false, error, nullptr);
  if (!sums) return std::nullopt;
  return std::move(sums->sha256);
}

// _files is moved in first because the other members take their length from it. A threads value of
// 0 becomes the largest size_t, which leaves the limit to the pool.
FileHashes::FileHashes(std::vector<std::filesystem::path> files, std::size_t threads, Start when)
    : _files(std::move(files)),
      _sums(_files.size()),
      _errors(_files.size()),
      _read(new std::atomic<bool>[_files.size()]),
      _work(ThreadPool::shared(), threads == 0 ? std::numeric_limits<std::size_t>::max() : threads) {
  for (std::size_t i = 0; i < _files.size(); ++i) _read[i].store(false, std::memory_order_relaxed);
  if (when == Start::now) start();
}

void FileHashes::start() {
  std::call_once(_started, [this] {
    for (std::size_t i = 0; i < _files.size(); ++i) {
      _work.submit([this, i] {
        // After a stop, jobs still queued skip the hashing but raise their flag all the same.
        if (!_stop.load(std::memory_order_relaxed)) {
          try {
            // Each job writes only to index i and the vectors keep their length, so no lock is
            // needed.
            _sums[i] = sumFile(_files[i], true, &_errors[i], &_stop);
          } catch (const std::exception& e) {
            _errors[i] = e.what();
          }
        }
        // The release store pairs with the acquire loads in sumsOf: whoever sees true also sees
        // the finished sum or error.
        _read[i].store(true, std::memory_order_release);
      });
    }
  });
}

FileHashes::~FileHashes() {
  // The flag goes up before the wait, so running jobs give up at their next block. The wait is
  // needed because the jobs use this object's members.
  _stop = true;
  _work.wait();
}

std::optional<FileSums> FileHashes::sumsOf(std::size_t i, bool wait) {
  if (!_read[i].load(std::memory_order_acquire)) {
    if (!wait) return std::nullopt;
    start();
    _work.waitUntil([this, i] { return _read[i].load(std::memory_order_acquire); });
  }
  // The error text can be empty, as for a job skipped by a stop; the path then stands in for it.
  if (!_sums[i]) throw std::runtime_error(_errors[i].empty() ? "cannot hash " + _files[i].string() : _errors[i]);
  return _sums[i];
}

std::vector<std::string> FileHashes::wait() {
  start();
  _work.wait();
  std::vector<std::string> out;
  out.reserve(_files.size());
  for (std::size_t i = 0; i < _files.size(); ++i) {
    if (!_sums[i]) throw std::runtime_error(_errors[i].empty() ? "cannot hash " + _files[i].string() : _errors[i]);
    out.push_back(_sums[i]->sha256);
  }
  return out;
}

}  // namespace corvane
