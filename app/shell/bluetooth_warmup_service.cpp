/*
 * Clears the Bluetooth route flag and logs two lines when the state is "resumed"; no code here
 * sets the flag to true, and an empty info log is skipped.
 */
#include "app/shell/bluetooth_warmup_service.h"

namespace corvane {

BluetoothWarmupService::BluetoothWarmupService(Log logInfo, Log logError)
    : _logInfo(std::move(logInfo)), _logError(std::move(logError)) {}

void BluetoothWarmupService::onAppResumed(const std::string& state) {
  if (state != "resumed") return;
  if (_logInfo) _logInfo("BT_WARMUP", "App resumed: verificando keep-alive");
  _bluetoothRouteActive = false;
  if (_logInfo) _logInfo("BT_ROUTE", "Desktop: A2DP não aplicável");
}

void BluetoothWarmupService::dispose() {
  if (_logInfo) _logInfo("BT_WARMUP", "Service disposed");
}

}  // namespace corvane
