#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvane {

using Bytes = std::vector<std::uint8_t>;

// The fixed labels mixed into the remote handshake, the keys and every envelope. Both ends
// must use exactly these bytes; they are part of the wire protocol (version 3).
inline constexpr std::string_view transcriptLabel = "corvane-remote-v3";
inline constexpr std::string_view sessionKeysLabel = "corvane-remote-v3-session-keys";
inline constexpr std::string_view frameLabel = "corvane-remote-v3-frame";
inline constexpr std::string_view serverProofLabel = "server";
inline constexpr std::string_view clientProofLabel = "client";
inline constexpr int kRemoteProtocolVersion = 3;

// An ephemeral X25519 key pair. The private half is wiped when the pair is destroyed or
// wipe() is called; a wiped pair can no longer compute a shared secret.
class X25519KeyPair {
 public:
  X25519KeyPair() = default;
  // A fresh pair from the secure random source.
  static X25519KeyPair generate();
  // A pair from known private bytes (32): for fixed test vectors only.
  static X25519KeyPair fromPrivateKey(const Bytes& privateKey);
  X25519KeyPair(X25519KeyPair&& other) noexcept;
  X25519KeyPair& operator=(X25519KeyPair&& other) noexcept;
  X25519KeyPair(const X25519KeyPair&) = delete;
  X25519KeyPair& operator=(const X25519KeyPair&) = delete;
  ~X25519KeyPair() { wipe(); }

  const Bytes& publicKey() const { return _public; }
  bool wiped() const { return _private.empty(); }
  void wipe();
  // Throws std::runtime_error when wiped or when the peer's key is unusable (the low-order
  // points that give an all-zero secret).
  Bytes sharedSecret(const Bytes& peerPublicKey) const;

 private:
  Bytes _private;
  Bytes _public;
};

namespace RemoteCrypto {

// Throws std::runtime_error when the platform's random source fails.
Bytes randomBytes(std::size_t n);
Bytes sha256(const Bytes& data);
Bytes sha256OfText(std::string_view text);
std::string sha256HexOfText(std::string_view text);
Bytes hmac(const Bytes& key, const Bytes& data);
// HKDF-SHA256 (RFC 5869) with 64 bytes of output unless said otherwise.
Bytes hkdf(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length = 64);

std::string hexEncode(const Bytes& bytes);
std::optional<Bytes> hexDecodeKey(std::string_view text);

// Base64url with "=" padding (the protocol's byte form).
std::string base64UrlEncode(const Bytes& bytes);
void appendBase64Url(std::string& out, const std::uint8_t* bytes, std::size_t size);
// Accepts the URL-safe alphabet with or without padding; refuses anything else.
std::optional<Bytes> base64UrlDecode(std::string_view text);
// A byte field of a JSON payload: none unless it is text, decodes, and (when asked) has
// exactly `length` bytes.
std::optional<Bytes> decodeBytes(const nlohmann::ordered_json& value, std::optional<std::size_t> length = std::nullopt);

Bytes toBytes(std::string_view text);
Bytes lengthPrefixed(const std::vector<Bytes>& items);

Bytes buildTranscript(std::string_view mode, std::string_view clientId, std::string_view deviceId,
                      std::string_view deviceName, const Bytes& clientNonce, const Bytes& clientPublicKey,
                      const Bytes& serverNonce, const Bytes& serverPublicKey, const Bytes& sessionId);
Bytes computeProof(const Bytes& preSharedKey, std::string_view label, const Bytes& transcript);
// No early exit: every byte up to the shorter length is read, and lengths that differ are
// never equal.
bool constantTimeEquals(const Bytes& a, const Bytes& b);
Bytes sharedSecret(const X25519KeyPair& own, const Bytes& peerPublicKey);

// A random UUID version 4 text.
std::string randomUuid4();

// Overwrites the bytes before they are released.
void wipe(Bytes& bytes);

}  // namespace RemoteCrypto

}  // namespace corvane
