#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/audio/i_audio_engine.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/storage/corvane_storage_service.h"
#include "base/state_holder.h"

namespace corvane {

// Plays what the show computer sends on this device's audio engine: installs the client's
// play, stop and control hooks over the engine and the playlist "sound_mirror". Its reports go
// back through SoundMirrorReporting (reportingHooks()). For a device whose home screen installs
// hooks of its own, the home screen's take the place of these. Loop thread only.
class SoundOutputEngine {
 public:
  SoundOutputEngine(SoundMirrorClient& client, IAudioEngine& engine, ICorvaneStorageService& storage);
  ~SoundOutputEngine();
  SoundOutputEngine(const SoundOutputEngine&) = delete;
  SoundOutputEngine& operator=(const SoundOutputEngine&) = delete;

  // Applies one control of the show computer; fails with the engine's reason.
  Task<void> applyControl(Json payload);
  // Sends the cue's current playback to the show computer.
  void report(const std::string& cueId, std::optional<EngineEventType> event = std::nullopt,
              std::optional<std::int64_t> playbackId = std::nullopt);
  // The periodic work's hooks over this engine and its client; the sounding cells are left to
  // whoever knows them (the audio-player state holder).
  SoundMirrorReportingHooks reportingHooks();

  // Whether the audio-player state holder counts the cue as sounding, for a report without an
  // event; without it, whether the engine plays the cue.
  std::function<bool(const std::string& cueId)> countsAsActive;

 private:
  Task<bool> play(std::string cueId);
  // Loads the cue ahead of its play, so a GO only has to start it.
  Task<void> preload(SimpleCue cue);
  static PlayOptions playOptionsOf(const SimpleCue& cue);

  SoundMirrorClient& _client;
  IAudioEngine& _engine;
  ICorvaneStorageService& _storage;
  Subscription _events;
  // The stored mirror playlist as last loaded, by cue id.
  std::map<std::string, SimpleCue> _cues;
  std::function<Task<bool>(SimpleCue)> _nextPlaylistChanged;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
