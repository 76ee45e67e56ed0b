#pragma once

#include <optional>
#include <string>

#include "app/devices/ostrand_client.h"

namespace corvane {

// What the controller screen shows of the client, worked out without a widget.
struct OstrandScreenSnapshot {
  OstrandConnectionState state = OstrandConnectionState::idle;
  OstrandScanOutcome scanOutcome = OstrandScanOutcome::none;
  std::string unavailableReason;           // the client's, "" when Bluetooth can be used
  std::optional<std::string> deviceLabel;  // the connected (or remembered) controller
  bool hasResults = false;
};

OstrandScreenSnapshot snapshotOf(const OstrandClient& client);

// The status line under the title.
std::string ostrandStatusLine(const OstrandScreenSnapshot& snapshot);
// A found controller's row: its name (or "Unnamed controller"), its kind and its signal.
std::string ostrandResultRow(const OstrandScanResult& result);
// A reported control's row.
std::string ostrandControlRow(const OstrandControlRecord& control);

struct OstrandScreenActions {
  bool canScan = false;
  bool canConnect = false;  // with a row chosen
  bool canDisconnect = false;
  bool canForget = false;
};
OstrandScreenActions ostrandScreenActions(const OstrandClient& client);

}  // namespace corvane
