/*
 * Builds and reads the lamp's protocol 3.5 frames. Encoding writes the clear header first, seals
 * the payload with that header as additional data, then appends nonce, ciphertext, tag and suffix.
 * Parsing takes the same layout apart from the front of a receive buffer and answers with a frame,
 * an error or a request for more bytes. Neither direction keeps state, so the caller holds the
 * buffer, the sequence counter and the nonces.
 */
#include "app/devices/tuya_packet.h"

#include "app/devices/tuya_crypto.h"

namespace corvane {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The caller guarantees four readable bytes from `at`; there is no bounds check here.
std::uint32_t getU32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

TuyaFrameParse failure(std::string text) {
  TuyaFrameParse out;
  out.status = TuyaFrameParse::Status::error;
  out.error = std::move(text);
  return out;
}

}  // namespace

std::vector<std::uint8_t> tuyaVersionHeader() {
  std::vector<std::uint8_t> out(15, 0);
  out[0] = '3';
  out[1] = '.';
  out[2] = '5';
  return out;
}

std::vector<std::uint8_t> encodeTuyaFrame(std::uint32_t sequence, std::uint32_t command,
                                          std::span<const std::uint8_t> payload, std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t> nonce) {
  std::vector<std::uint8_t> frame = {0x00, 0x00, 0x66, 0x99, 0x00, 0x00};
  putU32(frame, sequence);
  putU32(frame, command);
  // The length counts nonce (12), ciphertext and tag (16), but not header or suffix. A 4-byte
  // payload gives 32.
  putU32(frame, static_cast<std::uint32_t>(payload.size() + 28));
  // The view points into the frame's own storage, so sealing must come before the inserts below,
  // which may reallocate it. The length is already written because these 14 bytes include it.
  const std::span<const std::uint8_t> aad(frame.data() + 4, 14);
  const GcmSealed sealed = aesGcmEncrypt(key, nonce, payload, aad);
  frame.insert(frame.end(), nonce.begin(), nonce.end());
  frame.insert(frame.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  frame.insert(frame.end(), sealed.tag.begin(), sealed.tag.end());
  frame.insert(frame.end(), {0x00, 0x00, 0x99, 0x66});
  return frame;
}

TuyaFrameParse parseTuyaFrame(std::span<const std::uint8_t> buffer, std::span<const std::uint8_t> key,
                              std::size_t minLength) {
  if (buffer.size() < kTuyaHeaderSize) return {};
  if (buffer[0] != 0x00 || buffer[1] != 0x00 || buffer[2] != 0x66 || buffer[3] != 0x99 || buffer[4] != 0 ||
      buffer[5] != 0) {
    return failure("Cabeçalho Tuya 3.5 inválido.");
  }
  // Held in 64 bits so that adding 22 (18 header bytes and 4 suffix bytes) can't wrap, even for a
  // length of 0xFFFFFFFF.
  const std::uint64_t length = getU32(buffer, 14);
  if (length < minLength || length + 22 > kTuyaMaxFrame) return failure("Tamanho de pacote Tuya inválido.");
  const std::size_t total = static_cast<std::size_t>(length) + 22;
  // The size limits are checked before waiting, so a bad length fails at once instead of asking
  // for bytes that may not come.
  if (buffer.size() < total) return {};
  const std::span<const std::uint8_t> frame = buffer.first(total);
  if (frame[total - 4] != 0x00 || frame[total - 3] != 0x00 || frame[total - 2] != 0x99 || frame[total - 1] != 0x66) {
    return failure("Final de pacote Tuya inválido.");
  }
  const auto nonce = frame.subspan(18, 12);
  // For length 32 the total is 54, which leaves 54 - 22 - 28 = 4 ciphertext bytes at 30 and puts
  // the tag at 34. A `minLength` of at least 28 keeps this subtraction from going below zero.
  const auto ciphertext = frame.subspan(30, total - 22 - 28);
  const auto tag = frame.subspan(total - 20, 16);
  const auto aad = frame.subspan(4, 14);
  auto plain = aesGcmDecrypt(key, nonce, ciphertext, tag, aad);
  if (!plain) return failure("A autenticação da lâmpada foi rejeitada.");
  TuyaFrameParse out;
  out.status = TuyaFrameParse::Status::frame;
  out.consumed = total;
  out.command = getU32(frame, 10);
  out.plaintext = std::move(*plain);
  return out;
}

}  // namespace corvane
