// Finding, choosing and remembering a controller: the scan, the advertised names made plain,
// and the controller kept across runs.
#include "app/devices/ostrand_client.h"
#include "base/utf8.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "base/async.h"

namespace corvane {

namespace {

// This is the word chooseDevice stores and restoreDevice compares with, so changing it makes
// remembered controllers come back as the other kind. Anything but pluma, unknown included, is
// written as "central".
const char* kindName(OstrandDeviceKind kind) { return kind == OstrandDeviceKind::pluma ? "pluma" : "central"; }

// One code point of UTF-8 at `i`, advancing it; none for a broken or overlong sequence.
std::optional<char32_t> decodeOne(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t cp = 0;
  // The lead byte tells how many bytes follow and gives the top bits. E2 80 A6 starts with 2 and
  // becomes 0x80, then 0x2026. C0 and C1 could only start overlong forms, and leads above F4 lie
  // beyond the Unicode range.
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++i;
    return std::nullopt;
  }
  // The last byte needed is at i + extra. On this and the later failures only one byte is skipped,
  // so in E2 41 42 the broken lead is dropped and "AB" is still read.
  if (i + extra >= text.size()) {  // cut short
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // E0 80 AF would decode to 0x2F, which fits in one byte, so it is refused. Two-byte forms need
  // no such test because their leads start at C2.
  const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += extra + 1;
  return cp;
}

// A remembered id goes back to the central as it is: only the forms a central hands out
// (an address or a UUID) are taken back from the store.
bool plausibleDeviceId(const std::string& id) {
  // An address of 17 characters and a UUID of 36 both fit; onAdvertisement applies the same limit
  // of 64.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

const char* scanOutcomeText(OstrandScanOutcome outcome) {
  switch (outcome) {
    case OstrandScanOutcome::none:
    case OstrandScanOutcome::found:
      return "";
    case OstrandScanOutcome::scanning:
      return "scanning";
    case OstrandScanOutcome::nothingFound:
      return "no controller found";
    case OstrandScanOutcome::noAdapter:
      return "no adapter";
    case OstrandScanOutcome::poweredOff:
      return "adapter powered off";
    case OstrandScanOutcome::permissionDenied:
      return "no permission";
    case OstrandScanOutcome::failed:
      return "scan failed";
  }
  return "";
}

// Drops broken bytes, control characters and layout characters, then trims spaces at both ends.
// The limit counts the code points that are kept, not bytes, so a name in a multi-byte script is
// cut between characters. A name with nothing left comes back empty.
std::string plainDeviceName(const std::string& advertised) {
  std::string out;
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < advertised.size() && length < OstrandClient::kMaxNameLength) {
    const std::optional<char32_t> cp = decodeOne(advertised, i);
    if (!cp) continue;
    const bool control = *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F);
    // Line and paragraph separators and the direction overrides would reshape the text
    // around the name.
    const bool layout = *cp == 0x2028 || *cp == 0x2029 || (*cp >= 0x202A && *cp <= 0x202E) ||
                        (*cp >= 0x2066 && *cp <= 0x2069);
    if (control || layout) continue;
    utf8::append(out, *cp);
    ++length;
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// Compares the first five bytes without regard to case: "PLUMA 7" is pluma, while "Plum" and an
// empty name are central. The cast to unsigned char is needed because std::tolower is undefined
// for negative values.
OstrandDeviceKind deviceKindFromName(const std::string& name) {
  std::string head = name.substr(0, 5);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "pluma" ? OstrandDeviceKind::pluma : OstrandDeviceKind::central;
}

// True means that a scan is running, whether started now or before. The flags, the scan id and the
// timer are set before the central is called, so a callback made from within its startScan already
// finds the scan open.
bool OstrandClient::startScan() {
  using S = OstrandConnectionState;
  if (_disposed) return false;
  if (_scanning) return true;
  if (linked() || _connectionState == S::connecting) return false;  // one link at a time
  // Adapter refusals change only the outcome and leave the connection state alone; a missing
  // permission becomes a connection state of its own.
  const auto refuse = [this](OstrandScanOutcome outcome) {
    _scanOutcome = outcome;
    notifyListeners();
    return false;
  };
  if (!_central) return refuse(OstrandScanOutcome::noAdapter);
  switch (_central->availability()) {
    case BluetoothLeAvailability::available:
      break;
    case BluetoothLeAvailability::noAdapter:
      return refuse(OstrandScanOutcome::noAdapter);
    case BluetoothLeAvailability::poweredOff:
      return refuse(OstrandScanOutcome::poweredOff);
  }
  if (!_central->scanPermissionGranted()) {
    _scanOutcome = OstrandScanOutcome::permissionDenied;
    setConnectionState(S::permissionDenied);
    return false;
  }
  _scanResults.clear();
  // endScan puts this state back. An earlier permissionDenied is not kept, since the permission
  // has just been found granted.
  _stateBeforeScan = _connectionState == S::permissionDenied ? S::idle : _connectionState;
  _scanning = true;
  _scanOutcome = OstrandScanOutcome::scanning;
  // The timer and both callbacks carry this number. stopScan raises _scanId, so whatever still
  // arrives for an ended scan no longer matches and is ignored.
  const int scanId = ++_scanId;
  setConnectionState(S::scanning);
  std::weak_ptr<bool> alive = _alive;
  // The central ends its own scans; this only ends one whose end never comes.
  _scanTimer = _loop.after(kScanMs + kReconnectDelayMs, [this, alive, scanId] {
    if (alive.lock() && scanId == _scanId) stopScan();
  });
  const BluetoothLeWriteResult started = _central->startScan(
      std::string(kOstrandServiceUuid), kScanMs,
      [this, alive, scanId](const BluetoothLeAdvertisement& advertisement) {
        if (alive.lock() && scanId == _scanId) onAdvertisement(advertisement);
      },
      [this, alive, scanId](const std::string& error) {
        if (!alive.lock() || scanId != _scanId || !_scanning) return;
        if (!error.empty()) logLine("controller scan failed: " + error);
        // An empty error means the scan ran to its end, and the result list then decides between
        // found and nothingFound.
        endScan(!error.empty()             ? OstrandScanOutcome::failed
                : _scanResults.empty() ? OstrandScanOutcome::nothingFound
                                       : OstrandScanOutcome::found);
      });
  if (!started.ok) {
    // The end callback may already have closed this scan during the call; the test keeps it from
    // being ended twice.
    if (_scanning && scanId == _scanId) {
      logLine("controller scan failed: " + started.error);
      endScan(OstrandScanOutcome::failed);
    }
    return false;
  }
  return true;
}

void OstrandClient::stopScan() {
  if (!_scanning) return;
  // Raised before the central is told to stop, so an end callback set off by that call is ignored
  // and the outcome is set once, here.
  ++_scanId;
  if (_central) _central->stopScan();
  endScan(_scanResults.empty() ? OstrandScanOutcome::nothingFound : OstrandScanOutcome::found);
}

// The outcome is stored before the state changes, so whoever reacts to the new state reads the
// final outcome with it.
void OstrandClient::endScan(OstrandScanOutcome outcome) {
  _scanning = false;
  _scanTimer.cancel();
  _scanOutcome = outcome;
  setConnectionState(_stateBeforeScan);
}

// Keeps one row for each device id. A repeated advertisement refreshes the signal, and an empty
// name does not erase a name seen earlier.
void OstrandClient::onAdvertisement(const BluetoothLeAdvertisement& advertisement) {
  if (!_scanning || advertisement.deviceId.empty() || advertisement.deviceId.size() > 64) return;
  const std::string name = plainDeviceName(advertisement.name);
  for (OstrandScanResult& known : _scanResults) {
    if (known.deviceId != advertisement.deviceId) continue;
    known.rssi = advertisement.rssi;
    if (!name.empty() && name != known.name) {
      known.name = name;
      known.kind = deviceKindFromName(name);
    }
    notifyListeners();
    return;
  }
  // Tested after the search for a known row, so a full list still refreshes its rows and turns
  // away only new devices.
  if (_scanResults.size() >= kMaxScanResults) return;
  _scanResults.push_back({advertisement.deviceId, name, deviceKindFromName(name), advertisement.rssi});
  notifyListeners();
}

// Accepts only an id from the scan results or the remembered one, as these are the ids whose kind
// is known. A running scan is ended and another link is dropped before connecting.
Task<bool> OstrandClient::chooseDevice(std::string deviceId) {
  std::shared_ptr<bool> alive = _alive;
  if (_disposed) co_return false;
  std::optional<OstrandDeviceKind> kind;
  for (const OstrandScanResult& result : _scanResults) {
    if (result.deviceId == deviceId) kind = result.kind;
  }
  if (!kind && _lastDeviceId == deviceId) kind = _lastDeviceKind;
  if (!kind) {
    logLine("controller choice refused: not found by the scan");
    co_return false;
  }
  stopScan();
  if (linked() && _connectedDeviceId == deviceId) co_return true;
  if (linked() || _connectedDeviceId) disconnect(true, true);
  Task<bool> connecting = connectToDevice(deviceId, *kind);
  const bool connected = co_await std::move(connecting);
  if (!*alive || _disposed) co_return false;
  if (!connected) co_return false;
  // Reached only after a successful connection, so a failed choice does not make this method
  // replace the controller kept in the store.
  _reconnectWanted = true;
  _autoReconnectEnabled = true;
  if (_memory) {
    _memory->setValues({{kDeviceIdKey, PreferenceValue(deviceId)},
                        {kDeviceKindKey, PreferenceValue(std::string(kindName(*kind)))}});
  }
  notifyListeners();
  co_return true;
}

// Only prepares the reconnect by setting the id, the kind and the two flags; it opens no link
// itself. A missing or unknown kind is read as central.
void OstrandClient::restoreDevice() {
  if (!_memory) return;
  const std::optional<std::string> id = _memory->getText(kDeviceIdKey);
  if (!id) return;
  if (!plausibleDeviceId(*id)) {
    logLine("remembered controller ignored: not a device id");
    return;
  }
  _lastDeviceId = *id;
  _lastDeviceKind = _memory->getText(kDeviceKindKey) == std::optional<std::string>("pluma") ? OstrandDeviceKind::pluma
                                                                                           : OstrandDeviceKind::central;
  _reconnectWanted = true;
  _autoReconnectEnabled = true;
}

// The link is dropped first, while the id is still set, and then the memory is cleared. Both keys
// go in one call, so the store does not keep a kind without its id.
void OstrandClient::forgetDevice() {
  disconnect(false, !_disposed);
  _lastDeviceId.reset();
  _lastDeviceKind = OstrandDeviceKind::unknown;
  _reconnectWanted = false;
  if (_memory) _memory->setValues({{kDeviceIdKey, std::nullopt}, {kDeviceKindKey, std::nullopt}});
  if (!_disposed) notifyListeners();
}

}  // namespace corvane
