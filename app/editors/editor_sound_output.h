#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/devices/api/sound_mirror_host.h"
#include "app/models/simple_cue.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

enum class SoundMirrorStatus { disconnected, pending, ready };

// What the audio cue editor reads of, and asks from, the process-wide sound-output host.
// The editor never owns it. Loop thread only.
class EditorSoundOutput {
 public:
  virtual ~EditorSoundOutput() = default;

  virtual SoundMirrorStatus statusOf(const SimpleCue& cue, double volume) const = 0;
  // The name the connected device reported; empty when unknown.
  virtual std::string deviceName() const = 0;
  // 0..1 while a push runs, none otherwise.
  virtual std::optional<double> transferProgress() const = 0;
  // Called whenever anything above changes.
  virtual Subscription listen(std::function<void()> fn) = 0;

  // True when the device holds the cue and the play order went out (the caller then plays
  // nothing locally).
  virtual Task<bool> playCue(SimpleCue cue, double volume, bool preview) = 0;
  // "togglePause", "seek" (value in milliseconds).
  virtual void sendControl(const std::string& action, const std::string& cueId, std::optional<double> value) = 0;
  virtual void stop(const std::string& cueId) = 0;
  virtual bool isCuePlaying(const std::string& cueId) const = 0;
  virtual std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string& cueId) const = 0;
  // Pushes the cue and its file; the revision text, or none when the push failed.
  virtual Task<std::optional<std::string>> syncCue(SimpleCue cue, double volume) = 0;
  // The revision under which the cue at that volume is known to the device.
  virtual std::string revisionOf(const SimpleCue& cue, double volume) const = 0;
};

// Over the cue handlers' sound-mirror host, which can play, control and stop but keeps no
// revisions and cannot push files: a connected device reads as "pending", and a push fails.
class SoundMirrorHostOutput final : public EditorSoundOutput {
 public:
  explicit SoundMirrorHostOutput(ISoundMirrorHost& host) : _host(host) {}

  SoundMirrorStatus statusOf(const SimpleCue& cue, double volume) const override;
  std::string deviceName() const override { return _host.companionName(); }
  std::optional<double> transferProgress() const override { return std::nullopt; }
  Subscription listen(std::function<void()>) override { return {}; }
  Task<bool> playCue(SimpleCue cue, double volume, bool preview) override;
  void sendControl(const std::string& action, const std::string& cueId, std::optional<double> value) override;
  void stop(const std::string& cueId) override { _host.stop(cueId); }
  bool isCuePlaying(const std::string& cueId) const override { return _host.isCuePlaying(cueId); }
  std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string& cueId) const override {
    return _host.lastPlaybackReport(cueId);
  }
  Task<std::optional<std::string>> syncCue(SimpleCue cue, double volume) override;
  std::string revisionOf(const SimpleCue& cue, double volume) const override;

 private:
  ISoundMirrorHost& _host;
};

// A revision text of a cue's stored form and the volume it plays at: equal for equal
// content, different when anything the device plays changes.
std::string contentRevision(const SimpleCue& cue, double volume);

}  // namespace corvane
