/*
 * Supplies the cryptography and byte encodings of the remote handshake on top of OpenSSL.
 * X25519KeyPair yields a shared secret, buildTranscript and computeProof turn the handshake's
 * values into HMAC proofs, and hkdf stretches key material. The base64url and hex functions carry
 * bytes as text. A failing key, random, HMAC or HKDF call throws std::runtime_error, while
 * malformed text given to a decoder comes back as an empty optional, so callers must handle both.
 */
#include "app/remote/remote_crypto.h"

#include "app/remote/base64_groups.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace corvane {

namespace {

// These deleters let the OpenSSL objects be released when fail() throws halfway through a
// function.
struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// Computes the public key from the private one, so a pair built from a stored private key cannot
// end up with a public key that does not match.
Bytes rawPublicOf(const Bytes& privateKey) {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
  if (!key) fail("x25519 key");
  Bytes pub(32);
  std::size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != 32) fail("x25519 public key");
  return pub;
}

constexpr char kB64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Built on first use and then shared by the encoder and the decoder, so both work from the same
// alphabet.
const Base64Groups& urlGroups() {
  static const Base64Groups groups(kB64Alphabet);
  return groups;
}

}  // namespace

X25519KeyPair X25519KeyPair::generate() { return fromPrivateKey(RemoteCrypto::randomBytes(32)); }

// The length is checked here, before OpenSSL sees the key; a key of any other size throws.
X25519KeyPair X25519KeyPair::fromPrivateKey(const Bytes& privateKey) {
  if (privateKey.size() != 32) fail("x25519 private key must be 32 bytes");
  X25519KeyPair pair;
  pair._private = privateKey;
  pair._public = rawPublicOf(privateKey);
  return pair;
}

// Moving a vector hands over its buffer, so no second copy of the private key stays behind, and
// the source is left with an empty private key.
X25519KeyPair::X25519KeyPair(X25519KeyPair&& other) noexcept
    : _private(std::move(other._private)), _public(std::move(other._public)) {
  other._private.clear();
}

X25519KeyPair& X25519KeyPair::operator=(X25519KeyPair&& other) noexcept {
  // Without this test a self-assignment would erase its own key. The old private key is wiped
  // first, because a plain move would free its memory with the bytes still in it.
  if (this != &other) {
    wipe();
    _private = std::move(other._private);
    _public = std::move(other._public);
    other._private.clear();
  }
  return *this;
}

// Only the private half is erased; the public key stays readable. A repeated call finds an empty
// buffer and does nothing.
void X25519KeyPair::wipe() { RemoteCrypto::wipe(_private); }

// Gives the raw X25519 result, which is meant as input to a key derivation and not as a key by
// itself. The caller owns the copy and has to wipe it, as handleChallenge does.
Bytes X25519KeyPair::sharedSecret(const Bytes& peerPublicKey) const {
  if (wiped()) fail("x25519 key already wiped");
  if (peerPublicKey.size() != 32) fail("x25519 peer key must be 32 bytes");
  PkeyPtr own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, _private.data(), _private.size()));
  PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(), peerPublicKey.size()));
  if (!own || !peer) fail("x25519 key");
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
    fail("x25519 derive");
  Bytes secret(32);
  std::size_t len = secret.size();
  // OpenSSL refuses a peer key of small order (an all-zero result) here.
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1 || len != 32) fail("x25519 derive");
  return secret;
}

namespace RemoteCrypto {

Bytes randomBytes(std::size_t n) {
  Bytes out(n);
  // Zero bytes are answered without asking the generator. A failure throws, so a buffer of zeros
  // is never returned as random.
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) fail("secure random source failed");
  return out;
}

Bytes sha256(const Bytes& data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(data.data(), data.size(), out.data());
  return out;
}

Bytes sha256OfText(std::string_view text) { return sha256(toBytes(text)); }

std::string sha256HexOfText(std::string_view text) { return hexEncode(sha256OfText(text)); }

Bytes hmac(const Bytes& key, const Bytes& data) {
  Bytes out(32);
  unsigned int len = 32;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len) ||
      len != 32)
    fail("hmac failed");
  return out;
}

// Runs HKDF with SHA-256. The standard limits the output to 255 blocks of 32 bytes, so a length
// above 8160 makes the derivation fail and throw.
Bytes hkdf(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) fail("hkdf unavailable");
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one can be released before the
  // context is checked.
  EVP_KDF_free(kdf);
  if (!ctx) fail("hkdf context");
  char digest[] = "SHA256";
  // Room for digest, key, salt, info and the end marker. The entries only point at the caller's
  // buffers, which must live until EVP_KDF_derive returns.
  OSSL_PARAM params[5];
  int n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(inputKey.data()),
                                                  inputKey.size());
  // OpenSSL 3.0 silently fails on an empty salt given as (NULL, 0); leaving it out means the
  // RFC's default (zeros), which is what an empty salt means anyway.
  if (!salt.empty())
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  Bytes out(length);
  int ok = EVP_KDF_derive(ctx, out.data(), out.size(), params);
  // Freed before the result is checked, so that the throw below does not leak it.
  EVP_KDF_CTX_free(ctx);
  if (ok != 1) fail("hkdf failed");
  return out;
}

std::string hexEncode(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // The high half comes first: 0x4f becomes "4f".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

// Accepts exactly 64 hex digits in either case, which make 32 bytes. Any other length or character
// gives an empty optional, never a partial key.
std::optional<Bytes> hexDecodeKey(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0 || text.size() != 64) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  out.reserve(32);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits '4' and 'f' give 4 << 4 | 15, which is 79 or 0x4f.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

// Appends to what out already holds and pads with '='. For 5 bytes the text grows by (5 + 2) / 3 *
// 4 = 8 characters: one full group of four, then three characters and one '='.
void appendBase64Url(std::string& out, const std::uint8_t* bytes, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + (size + 2) / 3 * 4);
  char* o = out.data() + start;
  const std::size_t groups = size / 3;
  urlGroups().encode(bytes, groups, o);
  o += groups * 4;
  const std::size_t i = groups * 3;
  const std::size_t rest = size - i;
  if (rest == 1) {
    // A single byte fills the top 8 of 24 bits and needs two characters. 0xff gives the indexes 63
    // and 48, so the text is "_w==".
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    *o++ = kB64Alphabet[v >> 18 & 63];
    *o++ = kB64Alphabet[v >> 12 & 63];
    *o++ = '=';
    *o++ = '=';
  } else if (rest == 2) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
    *o++ = kB64Alphabet[v >> 18 & 63];
    *o++ = kB64Alphabet[v >> 12 & 63];
    *o++ = kB64Alphabet[v >> 6 & 63];
    *o++ = '=';
  }
}

std::string base64UrlEncode(const Bytes& bytes) {
  std::string out;
  appendBase64Url(out, bytes.data(), bytes.size());
  return out;
}

// Padding may be left out, but if present it must complete the last group: "_w" and "_w==" both
// decode, "_w=" does not. An empty text decodes to no bytes.
std::optional<Bytes> base64UrlDecode(std::string_view text) {
  std::size_t end = text.size();
  std::size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  std::string_view body = text.substr(0, end);
  // One character left over holds just 6 bits, too few for a byte.
  if (body.size() % 4 == 1) return std::nullopt;
  if (padding > 0 && (body.size() + padding) % 4 != 0) return std::nullopt;
  const auto& groups = urlGroups();
  // Two leftover characters add one byte and three add two: a body of 6 gives 3 + 1 = 4 bytes.
  Bytes out(body.size() / 4 * 3 + (body.size() % 4 == 0 ? 0 : body.size() % 4 - 1));
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  const std::size_t whole = body.size() / 4;
  if (!groups.decode(in, whole, out.data())) return std::nullopt;
  const std::size_t rest = body.size() - whole * 4;
  if (rest >= 2) {
    in += whole * 4;
    std::uint8_t* o = out.data() + whole * 3;
    const std::uint32_t v = groups.value(in[0], 0) | groups.value(in[1], 1) | (rest == 3 ? groups.value(in[2], 2) : 0);
    // The values were joined with OR, so one invalid character is enough to set the mark.
    if (v & Base64Groups::kInvalid) return std::nullopt;
    // Bits left over must be zero, or two texts would decode to the same bytes.
    if (rest == 2 && (v & 0xffff) != 0) return std::nullopt;
    // Three characters carry 18 bits of which two bytes use 16; the remaining two lie in the low
    // byte of v.
    if (rest == 3 && (v & 0xff) != 0) return std::nullopt;
    *o++ = static_cast<std::uint8_t>(v >> 16);
    if (rest == 3) *o++ = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

// A value that is absent, and so a JSON null, or that is no string is refused like bad base64.
// That lets handleChallenge check all its fields in one condition. Without a length any size is
// accepted.
std::optional<Bytes> decodeBytes(const nlohmann::ordered_json& value, std::optional<std::size_t> length) {
  if (!value.is_string()) return std::nullopt;
  auto decoded = base64UrlDecode(value.get_ref<const std::string&>());
  if (!decoded) return std::nullopt;
  if (length && decoded->size() != *length) return std::nullopt;
  return decoded;
}

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Puts a 4-byte big-endian length before each item, so the borders are part of the result. Joined
// plainly, "ab" and "c" would equal "a" and "bc"; here the first length is 2 in one case and 1 in
// the other.
Bytes lengthPrefixed(const std::vector<Bytes>& items) {
  std::size_t total = 0;
  for (const auto& item : items) total += 4 + item.size();
  Bytes out;
  out.reserve(total);
  for (const auto& item : items) {
    auto n = static_cast<std::uint32_t>(item.size());
    out.push_back(static_cast<std::uint8_t>(n >> 24));
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), item.begin(), item.end());
  }
  return out;
}

// Both ends must join the same values in this exact order, or their proofs and session keys will
// not agree.
Bytes buildTranscript(std::string_view mode, std::string_view clientId, std::string_view deviceId,
                      std::string_view deviceName, const Bytes& clientNonce, const Bytes& clientPublicKey,
                      const Bytes& serverNonce, const Bytes& serverPublicKey, const Bytes& sessionId) {
  return lengthPrefixed({toBytes(transcriptLabel), toBytes(mode), toBytes(clientId), toBytes(deviceId),
                         toBytes(deviceName), clientNonce, clientPublicKey, serverNonce, serverPublicKey, sessionId});
}

// The label is hashed along with the transcript, so a proof made under one label does not pass
// under a different one.
Bytes computeProof(const Bytes& preSharedKey, std::string_view label, const Bytes& transcript) {
  return hmac(preSharedKey, lengthPrefixed({toBytes(label), transcript}));
}

// Collects all differences instead of stopping at the first, so the time taken does not show how
// many leading bytes were right. Different lengths set result from the start and cannot compare as
// equal.
bool constantTimeEquals(const Bytes& a, const Bytes& b) {
  std::size_t result = a.size() ^ b.size();
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) result |= static_cast<std::size_t>(a[i] ^ b[i]);
  return result == 0;
}

Bytes sharedSecret(const X25519KeyPair& own, const Bytes& peerPublicKey) { return own.sharedSecret(peerPublicKey); }

std::string randomUuid4() {
  Bytes b = randomBytes(16);
  // The version and variant bits of a version 4 UUID are fixed, the rest stays random: 0xab
  // becomes 0x4b here, and 0xff becomes 0xbf in the next line.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string hex = hexEncode(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

void wipe(Bytes& bytes) {
  // OPENSSL_cleanse is not optimised away as a plain memset before a release may be. It has to
  // come before clear(), which sets the size to zero.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace RemoteCrypto
}  // namespace corvane
