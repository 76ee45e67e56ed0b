/*
 * Settles once on a performance tier and a set of limits, then reports them as a summary line.
 * tuneToMachine calls initialize itself, so callers need no earlier step. The detected figures are
 * stored and logged but do not influence the tier; a detector that throws does, by leading to the
 * high tier.
 */
#include "app/shell/device_performance_service.h"

#include <thread>

#include "app/foundation/debug_print.h"

namespace corvane {

std::string toString(PerformanceTier tier) {
  switch (tier) {
    case PerformanceTier::low:
      return "PerformanceTier.low";
    case PerformanceTier::high:
      return "PerformanceTier.high";
    case PerformanceTier::ultra:
      return "PerformanceTier.ultra";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. Without a default
  // case, compilers can warn when an added tier is not handled.
  return "PerformanceTier.high";
}

std::string DeviceInfo::toString() const {
  return "DeviceInfo(RAM: " + std::to_string(totalRamMb) + "MB, available: " + std::to_string(availableRamMb) +
         "MB, cores: " + std::to_string(cpuCores) + ", 64bit: " + (is64Bit ? "true" : "false") + ")";
}

DevicePerformanceService& DevicePerformanceService::instance() {
  static DevicePerformanceService service;
  return service;
}

DevicePerformanceService::DevicePerformanceService(Detector detector) : _detector(std::move(detector)) {
  // Filling in an empty detector here lets initialize call it unchecked; calling an empty
  // std::function throws.
  if (!_detector) _detector = &DevicePerformanceService::detectDevice;
}

DeviceInfo DevicePerformanceService::detectDevice() {
  // Fixed figures: the tier does not depend on them in this build, so nothing is measured.
  DeviceInfo info;
  info.totalRamMb = 16384;
  info.availableRamMb = 8192;
  // hardware_concurrency may return 0 when the count cannot be determined, so cpuCores can be 0.
  info.cpuCores = static_cast<int>(std::thread::hardware_concurrency());
  info.is64Bit = true;
  return info;
}

void DevicePerformanceService::initialize() {
  if (_initialized) return;
  try {
    _deviceInfo = _detector();
    _tier = PerformanceTier::ultra;
    _config = AdaptiveConfig{};
    _initialized = true;
    debugPrint("[DevicePerf] " + _deviceInfo->toString() + " -> " + toString(*_tier));
  } catch (...) {
    // When the detector throws, _deviceInfo stays empty, so its readers must check it.
    // _initialized is set all the same, and detection is not tried again.
    _tier = PerformanceTier::high;
    _config = AdaptiveConfig{};
    _initialized = true;
    debugPrint("[DevicePerf] detection failed, using PerformanceTier.high");
  }
}

MachineTuning DevicePerformanceService::tuneToMachine() {
  initialize();
  MachineTuning tuning;
  tuning.config = adaptiveConfig();
  const PerformanceTier tier = _tier.value_or(PerformanceTier::high);
  tuning.summary = "Tier: " + toString(tier) + ", MaxPlayers: " + std::to_string(tuning.config.maxPlayers) +
                   ", Vision: " + (tuning.config.visionEnabled ? "true" : "false");
  return tuning;
}

}  // namespace corvane
