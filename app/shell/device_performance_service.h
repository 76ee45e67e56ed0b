#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

enum class PerformanceTier { low, high, ultra };

// "PerformanceTier." followed by the member name, as the home screen logs it.
std::string toString(PerformanceTier tier);

struct DeviceInfo {
  std::int64_t totalRamMb = 0;
  std::int64_t availableRamMb = 0;
  int cpuCores = 0;
  bool is64Bit = false;

  // "DeviceInfo(RAM: 16384MB, available: 8192MB, cores: 8, 64bit: true)".
  std::string toString() const;
  bool operator==(const DeviceInfo&) const = default;
};

// The limits that size the audio engine, the show guardian's preloading and the camera.
struct AdaptiveConfig {
  int maxPlayers = 12;
  int preloadTimeoutMs = 8000;
  bool parallelPreload = true;
  int lookAhead = 3;
  bool visionEnabled = true;
  bool aggressiveCleanup = false;
  bool operator==(const AdaptiveConfig&) const = default;
};

// What the machine's tier sets in the audio engine and the show guardian, with the line the
// home screen logs of it.
struct MachineTuning {
  AdaptiveConfig config;
  // The show guardian's play time-out, the same on every machine.
  int playTimeoutMs = 5000;
  // "Tier: PerformanceTier.ultra, MaxPlayers: 12, Vision: true".
  std::string summary;
};

// Classifies the machine. In this build every machine is "ultra" with one constant
// configuration; when detection fails the tier is "high" with the same configuration.
// Loop thread only.
class DevicePerformanceService {
 public:
  static DevicePerformanceService& instance();

  // Test seam: replaces detectDevice.
  using Detector = std::function<DeviceInfo()>;
  explicit DevicePerformanceService(Detector detector = {});

  // Only the first call does work; it never fails.
  void initialize();
  AdaptiveConfig adaptiveConfig() const { return _config.value_or(AdaptiveConfig{}); }
  // Initializes, then says how the engine and the guardian are sized on this machine.
  MachineTuning tuneToMachine();
  static DeviceInfo detectDevice();

  const std::optional<DeviceInfo>& deviceInfo() const { return _deviceInfo; }
  const std::optional<PerformanceTier>& tier() const { return _tier; }
  const std::optional<AdaptiveConfig>& config() const { return _config; }
  bool initialized() const { return _initialized; }

 private:
  Detector _detector;
  std::optional<DeviceInfo> _deviceInfo;
  std::optional<PerformanceTier> _tier;
  std::optional<AdaptiveConfig> _config;
  bool _initialized = false;
};

}  // namespace corvane
