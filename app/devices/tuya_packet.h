#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// Frames of the lamp's local protocol 3.5: prefix 00 00 66 99, 00 00, sequence, command,
// length L (big-endian), a 12-byte nonce, AES-GCM ciphertext and tag, suffix 00 00 99 66.
// The additional data of every frame is its bytes 4 to 17.
inline constexpr std::size_t kTuyaHeaderSize = 18;
inline constexpr std::size_t kTuyaMinLength = 32;
inline constexpr std::size_t kTuyaMaxFrame = 65536;
inline constexpr std::size_t kTuyaMaxBuffered = 131072;

// The 15-byte version header: "3.5" and 12 zero bytes.
std::vector<std::uint8_t> tuyaVersionHeader();

// The whole frame for `payload`, sealed under `key` with `nonce` (12 bytes, fresh for every
// frame: the caller draws it).
std::vector<std::uint8_t> encodeTuyaFrame(std::uint32_t sequence, std::uint32_t command,
                                          std::span<const std::uint8_t> payload, std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t> nonce);

// One frame cut off the front of a receive buffer. Reads nothing beyond `buffer`.
struct TuyaFrameParse {
  enum class Status { needMore, frame, error };
  Status status = Status::needMore;
  std::size_t consumed = 0;      // bytes the frame took (with frame)
  std::uint32_t command = 0;
  std::vector<std::uint8_t> plaintext;  // decrypted, return code first (with frame)
  std::string error;             // the operator's text (with error)
};
// `minLength`: the lamp's frames carry at least a return code (32); frames to the lamp may
// carry a shorter payload (28 and up), which only the lamp's side reads.
TuyaFrameParse parseTuyaFrame(std::span<const std::uint8_t> buffer, std::span<const std::uint8_t> key,
                              std::size_t minLength = kTuyaMinLength);

}  // namespace corvane
