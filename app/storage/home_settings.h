#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The home screen's settings. An immutable value compared field by field; each field has one
// preference key (HomePreferencesService) and the default below applies when it is absent.
struct HomeSettings {
  bool flashOnGo = false;                 // "settingFlashOnGo"
  double minGoInterval = 0.25;            // "settingMinGoInterval", seconds
  double globalStopFadeSeconds = 0.0;     // "settingGlobalStopFadeSeconds"
  bool modulesEnabled = false;            // "modulesEnabled" (older switch: read, never written)
  bool volumeButtonsEnabled = false;      // "volumeButtonsEnabled"
  std::string volumeUpAction = "go";      // "volumeUpAction"
  std::string volumeDownAction = "stop";  // "volumeDownAction"
  bool btWarmupEnabled = false;           // "btWarmupEnabled"
  bool screenLockEnabled = false;         // "screenLockEnabled"
  double volShow = 1.0;                   // "settingVolShow", 0..1
  double volSpeech = 0.3;                 // "settingVolSpeech", 0..1
  double masterVolume = 0.8;              // "masterVolume", 0..1
  bool scrollHaptic = true;               // "settingScrollHaptic"
  bool proximityEnabled = false;          // "settingProximityEnabled"
  double proximityMaxSwipeS = 0.4;        // "settingProximityMaxSwipeS"
  double proximityHoldS = 0.8;            // "settingProximityHoldS"
  double proximityNearThresholdCm = 5.0;  // "settingProximityNearThresholdCm"

  // The named, optional arguments of copyWith; a field not given keeps its value.
  struct Changes {
    std::optional<bool> flashOnGo{};
    std::optional<double> minGoInterval{};
    std::optional<double> globalStopFadeSeconds{};
    std::optional<bool> modulesEnabled{};
    std::optional<bool> volumeButtonsEnabled{};
    std::optional<std::string> volumeUpAction{};
    std::optional<std::string> volumeDownAction{};
    std::optional<bool> btWarmupEnabled{};
    std::optional<bool> screenLockEnabled{};
    std::optional<double> volShow{};
    std::optional<double> volSpeech{};
    std::optional<double> masterVolume{};
    std::optional<bool> scrollHaptic{};
    std::optional<bool> proximityEnabled{};
    std::optional<double> proximityMaxSwipeS{};
    std::optional<double> proximityHoldS{};
    std::optional<double> proximityNearThresholdCm{};
  };

  HomeSettings copyWith(const Changes& changes) const;

  friend bool operator==(const HomeSettings&, const HomeSettings&) = default;
};

// The integer codes of the keyboard keys bound to GO and STOP; none when unbound.
struct ExternalControlKeys {
  std::optional<std::int64_t> goKeyCode{};
  std::optional<std::int64_t> stopKeyCode{};

  friend bool operator==(const ExternalControlKeys&, const ExternalControlKeys&) = default;
};

}  // namespace corvane
