#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// The primitives of the lamp's protocol, through OpenSSL. Keys are 16 bytes (AES-128),
// nonces 12, tags 16. Any thread; no state.
struct GcmSealed {
  std::vector<std::uint8_t> ciphertext;
  std::array<std::uint8_t, 16> tag{};
};
GcmSealed aesGcmEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                        std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad);
// Empty when the tag does not authenticate the data.
std::optional<std::vector<std::uint8_t>> aesGcmDecrypt(std::span<const std::uint8_t> key,
                                                       std::span<const std::uint8_t> nonce,
                                                       std::span<const std::uint8_t> ciphertext,
                                                       std::span<const std::uint8_t> tag,
                                                       std::span<const std::uint8_t> aad);
std::array<std::uint8_t, 32> hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);
// Compares every byte, without stopping at the first difference.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// Overwrites a secret before its memory is given back.
void wipe(std::span<std::uint8_t> secret);

}  // namespace corvane
