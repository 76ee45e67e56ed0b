#include "app/library/bundles/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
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

std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (error) *error = "cannot open " + path.string();
    return std::nullopt;
  }
  Digest ctx = startDigest();
  std::vector<char> block(1 << 20);
  for (;;) {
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

}  // namespace corvane
