#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/vision/pose_gesture.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

class IAudioEngine;
struct EngineEvent;

// Plays pose sounds on the system's one audio engine, under the cue id "pose_" and the pose
// id, and stops them all on demand. Process-wide; loop thread only.
class PoseAudioPlayer {
 public:
  using EngineProvider = std::function<std::shared_ptr<IAudioEngine>()>;

  static PoseAudioPlayer& instance();
  // Without a provider, the engine of the service locator.
  explicit PoseAudioPlayer(EngineProvider engine = {});

  static std::string cueIdFor(const std::string& poseId) { return "pose_" + poseId; }
  static std::string poseIdFromCueId(const std::string& cueId) { return cueId.substr(5); }

  void prepare();
  Task<void> stopAll();
  // Starts the pose's sound with its action's volume, loop, fades and trim.
  Task<bool> play(PoseGesture pose);
  void onEngineEvent(const EngineEvent& event);

  bool isPrepared() const { return _prepared; }
  const std::set<std::string>& playingPoseIds() const { return _playingPoseIds; }
  const std::map<std::string, std::string>& cueIdByPoseId() const { return _cueIdByPoseId; }

 private:
  EngineProvider _provider;
  std::shared_ptr<IAudioEngine> _engine;
  bool _prepared = false;
  std::set<std::string> _playingPoseIds;
  std::map<std::string, std::string> _cueIdByPoseId;
  Subscription _events;
};

}  // namespace corvane
