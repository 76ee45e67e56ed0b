/*
 * Writes a pairing code's content as JSON and reads it back. parse() checks the object's shape
 * first and the values after, giving up at the first mismatch, so the caller gets a fully checked
 * result or none. toJson() checks nothing: a public address or a short token is written as it is,
 * and parse() then refuses it.
 */
#include "app/remote/pairing_qr.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace corvane {

namespace {

// The limit of three characters keeps the sum at 999 or less, so it cannot overflow. Signs and
// spaces are refused, 256 is too large, and 010 is read as decimal 10.
std::optional<int> octet(std::string_view part) {
  if (part.empty() || part.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

bool isHexToken(const std::string& token) {
  if (token.size() != 64) return false;
  for (char c : token) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

std::string PairingQr::toJson() const {
  Json object = Json::object();
  // parse() accepts this number alone, so the two must change together.
  object["v"] = 3;
  object["ip"] = ip;
  object["port"] = port;
  object["pt"] = pt;
  return json::dump(object);
}

bool PairingQr::isPrivateIPv4(std::string_view text) {
  std::array<int, 4> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Stops a fifth part before it is written past the array: 10.0.0.1.5 ends here, while 10.0.0
    // leaves the loop with a count of 3 and fails below.
    if (count == 4) return false;
    auto value = octet(part);
    if (!value) return false;
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 4) return false;
  if (parts[0] == 10) return true;
  if (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) return true;
  return parts[0] == 192 && parts[1] == 168;
}

std::optional<PairingQr> PairingQr::parse(std::string_view text) {
  std::optional<Json> decoded = json::parse(text);
  if (!decoded || !decoded->is_object()) return std::nullopt;
  const Json& object = *decoded;
  auto v = object.find("v");
  auto ip = object.find("ip");
  auto port = object.find("port");
  auto pt = object.find("pt");
  // A JSON 3.0 is a floating-point number and "3" a string; neither passes as the version.
  if (v == object.end() || !v->is_number_integer() || v->get<std::int64_t>() != 3) return std::nullopt;
  if (ip == object.end() || !ip->is_string()) return std::nullopt;
  if (port == object.end() || !port->is_number_integer()) return std::nullopt;
  if (pt == object.end() || !pt->is_string()) return std::nullopt;
  PairingQr qr;
  qr.ip = ip->get<std::string>();
  if (!isPrivateIPv4(qr.ip)) return std::nullopt;
  // Unsigned and signed JSON integers both compare through int64; a huge unsigned one
  // wraps negative and is refused with the rest.
  std::int64_t portValue = port->is_number_unsigned() && port->get<std::uint64_t>() > 65535u
                               ? -1
                               : port->get<std::int64_t>();
  if (portValue < 1 || portValue > 65535) return std::nullopt;
  qr.port = static_cast<int>(portValue);
  qr.pt = pt->get<std::string>();
  if (!isHexToken(qr.pt)) return std::nullopt;
  return qr;
}

}  // namespace corvane
