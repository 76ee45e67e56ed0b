/*
 * Turns the controller client's state into the sentences and button flags of its screen.
 * snapshotOf copies what the status line needs, and ostrandStatusLine works from that copy alone,
 * without the client. The two row functions each describe one record, while ostrandScreenActions
 * reads the client directly. Nothing is kept between calls, so the texts have to be asked for
 * again after a change.
 */
#include "app/devices/ostrand_screen_texts.h"

namespace corvane {

namespace {

// Falls back on the id when the scan results lack the device or hold it without a name, as can
// happen with a remembered controller before a scan.
std::string labelOf(const OstrandClient& client, const std::string& id) {
  for (const OstrandScanResult& result : client.scanResults()) {
    if (result.deviceId == id && !result.name.empty()) return result.name;
  }
  return id;
}

// permissionDenied does not count as busy, so a new search can be tried once the permission has
// been given.
bool busy(OstrandConnectionState state) {
  using S = OstrandConnectionState;
  return state == S::scanning || state == S::connecting || state == S::connected || state == S::pairing;
}

}  // namespace

OstrandScreenSnapshot snapshotOf(const OstrandClient& client) {
  OstrandScreenSnapshot snapshot;
  snapshot.state = client.connectionState();
  snapshot.scanOutcome = client.scanOutcome();
  snapshot.unavailableReason = client.unavailableReason();
  if (client.connectedDeviceId()) {
    snapshot.deviceLabel = labelOf(client, *client.connectedDeviceId());
  } else if (client.rememberedDeviceId()) {
    snapshot.deviceLabel = labelOf(client, *client.rememberedDeviceId());
  }
  snapshot.hasResults = !client.scanResults().empty();
  return snapshot;
}

// The connection state speaks first. Only idle and disconnected go on to the adapter, then to the
// last scan's outcome, and last to the remembered controller, so "Choose a controller" wins over
// "Not connected".
std::string ostrandStatusLine(const OstrandScreenSnapshot& s) {
  using S = OstrandConnectionState;
  using O = OstrandScanOutcome;
  switch (s.state) {
    case S::scanning:
      return "Searching for controllers…";
    case S::connecting:
      return "Connecting to " + s.deviceLabel.value_or("the controller") + "…";
    case S::connected:
    case S::pairing:
      return "Connected to " + s.deviceLabel.value_or("the controller") + ".";
    case S::permissionDenied:
      return "Bluetooth may not be used: allow it for Corvane in the system settings.";
    case S::idle:
    case S::disconnected:
      break;
  }
  // These words must match the client's reason letter for letter, or the line falls through to a
  // later text. The scan outcome is asked as well, as it may tell of the adapter when the reason
  // does not.
  if (s.unavailableReason == "no adapter" || s.scanOutcome == O::noAdapter) {
    return "No Bluetooth adapter on this computer.";
  }
  if (s.unavailableReason == "adapter powered off" || s.scanOutcome == O::poweredOff) {
    return "Bluetooth is off. Turn it on to find the controller.";
  }
  switch (s.scanOutcome) {
    case O::nothingFound:
      return "No controller found. Check that it is switched on and nearby, then search again.";
    case O::failed:
      return "The search failed. Search again.";
    case O::found:
      return "Choose a controller to connect.";
    default:
      break;
  }
  if (s.deviceLabel) return "Not connected. Corvane connects to " + *s.deviceLabel + " when it is back.";
  return "Not connected. Search for the controller.";
}

std::string ostrandResultRow(const OstrandScanResult& result) {
  const std::string name = result.name.empty() ? "Unnamed controller" : result.name;
  const char* kind = result.kind == OstrandDeviceKind::pluma ? "motor device" : "hub";
  return name + " — " + kind + " — signal " + std::to_string(result.rssi) + " dBm";
}

std::string ostrandControlRow(const OstrandControlRecord& control) {
  const char* type = "unknown module";
  switch (control.moduleType) {
    case OstrandModuleType::pluma:
      type = "DC motor";
      break;
    case OstrandModuleType::servo:
      type = "servo";
      break;
    case OstrandModuleType::audio:
      type = "audio";
      break;
    case OstrandModuleType::unknown:
      break;
  }
  std::string row = "Module " + std::to_string(control.moduleIndex) + " — " + type + " — " +
                    (control.online ? "online" : "offline");
  // A known level of 0 is left out of the row; from 1 upwards it is shown.
  if (control.batteryKnown && control.batteryPercent >= 1) row += " — battery " + std::to_string(control.batteryPercent) + " %";
  return row;
}

// A scan in progress blocks canScan but not canConnect, because chooseDevice ends the scan itself.
// canDisconnect also holds while connecting, so an attempt can be broken off.
OstrandScreenActions ostrandScreenActions(const OstrandClient& client) {
  const OstrandConnectionState state = client.connectionState();
  const bool linked = state == OstrandConnectionState::connected || state == OstrandConnectionState::pairing;
  OstrandScreenActions actions;
  actions.canScan = !busy(state) && client.unavailableReason().empty();
  actions.canConnect = !linked && state != OstrandConnectionState::connecting && !client.scanResults().empty();
  actions.canDisconnect = linked || state == OstrandConnectionState::connecting;
  actions.canForget = client.rememberedDeviceId().has_value();
  return actions;
}

}  // namespace corvane
