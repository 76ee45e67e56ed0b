/*
 * Wraps OpenSSL for AES-128-GCM, HMAC-SHA256, random bytes and wiping. Encryption throws on wrong
 * sizes, while decryption answers them with an empty result, just as it does data that fails
 * authentication. A failure to set up the cipher throws in both directions.
 */
#include "app/devices/tuya_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace corvane {

namespace {

// Frees the cipher context on every way out, including the throws from check.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// These OpenSSL calls return 1 for success and 0 or a negative number for failure, so a plain test
// for non-zero would let some failures through.
void check(int ok, const char* what) {
  if (ok != 1) throw std::runtime_error(what);
}

// OpenSSL takes these lengths as int, so a span must stay below 2^31 bytes.
int size(std::span<const std::uint8_t> s) { return static_cast<int>(s.size()); }

}  // namespace

GcmSealed aesGcmEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
  if (key.size() != 16 || nonce.size() != 12) throw std::invalid_argument("AES-128-GCM key or nonce size");
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  // Three steps in a fixed order: the cipher, the nonce length, then key and nonce, because the
  // length must be known when the nonce is read.
  check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr), "gcm init");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr), "gcm iv length");
  check(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()), "gcm key");
  int len = 0;
  // A null output marks the bytes as additional data: authenticated but not encrypted. They have
  // to go in before the plaintext.
  if (!aad.empty()) check(EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), size(aad)), "gcm aad");
  GcmSealed out;
  out.ciphertext.resize(plaintext.size());
  if (!plaintext.empty()) {
    check(EVP_EncryptUpdate(ctx.get(), out.ciphertext.data(), &len, plaintext.data(), size(plaintext)), "gcm data");
  }
  // GCM adds no padding, so this writes no bytes and the ciphertext stays as long as the
  // plaintext. The tag can be read only after this call.
  check(EVP_EncryptFinal_ex(ctx.get(), out.ciphertext.data() + out.ciphertext.size(), &len), "gcm final");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.tag.data()), "gcm tag");
  return out;
}

std::optional<std::vector<std::uint8_t>> aesGcmDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::span<const std::uint8_t> ciphertext,
                                                       std::span<const std::uint8_t> tag,
                                                       std::span<const std::uint8_t> aad) {
  if (key.size() != 16 || nonce.size() != 12 || tag.size() != 16) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr), "gcm init");
  check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr), "gcm iv length");
  check(EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()), "gcm key");
  int len = 0;
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), size(aad)) != 1) return std::nullopt;
  // Filled before the tag has been checked, so it must not leave this function until the final
  // call succeeds.
  std::vector<std::uint8_t> plain(ciphertext.size());
  if (!ciphertext.empty() &&
      EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ciphertext.data(), size(ciphertext)) != 1) {
    return std::nullopt;
  }
  // OpenSSL takes the tag through a non-const pointer, hence the copy.
  std::array<std::uint8_t, 16> tagCopy{};
  std::copy(tag.begin(), tag.end(), tagCopy.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tagCopy.data()) != 1) return std::nullopt;
  // The tag is compared here; a changed key, nonce, ciphertext, tag or additional data ends in an
  // empty result.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + plain.size(), &len) != 1) return std::nullopt;
  return plain;
}

std::array<std::uint8_t, 32> hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), size(key), data.data(), data.size(), out.data(), &len) || len != 32) {
    throw std::runtime_error("hmac-sha256");
  }
  return out;
}

bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  // Differences are gathered with OR: 0x12 against 0x10 leaves 0x02 in diff, and no later byte can
  // clear it.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// Throws when the generator fails, so a caller does not go on with a buffer of zeros.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) throw std::runtime_error("RAND_bytes");
  return out;
}

void wipe(std::span<std::uint8_t> secret) {
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
  // again.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

}  // namespace corvane
