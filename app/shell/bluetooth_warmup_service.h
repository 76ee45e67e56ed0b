#pragma once

#include <functional>
#include <string>

namespace corvane {

// The home screen's Bluetooth audio keep-alive. On the desktop no Bluetooth audio route
// applies: it only records that and says so in the log. Loop thread only.
class BluetoothWarmupService {
 public:
  using Log = std::function<void(const std::string& tag, const std::string& message)>;
  BluetoothWarmupService(Log logInfo, Log logError);

  // Every lifecycle change of the application; only "resumed" does anything.
  void onAppResumed(const std::string& state);
  void dispose();
  bool bluetoothRouteActive() const { return _bluetoothRouteActive; }

 private:
  Log _logInfo;
  Log _logError;
  bool _bluetoothRouteActive = false;
};

}  // namespace corvane
