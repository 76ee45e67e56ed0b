#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/mirror/audio_sync.h"
#include "app/remote/remote_crypto.h"

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// One character at a time, as the rules say it: the transfer's standard form always padded,
// the channel's url form padded or not; "=" only at the end; no bits after the last byte.
std::optional<std::string> reference(std::string_view text, std::string_view alphabet, bool padded) {
  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  const std::string_view body = text.substr(0, text.size() - pads);
  if (padded ? text.size() % 4 != 0 : (body.size() % 4 == 1 || (pads > 0 && text.size() % 4 != 0))) return std::nullopt;
  if (padded && pads > 0 && body.size() % 4 != 4 - pads) return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : body) {
    const std::size_t v = alphabet.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

std::string referenceEncode(std::string_view bytes, std::string_view alphabet) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace

// Any text through both base64 decoders and any bytes through both encoders, against the
// plain one-character-at-a-time forms (the table and vector paths must give exactly these).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (base64Decode(input) != reference(input, kStandard, true)) __builtin_trap();
  std::optional<Bytes> url = RemoteCrypto::base64UrlDecode(input);
  std::optional<std::string> want = reference(input, kUrl, false);
  if (url.has_value() != want.has_value() || (url && std::string(url->begin(), url->end()) != *want)) __builtin_trap();

  const std::string encoded = base64Encode(input);
  if (encoded != referenceEncode(input, kStandard) || base64Decode(encoded) != std::string(input)) __builtin_trap();
  const Bytes bytes(input.begin(), input.end());
  const std::string urlEncoded = RemoteCrypto::base64UrlEncode(bytes);
  if (urlEncoded != referenceEncode(input, kUrl) || RemoteCrypto::base64UrlDecode(urlEncoded) != bytes) __builtin_trap();
  return 0;
}
