#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/api/lamp_service.h"
#include "app/devices/device_async.h"
#include "app/devices/lamp_record.h"
#include "app/devices/tuya_local_client.h"
#include "base/json.h"
#include "base/loop.h"
#include "platform/api/secret_store.h"

namespace corvane {

// Ends a scene that a newer scene or a stop replaced.
class LightSceneCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "light scene cancelled"; }
};

// Light cues on the one Tuya lamp registered on this computer: the record from the secret
// store, the cue's configuration as data points, and one scene at a time (delay, fade-in,
// hold, fade-out, switch-off). Every lamp operation is a network step on the loop, limited
// to 4 s by the client: GO and STOP never wait behind a lamp. Loop thread only.
class TuyaLampService final : public ILampService {
 public:
  using ClientFactory =
      std::function<std::shared_ptr<TuyaLocalClient>(const std::string& host, const std::string& localKey)>;
  using Log = std::function<void(const std::string&)>;

  static constexpr Millis kFadeStepMs = 100;
  static constexpr Millis kHoldStepMs = 60'000;
  static constexpr Millis kIdleDropMs = 1000;

  TuyaLampService(Loop& loop, std::shared_ptr<SecretStore> secretStore, ClientFactory clientFactory, Log log = {});
  ~TuyaLampService() override;

  // ILampService: the scene's end as a value.
  Task<LightSceneOutcome> runLightCue(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted) override;
  Task<bool> stopLightCue(std::optional<std::string> cueId, double fadeSeconds) override;

  // The same, with the failures as exceptions (LightSceneCancelled, DeviceError).
  Task<void> runScene(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted);
  Task<void> stopScene(std::optional<std::string> cueId, double fadeSeconds);
  // One write, queued behind the other single writes.
  Task<void> applyLightState(std::string lampId, Json config);
  void cancelActiveScene() override;

  int generation() const { return _generation; }
  std::int64_t sceneGeneration() const override { return _generation; }
  int lastBrightness() const { return _lastBrightness; }
  const std::optional<std::string>& activeLampId() const { return _activeLampId; }
  const std::optional<std::string>& activeCueId() const { return _activeCueId; }

 private:
  // What one running scene holds of its own.
  struct Scene {
    int generation = 0;
    std::shared_ptr<bool> alive;  // the service's: false once it is gone
    std::shared_ptr<std::vector<std::function<void()>>> cancelSignal;
    std::shared_ptr<TuyaLocalClient> client;
    LampRecord lamp;
    Json config;
    std::string lastSent;
  };

  Task<void> pause(std::shared_ptr<Scene> scene, Millis ms);
  Task<void> send(std::shared_ptr<Scene> scene, int level, bool suppressStrobe);
  Task<void> write(std::shared_ptr<Scene> scene, Json dps);
  Task<void> fadeDownFromCurrent(std::shared_ptr<Scene> scene, double fadeOut);
  std::shared_ptr<TuyaLocalClient> sceneClient(Scene& scene);
  void closeSceneClient(Scene& scene);
  // Throws LightSceneCancelled once the scene is no longer current (or the service gone).
  static void check(const TuyaLampService* self, const Scene& scene);
  void log(const std::string& line) const;

  Loop& _loop;
  std::shared_ptr<SecretStore> _secretStore;
  ClientFactory _clientFactory;
  Log _log;
  TurnQueue _writeChain;
  std::shared_ptr<TuyaLocalClient> _activeClient;
  int _generation = 0;
  // Reactions of the waits of the current scene; fired and replaced by every cancellation.
  std::shared_ptr<std::vector<std::function<void()>>> _cancelSignal;
  std::optional<std::string> _activeLampId;
  std::optional<std::string> _activeCueId;
  std::optional<Json> _activeConfig;
  int _lastBrightness = 100;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
