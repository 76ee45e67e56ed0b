#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class VisionDisplaySettings;

enum class ThermalLevel { nominal, fair, serious, critical };
std::string toString(ThermalLevel level);

// What the governor pauses under heat: live gesture control.
class HeatPausable {
 public:
  virtual ~HeatPausable() = default;
  virtual Task<void> pauseForHeat() = 0;
  virtual Task<void> resumeAfterHeat() = 0;
};

// Limits the load of live gesture control by elapsed time: every 20 s it recomputes a heat
// level, lowers the vision performance level as it rises and, at the top, pauses the
// engines. Loop thread only.
class VisionThermalGovernor {
 public:
  static constexpr Millis kTickMs = 20'000;

  VisionThermalGovernor(Loop& loop, HeatPausable& live, VisionDisplaySettings& settings);
  ~VisionThermalGovernor();
  VisionThermalGovernor(const VisionThermalGovernor&) = delete;
  VisionThermalGovernor& operator=(const VisionThermalGovernor&) = delete;

  void start(bool audioActive);
  void stop();
  void dispose();
  void applyLevel(ThermalLevel next);

  ThermalLevel level() const { return _level; }
  Subscription listenLevel(std::function<void(const ThermalLevel&)> fn) { return _levelListeners.add(std::move(fn)); }
  bool audioActive = false;
  bool isRunning() const { return static_cast<bool>(_timer); }
  Millis elapsed() const { return _elapsed; }
  std::optional<std::int64_t> baseline() const { return _baseline; }

 private:
  void tick();
  void setLevel(ThermalLevel level);

  Loop& _loop;
  HeatPausable& _live;
  VisionDisplaySettings& _settings;
  ThermalLevel _level = ThermalLevel::nominal;
  Timer _timer;
  Millis _elapsed = 0;
  std::optional<std::int64_t> _baseline;
  Listeners<ThermalLevel> _levelListeners;
};

}  // namespace corvane
