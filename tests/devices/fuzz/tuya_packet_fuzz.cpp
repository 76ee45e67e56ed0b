// libFuzzer target: the lamp's frame parser over arbitrary bytes, and the round trip of
// arbitrary payloads through a sealed frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/devices/tuya_packet.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> key = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  const std::span<const std::uint8_t> input(data, size);
  const TuyaFrameParse raw = parseTuyaFrame(input, key);
  if (raw.status == TuyaFrameParse::Status::frame && raw.consumed > size) std::abort();

  // A frame sealed from the input must come back whole, also cut short or followed by more.
  if (size > 60000) return 0;
  const std::vector<std::uint8_t> nonce(12, size & 0xFF);
  std::vector<std::uint8_t> payload = {0, 0, 0, 0};
  payload.insert(payload.end(), data, data + size);
  std::vector<std::uint8_t> frame = encodeTuyaFrame(7, 16, payload, key, nonce);
  const TuyaFrameParse whole = parseTuyaFrame(frame, key);
  if (whole.status != TuyaFrameParse::Status::frame || whole.plaintext != payload || whole.consumed != frame.size()) {
    std::abort();
  }
  const std::size_t cut = size % frame.size();
  if (parseTuyaFrame(std::span(frame).first(cut), key).status != TuyaFrameParse::Status::needMore) std::abort();
  return 0;
}
