#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/devices/api/lamp_service.h"
#include "app/devices/api/ostrand_client.h"
#include "app/devices/api/sound_mirror_host.h"

namespace corvane {

// The outside devices as they stand while none is connected: a controller that reports no
// control, a sound mirror without a companion, and no lamp. The home screen runs over these
// until the device services are in place, and the benchmarks and end-to-end tests use them.

class IdleOstrandClient final : public IOstrandClient {
 public:
  const std::vector<OstrandControlRecord>& controls() const override { return _none; }
  bool isHubConnected() const override { return false; }
  int defaultRangeMin() const override { return 0; }
  int defaultRangeMax() const override { return 1000; }
  std::int64_t lastQueueMs() const override { return 0; }
  std::int64_t lastWriteMs() const override { return 0; }
  // Nothing is connected, so nothing is delivered.
  Task<CorvaneModuleCommandResult> sendModuleCommand(CorvaneModuleCommand command, OstrandControlRecord control,
                                                     ModuleCommandArgs args) override;

 private:
  std::vector<OstrandControlRecord> _none;
};

class IdleSoundMirror final : public ISoundMirrorHost {
 public:
  Task<bool> playCue(SimpleCue cue, double volume, bool preview) override;
  bool sendControl(const std::string&, const std::optional<std::string>&, std::optional<double>, double) override {
    return false;
  }
  void stop(const std::optional<std::string>&, double) override {}
  bool isCuePlaying(const std::string&) const override { return false; }
  bool hasCompanion() const override { return false; }
  std::string companionName() const override { return {}; }
  bool isCompanionAlive() const override { return false; }
  std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string&) const override {
    return std::nullopt;
  }
};

class IdleLampService final : public ILampService {
 public:
  Task<LightSceneOutcome> runLightCue(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted) override;
  // No lamp is registered: there is nothing to switch off, which counts as done.
  Task<bool> stopLightCue(std::optional<std::string> cueId, double fadeSeconds) override;
};

}  // namespace corvane
