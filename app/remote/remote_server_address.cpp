// Which address the remote host advertises: the Wi-Fi address when it is private, else the
// best private address of a real interface.
#include "app/remote/remote_server.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/remote/remote_text.h"
#include "base/async.h"

namespace corvane {

namespace {

std::string lowercase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Each lookup has its own try block, so a throw from one leaves just its own result empty and the
// other can still supply an address.
std::optional<std::string> RemoteServer::pickAddress() {
  if (!_network) return std::nullopt;
  std::optional<std::string> wifi;
  std::vector<InterfaceAddress> interfaces;
  try {
    wifi = _network->wifiIPv4();
  } catch (...) {
  }
  try {
    interfaces = _network->interfaceAddresses();
  } catch (...) {
  }
  return pickAdvertisedAddress(wifi, std::move(interfaces));
}

std::optional<std::string> RemoteServer::refreshAdvertisedAddress() {
  auto address = pickAddress();
  // Listeners hear of changes only, and the new value is stored before notify() so that a listener
  // reading it back does not see the old one.
  if (address != _advertisedAddress) {
    _advertisedAddress = address;
    notify();
  }
  return _advertisedAddress;
}

bool isPrivateIPv4(const std::string& text) {
  int parts[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t end = text.find('.', start);
    // The first three parts must be followed by a dot and the fourth must not: "10.0.0" fails at i
    // = 2, "10.0.0.1.5" at i = 3.
    if ((i < 3) != (end != std::string::npos)) return false;
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // One to three plain digits is also what keeps std::stoi below from throwing.
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    parts[i] = std::stoi(part);
    if (parts[i] > 255) return false;
    start = end + 1;
  }
  return parts[0] == 10 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
         (parts[0] == 192 && parts[1] == 168);
}

// Lower is better: "wlan0" gives 0, "ap0" gives 1, "eth0" gives 2.
int interfaceRank(const std::string& name) {
  std::string n = lowercase(name);
  if (n == "en0" || n.find("wifi") != std::string::npos || n.find("wi-fi") != std::string::npos ||
      n.find("wlan") != std::string::npos || n.rfind("wl", 0) == 0)
    return 0;
  if (n.find("hotspot") != std::string::npos || n.find("softap") != std::string::npos || n == "ap0" ||
      n.rfind("ap", 0) == 0)
    return 1;
  return 2;
}

std::optional<std::string> pickAdvertisedAddress(const std::optional<std::string>& wifi,
                                                 std::vector<InterfaceAddress> interfaces) {
  if (wifi && isPrivateIPv4(*wifi)) return wifi;
  static const char* virtualNames[] = {"vpn",   "tun",   "tap",    "wireguard", "wg",       "ipsec",   "ppp",
                                       "rmnet", "ccmni", "pdp_ip", "wwan",      "cellular", "mobile"};
  std::vector<InterfaceAddress> kept;
  for (auto& entry : interfaces) {
    std::string n = lowercase(entry.name);
    // The match is a substring anywhere in the lowercased name, so "utun3" is dropped because it
    // contains "tun".
    bool isVirtual = std::any_of(std::begin(virtualNames), std::end(virtualNames),
                                 [&](const char* v) { return n.find(v) != std::string::npos; });
    if (isPrivateIPv4(entry.address) && !isVirtual) kept.push_back(std::move(entry));
  }
  std::sort(kept.begin(), kept.end(), [](const InterfaceAddress& a, const InterfaceAddress& b) {
    int ra = interfaceRank(a.name), rb = interfaceRank(b.name);
    if (ra != rb) return ra < rb;
    if (a.name != b.name) return a.name < b.name;
    return a.address < b.address;
  });
  if (kept.empty()) return std::nullopt;
  return kept.front().address;
}

}  // namespace corvane
