#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What the show computer's pairing code carries to the second device: where the remote
// server listens and the one-time pairing token. The token is a secret for 120 s: it never
// goes into a log line, so the text form leaves it out.
struct PairingQr {
  std::string ip;   // private IPv4, dotted decimal
  int port = 0;     // 1..65535
  std::string pt;   // 64 hexadecimal digits

  // Compact JSON {"v":3,"ip":...,"port":...,"pt":...}, keys in this order.
  std::string toJson() const;
  // None for anything but a version-3 object with a private IPv4 address, a port in
  // 1..65535 and a token of exactly 64 hexadecimal digits (either case).
  static std::optional<PairingQr> parse(std::string_view text);
  // 10/8, 172.16/12 and 192.168/16 as four decimal parts of 0..255; nothing else.
  static bool isPrivateIPv4(std::string_view text);

  std::string text() const { return "PairingQr(" + ip + ":" + std::to_string(port) + ")"; }
  bool operator==(const PairingQr&) const = default;
};

}  // namespace corvane
