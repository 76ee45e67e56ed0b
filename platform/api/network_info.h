#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct InterfaceAddress {
  std::string address;  // IPv4 text
  std::string name;     // interface name
};

// What the machine's network looks like, for the address a pairing code advertises.
class NetworkInfo {
 public:
  virtual ~NetworkInfo() = default;
  virtual std::optional<std::string> wifiIPv4() = 0;
  virtual std::vector<InterfaceAddress> interfaceAddresses() = 0;
};

}  // namespace corvane
