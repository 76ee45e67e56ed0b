#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/loop.h"
#include "app/devices/api/lamp_service.h"
#include "app/devices/api/ostrand_client.h"
#include "app/devices/api/sound_mirror_host.h"
#include "base/one_shot.h"

namespace corvane {

// A controller client that reports the controls a test gives it. Commands are confirmed at
// once unless the test scripts another state, or holds replies to answer them later.
class FakeOstrandClient final : public IOstrandClient {
 public:
  struct Sent {
    CorvaneModuleCommand command;
    int controlId;
    ModuleCommandArgs args;
    Millis at;
  };

  explicit FakeOstrandClient(Loop& loop) : _loop(loop) {}
  ~FakeOstrandClient() override;

  std::vector<OstrandControlRecord> controlList;
  bool hubConnected = false;
  int rangeMin = 0;
  int rangeMax = 1000;
  // Replies by command; unlisted commands are confirmed.
  std::map<CorvaneModuleCommand, CorvaneModuleCommandState> replies;
  // Replies of the n-th command sent (0-based), winning over `replies`.
  std::map<std::size_t, CorvaneModuleCommandState> repliesByOrder;
  // While set, non-priority commands wait for answerHeld.
  bool holdReplies = false;

  std::vector<Sent> sent;
  std::vector<Sent> sentOf(CorvaneModuleCommand command) const;
  std::size_t heldCount() const { return _held.size(); }
  // Answers the oldest held command.
  void answerHeld(CorvaneModuleCommandState state = CorvaneModuleCommandState::confirmedByModule);
  void answerAllHeld(CorvaneModuleCommandState state = CorvaneModuleCommandState::confirmedByModule);

  const std::vector<OstrandControlRecord>& controls() const override { return controlList; }
  bool isHubConnected() const override { return hubConnected; }
  int defaultRangeMin() const override { return rangeMin; }
  int defaultRangeMax() const override { return rangeMax; }
  std::int64_t lastQueueMs() const override { return 3; }
  std::int64_t lastWriteMs() const override { return 7; }
  Task<CorvaneModuleCommandResult> sendModuleCommand(CorvaneModuleCommand command, OstrandControlRecord control,
                                                     ModuleCommandArgs args) override;

 private:
  Loop& _loop;
  std::deque<OneShot<CorvaneModuleCommandState>> _held;
};

// A sound mirror whose companion and answers the test sets.
class FakeSoundMirror final : public ISoundMirrorHost {
 public:
  bool companion = false;
  std::string name;
  bool acceptPlay = false;
  std::set<std::string> companionPlaying;  // sendControl with a cue id succeeds for these
  std::map<std::string, SoundMirrorPlaybackReport> reports;

  std::vector<std::string> calls;  // "play:<id>:<volume>", "control:<action>:<id>", "stop:<id|*>:<fade>"

  Task<bool> playCue(SimpleCue cue, double volume, bool preview) override;
  bool sendControl(const std::string& action, const std::optional<std::string>& cueId, std::optional<double> value,
                   double durationSeconds) override;
  void stop(const std::optional<std::string>& cueId, double fadeSeconds) override;
  bool isCuePlaying(const std::string& cueId) const override { return companionPlaying.contains(cueId); }
  bool hasCompanion() const override { return companion; }
  std::string companionName() const override { return name; }
  std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string& cueId) const override;
};

// A lamp whose scenes end as the test says; a held scene waits for finishScene.
class FakeLampService final : public ILampService {
 public:
  explicit FakeLampService(Loop& loop) : _loop(loop) {}
  ~FakeLampService() override;

  LightSceneOutcome outcome = LightSceneOutcome::completed();
  bool startScene = true;  // calls onStarted before ending
  bool holdScenes = false;
  bool stopReaches = true;

  std::vector<std::string> calls;  // "run:<id>:<delay>", "stop:<id|*>:<fade>"
  void finishScene(LightSceneOutcome end);

  Task<LightSceneOutcome> runLightCue(SimpleCue cue, std::int64_t delayMs, std::function<void()> onStarted) override;
  Task<bool> stopLightCue(std::optional<std::string> cueId, double fadeSeconds) override;

 private:
  Loop& _loop;
  std::deque<OneShot<LightSceneOutcome>> _held;
};

}  // namespace corvane
