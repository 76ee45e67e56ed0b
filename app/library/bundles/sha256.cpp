#include "app/library/bundles/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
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
std::optional<std::string> hashFile(const std::filesystem::path& path, std::string* error, const std::atomic<bool>* stop) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  Digest ctx = startDigest();
  std::vector<char> block(1 << 20);
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      if (error) *error = "hashing stopped";
      return std::nullopt;
    }
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got > 0) EVP_DigestUpdate(ctx.get(), block.data(), got);
    if (got < block.size()) break;
  }
  if (std::ferror(file.get())) {
    if (error) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return finish(ctx.get());
}
}  // namespace

std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error) {
  return hashFile(path, error, nullptr);
}

FileHashes::FileHashes(std::vector<std::filesystem::path> files, std::size_t threads)
    : _files(std::move(files)),
      _digests(_files.size()),
      _errors(_files.size()),
      _work(ThreadPool::shared(), threads == 0 ? std::numeric_limits<std::size_t>::max() : threads) {
  for (std::size_t i = 0; i < _files.size(); ++i) {
    _work.submit([this, i] {
      if (_stop.load(std::memory_order_relaxed)) return;
      try {
        _digests[i] = hashFile(_files[i], &_errors[i], &_stop);
      } catch (const std::exception& e) {
        _errors[i] = e.what();
      }
    });
  }
}

FileHashes::~FileHashes() {
  _stop = true;
  _work.wait();
}

std::vector<std::string> FileHashes::wait() {
  _work.wait();
  std::vector<std::string> out;
  out.reserve(_files.size());
  for (std::size_t i = 0; i < _files.size(); ++i) {
    if (!_digests[i]) throw std::runtime_error(_errors[i].empty() ? "cannot hash " + _files[i].string() : _errors[i]);
    out.push_back(*_digests[i]);
  }
  return out;
}

}  // namespace corvane
