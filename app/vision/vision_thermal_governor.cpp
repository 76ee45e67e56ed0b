/*
 * Maps the time counted since start() to a heat level, and the level to a performance setting and
 * a pause or resume of the live control. Ticks go through applyLevel(), which tells listeners of
 * the new level before it changes the setting. The performance found at start() is kept as the
 * baseline that stop() puts back.
 */
#include "app/vision/vision_thermal_governor.h"

#include <algorithm>

#include "app/foundation/debug_print.h"
#include "app/vision/vision_display_settings.h"
#include "base/async.h"

namespace corvane {

std::string toString(ThermalLevel level) {
  switch (level) {
    case ThermalLevel::nominal: return "ThermalLevel.nominal";
    case ThermalLevel::fair: return "ThermalLevel.fair";
    case ThermalLevel::serious: return "ThermalLevel.serious";
    case ThermalLevel::critical: return "ThermalLevel.critical";
  }
  return "ThermalLevel.nominal";
}

VisionThermalGovernor::VisionThermalGovernor(Loop& loop, HeatPausable& live, VisionDisplaySettings& settings)
    : _loop(loop), _live(live), _settings(settings) {}

VisionThermalGovernor::~VisionThermalGovernor() { _timer.cancel(); }

void VisionThermalGovernor::start(bool active) {
  // A second start while running changes nothing, not even audioActive, so the baseline is never
  // taken from an already lowered setting.
  if (_timer) return;
  audioActive = active;
  _baseline = _settings.devicePerformance();
  _elapsed = 0;
  setLevel(ThermalLevel::nominal);
  _timer = _loop.every(kTickMs, [this] { tick(); });
  debugPrint("[ThermalGov] iniciado (baseline perf=" + std::to_string(*_baseline) + ")");
}

void VisionThermalGovernor::stop() {
  _timer.cancel();
  _timer = {};
  // Without a baseline the setting is left alone, so repeated stops cannot overwrite a later
  // choice.
  if (_baseline) {
    _settings.setDevicePerformance(*_baseline);
    _baseline.reset();
  }
  audioActive = false;
  setLevel(ThermalLevel::nominal);
}

void VisionThermalGovernor::dispose() {
  // Stopping first lets listeners hear the return to nominal before they are dropped.
  stop();
  _levelListeners.clear();
}

void VisionThermalGovernor::tick() {
  _elapsed += kTickMs;
  // The limits are 4, 8 and 14 minutes of counted ticks; the twelfth tick reaches 240,000 and
  // already gives fair.
  const ThermalLevel next = _elapsed < 240'000   ? ThermalLevel::nominal
                            : _elapsed < 480'000 ? ThermalLevel::fair
                            : _elapsed < 840'000 ? ThermalLevel::serious
                                                 : ThermalLevel::critical;
  applyLevel(next);
}

void VisionThermalGovernor::setLevel(ThermalLevel level) {
  if (level == _level) return;
  _level = level;
  _levelListeners.notify(_level);
}

void VisionThermalGovernor::applyLevel(ThermalLevel next) {
  if (next == _level) return;
  // The level stays as it was, so a later tick that still finds a lower one asks again.
  if (audioActive && next < _level) {
    debugPrint("[ThermalGov] recuperação adiada: áudio ativo");
    return;
  }
  setLevel(next);
  debugPrint("[ThermalGov] nível → " + toString(next));
  switch (next) {
    case ThermalLevel::critical:
      spawn(_live.pauseForHeat());
      // Returning here skips the resume at the end.
      return;
    case ThermalLevel::serious:
      _settings.setDevicePerformance(0);
      break;
    case ThermalLevel::fair:
      // One step below the baseline, not the current setting: 2 gives 1, and 0 stays 0.
      _settings.setDevicePerformance(std::clamp<std::int64_t>(_baseline.value_or(_settings.devicePerformance()) - 1, 0, 2));
      break;
    case ThermalLevel::nominal:
      if (_baseline) _settings.setDevicePerformance(*_baseline);
      break;
  }
  // Also runs while heat rises, as from nominal to fair, so resumeAfterHeat() must accept a call
  // with no pause before it.
  spawn(_live.resumeAfterHeat());
}

}  // namespace corvane
