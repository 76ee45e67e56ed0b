#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/audio/engine_event.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/mirror/audio_sync.h"
#include "app/models/simple_cue.h"
#include "app/remote/remote_host_controller.h"
#include "base/completer.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

enum class SoundMirrorStatus { disconnected, pending, ready };

// The cue as the sound-output device receives it: the cue's stored form at the given volume
// with everything that only matters on the show computer reset, and "path" emptied.
Json mirrorCueJson(const SimpleCue& cue, double volume);
// 24 lowercase hexadecimal characters that change with the mirrored form, the audio file's
// name, its size and its modification time.
std::string soundMirrorRevision(const SimpleCue& cue, double volume);
// SHA-256 of the mirrored form at the cue's own volume: what a stored cue is checked against.
std::string mirrorConfigHash(const SimpleCue& cue);

// How long a sync waits for the companion to confirm a cue, and how long a companion counts
// as alive after its last message.
inline constexpr Millis kSoundSyncWaitMs = 300'000;
inline constexpr Millis kCompanionAliveMs = 2'500;

// The show computer's end of the sound mirror: pushes mirror-enabled audio cues and their
// files to the companion, starts, controls and stops their plays there, and takes the
// companion's reports back into the show. Made once by the composition root, which keeps the
// controller alive longer than this host. Loop thread only.
class SoundMirrorHost final : public ISoundMirrorHost {
 public:
  SoundMirrorHost(Loop& loop, RemoteHostController& controller);
  ~SoundMirrorHost() override;
  SoundMirrorHost(const SoundMirrorHost&) = delete;
  SoundMirrorHost& operator=(const SoundMirrorHost&) = delete;

  // Makes this host the receiver of companion messages; safe to call more than once.
  void attach();

  // The device the operator chose as sound output. While one is designated, no other paired
  // device becomes the companion; none: the device that reports its state first.
  void designateCompanion(std::optional<std::string> deviceId);
  const std::optional<std::string>& designatedCompanion() const { return _designated; }

  // The revision the companion holds once it confirmed the cue, or none.
  Task<std::optional<std::string>> syncCue(SimpleCue cue, double volume);

  Task<bool> playCue(SimpleCue cue, double volume, bool preview = false) override;
  bool sendControl(const std::string& action, const std::optional<std::string>& cueId = std::nullopt,
                   std::optional<double> value = std::nullopt, double durationSeconds = 0) override;
  void stop(const std::optional<std::string>& cueId = std::nullopt, double fadeSeconds = 0) override;
  bool isCuePlaying(const std::string& cueId) const override;
  bool hasCompanion() const override { return _companionDeviceId.has_value(); }
  std::string companionName() const override { return _companionName; }
  bool isCompanionAlive() const override;
  std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string& cueId) const override;

  SoundMirrorStatus statusOf(const SimpleCue& cue, double volume) const;
  void requestState();
  void forceLocalOnce(const std::string& cueId) { _localOnce.insert(cueId); }
  std::vector<SimpleCue> cuesNeedingSync(const std::vector<SimpleCue>& cues,
                                         const std::function<double(const SimpleCue&)>& volumeOf) const;

  const std::optional<std::string>& companionDeviceId() const { return _companionDeviceId; }
  std::int64_t stateVersion() const { return _stateVersion; }
  const std::optional<double>& progress() const { return _progress; }
  const std::map<std::string, SoundMirrorPlaybackReport>& playback() const { return _playback; }
  const std::map<std::string, std::string>& syncedRevs() const { return _syncedRevs; }
  AudioSyncHost* audioSync() { return _audioSync.get(); }

  // Hooks of the home screen; each may be empty.
  std::function<void()> onResyncNeeded;
  std::function<void(const EngineEvent&)> onRemoteEvent;
  std::function<double()> masterVolume;
  std::function<void(const std::string&)> onNotice;
  std::function<void(const std::string&)> onPlayFailed;

  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

  static constexpr const char* kPreviewFailedNotice = "Não foi possível testar o áudio na saída de som.";

 private:
  struct PendingSync {
    Completer done;
    bool confirmed = false;
    std::string rev;
  };

  Task<std::optional<std::string>> runSync(SimpleCue cue, double volume);
  void route(const std::string& deviceId, const RemoteMessage& message);
  void handleState(const std::string& deviceId, const Json& payload);
  void handlePlayFailed(const std::string& deviceId, const Json& payload);
  void handlePlayback(const std::string& deviceId, const Json& payload);
  void onControllerChange();
  void onTransferProgress(const std::string& transferId, std::int64_t acked, std::int64_t size);
  void endPendingSyncs(bool confirmed);
  bool companionConnected() const;
  bool send(const std::string& type, Json payload);
  void notify() { _listeners.notify(); }

  Loop& _loop;
  RemoteHostController& _controller;
  std::unique_ptr<AudioSyncHost> _audioSync;
  RemoteHostController::CompanionHandler _nextHandler;
  Subscription _controllerSubscription;
  Completer _syncTail;
  std::optional<std::string> _designated;
  std::optional<std::string> _companionDeviceId;
  std::string _companionName;
  std::map<std::string, std::string> _syncedRevs;
  std::map<std::string, std::shared_ptr<PendingSync>> _pendingSyncs;
  std::set<std::string> _localOnce;
  std::map<std::string, SoundMirrorPlaybackReport> _playback;
  std::set<std::string> _playingCues;
  std::set<std::string> _previewCues;
  std::map<std::string, std::int64_t> _runs;
  std::int64_t _runCounter = 0;
  std::int64_t _stateVersion = 0;
  std::optional<std::string> _currentTransferId;
  std::optional<double> _progress;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Listeners<> _listeners;
};

}  // namespace corvane
