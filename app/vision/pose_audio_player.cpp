/*
 * Starts and stops pose sounds on an engine shared with other cues, and keeps track of which poses
 * are sounding. play prepares on first use, then books a pose in both containers once the engine
 * reports success. The engine's completed and stopped events take the booking out again, and
 * stopAll clears what is left.
 */
#include "app/vision/pose_audio_player.h"

#include <vector>

#include "app/audio/i_audio_engine.h"
#include "app/foundation/debug_print.h"
#include "base/service_locator.h"

namespace corvane {

PoseAudioPlayer& PoseAudioPlayer::instance() {
  static PoseAudioPlayer player;
  return player;
}

PoseAudioPlayer::PoseAudioPlayer(EngineProvider engine) : _provider(std::move(engine)) {
  // The locator is asked when prepare runs, not here, so the engine may be registered after the
  // player is built.
  if (!_provider) _provider = [] { return sl().get<IAudioEngine>(); };
}

void PoseAudioPlayer::prepare() {
  if (_prepared) return;
  _engine = _provider();
  if (_engine) _events = _engine->events().listen([this](const EngineEvent& event) { onEngineEvent(event); });
  _prepared = true;
  debugPrint("🎵 [PoseAudio] Compartilhando IAudioEngine principal (M6)");
}

void PoseAudioPlayer::onEngineEvent(const EngineEvent& event) {
  if (event.type != EngineEventType::completed && event.type != EngineEventType::stopped) return;
  // The engine reports other cues too. The prefix test also guards poseIdFromCueId, which cuts
  // five characters without looking: "pose_wave" gives "wave".
  if (event.cueId.rfind("pose_", 0) != 0) return;
  const auto poseId = poseIdFromCueId(event.cueId);
  _playingPoseIds.erase(poseId);
  _cueIdByPoseId.erase(poseId);
  debugPrint("🎵 [PoseAudio] Audio finalizado: " + event.cueId + " (pose: " + poseId + ")");
}

Task<void> PoseAudioPlayer::stopAll() {
  if (!_prepared || !_engine) co_return;
  // The ids are copied first because a stopped event arriving during an await erases from
  // _cueIdByPoseId, which would break a loop running over the map itself.
  std::vector<std::string> cueIds;
  for (const auto& [poseId, cueId] : _cueIdByPoseId) cueIds.push_back(cueId);
  for (const auto& cueId : cueIds) {
    Task<void> stopping = _engine->stop(cueId, 0);
    co_await std::move(stopping);
  }
  _playingPoseIds.clear();
  _cueIdByPoseId.clear();
  debugPrint("🛑 [PoseAudio] " + std::to_string(cueIds.size()) + " audios de poses parados");
}

// The pose is taken by value so that the coroutine owns it across the await, when the caller's own
// may be gone.
Task<bool> PoseAudioPlayer::play(PoseGesture pose) {
  if (!_prepared) prepare();
  if (!_engine || !pose.action.audioPath || pose.action.audioPath->empty()) co_return false;
  const auto cueId = cueIdFor(pose.id);
  PlayOptions options;
  options.path = *pose.action.audioPath;
  options.volume = pose.action.audioVolume;
  options.loop = pose.action.audioLoop;
  options.fadeIn = pose.action.audioFadeIn;
  options.fadeOut = pose.action.audioFadeOut;
  options.startAt = pose.action.audioStartAt;
  options.endAt = pose.action.audioEndAt;
  Task<EngineStatus> playing = _engine->play(cueId, options);
  const EngineStatus status = co_await std::move(playing);
  if (!status.ok) {
    debugPrint("🎵 [PoseAudio] Falha ao tocar " + cueId + ": " + status.error);
    co_return false;
  }
  _playingPoseIds.insert(pose.id);
  _cueIdByPoseId[pose.id] = cueId;
  co_return true;
}

}  // namespace corvane
