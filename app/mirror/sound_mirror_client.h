#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/engine_event.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/mirror/audio_sync.h"
#include "app/models/simple_cue.h"
#include "app/remote/remote_client.h"
#include "app/remote/remote_identity_store.h"
#include "app/storage/corvane_storage_service.h"
#include "base/completer.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/preference_store.h"

namespace corvane {

inline constexpr const char* kSoundOutputActiveKey = "corvane_sound_output_active";
inline constexpr const char* kSoundOutputReceiptsKey = "corvane_sound_output_receipts";
inline constexpr const char* kSoundMirrorPlaylistId = "sound_mirror";
inline constexpr const char* kSoundMirrorPlaylistName = "Espelhamento de som";
// Receipts a device keeps; the preference text stays small however long the device serves.
inline constexpr std::size_t kMaxSoundReceipts = 2'000;
// Received cues that wait for their file at once; a cue beyond them is named back as refused.
inline constexpr std::size_t kMaxPendingSoundCues = 256;

struct SoundMirrorReceipt {
  std::string rev;
  std::string hash;
  std::string config;
  bool operator==(const SoundMirrorReceipt&) const = default;
};

// Entries whose value is an object with text "rev", "hash" and "config"; anything else is
// dropped, and at most kMaxSoundReceipts entries are kept.
std::map<std::string, SoundMirrorReceipt> parseReceipts(const std::optional<std::string>& text);

// The sound-output device's end of the sound mirror: receives mirrored cues and their files,
// keeps them in the playlist "sound_mirror", tells the show computer which revisions it holds
// ready and plays, controls and stops them through its hooks. Loop thread only.
class SoundMirrorClient {
 public:
  // `folder`: where received files live (the documents folder's "sound_mirror").
  SoundMirrorClient(Loop& loop, ICorvaneStorageService& storage, std::shared_ptr<PreferenceStore> preferences,
                    std::filesystem::path folder);
  ~SoundMirrorClient();
  SoundMirrorClient(const SoundMirrorClient&) = delete;
  SoundMirrorClient& operator=(const SoundMirrorClient&) = delete;

  // Where restore() finds the stored pairing and makes its sockets; set by the composition root.
  void setRestoreSources(std::shared_ptr<RemoteIdentityStore> identity, std::shared_ptr<WebSocketFactory> sockets) {
    _identity = std::move(identity);
    _sockets = std::move(sockets);
  }

  Task<void> activate(std::shared_ptr<RemoteClient> client, std::string deviceName);
  // True when the role is on after the call: an attached client is told the application
  // resumed, else one is rebuilt from the stored pairing. Calls during a run share its result.
  Task<bool> restore();
  Task<void> deactivate();
  Task<void> stopMirroring();
  bool isConnected() const;
  bool isActive() const { return _client != nullptr; }

  void reportPlayback(const std::string& cueId, const SoundMirrorPlaybackReport& record,
                      std::optional<EngineEventType> event = std::nullopt,
                      std::optional<std::int64_t> playbackId = std::nullopt);

  Task<void> reconcileReceipts(std::optional<std::string> onlyCueId = std::nullopt);
  void sendState();
  Task<void> ensureMirrorPlaylist();
  // Whether the file holds the hash: hashed on a worker, and only when its size or time differ
  // from the last check that passed.
  Task<bool> verifyFile(std::filesystem::path path, std::string hash);
  // Completes once every step queued so far has run.
  Task<void> idle();

  const std::map<std::string, std::string>& validatedRevs() const { return _validatedRevs; }
  const std::map<std::string, SoundMirrorReceipt>& receipts() const { return _receipts; }
  const std::filesystem::path& folder() const { return _folder; }
  const std::string& deviceName() const { return _deviceName; }
  RemoteClient* remoteClient() const { return _client.get(); }
  AudioSyncClient* audioSync() const { return _audioSync.get(); }

  // Hooks of the device's home screen (or of SoundOutputEngine); each may be empty.
  std::function<Task<bool>(SimpleCue cue)> onPlaylistChanged;
  std::function<Task<bool>(std::string cueId)> onPlay;
  std::function<Task<void>(std::optional<std::string> cueId, double fadeSeconds)> onStop;
  std::function<Task<void>(Json payload)> onControl;
  std::function<void(const std::string& text, bool isError)> onStatus;

  Subscription listen(std::function<void()> fn) { return _listeners.add(std::move(fn)); }

 private:
  struct PendingCue {
    SimpleCue cue;
    std::string rev;
  };
  struct Stamp {
    std::shared_ptr<RemoteClient> client;
    std::int64_t generation = 0;
    std::int64_t cueGeneration = 0;
    std::string cueId;
  };

  Task<bool> runRestore();
  void onHostMessage(const RemoteMessage& message);
  void onClientChange();
  bool isCurrent(const Stamp& stamp) const;
  void enqueue(std::function<Task<void>()> step);
  Task<void> runStep(Completer before, Completer mine, std::function<Task<void>()> step);
  Task<void> runCueStep(Completer global, Completer before, Completer mine, std::string cueId,
                        std::function<Task<void>()> step);
  Task<void> handleMessage(RemoteMessage message, Stamp stamp);
  Task<void> handlePlay(Json payload, Stamp stamp);
  Task<void> receiveCue(Json payload);
  Task<void> storeReceivedCue(PendingCue pending, std::string path, std::string hash);
  void onFileReady(const std::string& hash, const std::string& path);
  void sendToHost(const std::string& type, Json payload);
  void status(const std::string& text, bool isError);
  void notify() { _listeners.notify(); }

  Loop& _loop;
  ICorvaneStorageService& _storage;
  std::shared_ptr<PreferenceStore> _preferences;
  std::filesystem::path _folder;
  std::shared_ptr<RemoteIdentityStore> _identity;
  std::shared_ptr<WebSocketFactory> _sockets;
  std::optional<Completer> _restoring;
  bool _restoreResult = false;
  std::shared_ptr<RemoteClient> _client;
  std::unique_ptr<AudioSyncClient> _audioSync;
  Subscription _messageSub;
  Subscription _stateSub;
  std::string _deviceName;
  bool _connected = false;
  std::map<std::string, std::string> _validatedRevs;
  std::map<std::string, SoundMirrorReceipt> _receipts;
  std::map<std::string, std::string> _fileChecks;
  std::map<std::string, std::vector<PendingCue>> _pendingCues;
  std::map<std::string, std::int64_t> _runs;
  std::map<std::string, std::int64_t> _playbackIds;
  Completer _queueTail;
  std::map<std::string, Completer> _cueTails;
  std::map<std::string, std::int64_t> _cueGenerations;
  std::int64_t _generation = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Listeners<> _listeners;
};

}  // namespace corvane
