#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/task.h"
#include "app/models/simple_cue.h"

namespace corvane {

// The companion's last playback report for one cue.
struct SoundMirrorPlaybackReport {
  bool playing = false;
  bool active = false;
  bool clipped = false;
  std::int64_t positionMs = 0;
  std::int64_t durationMs = 0;
  bool operator==(const SoundMirrorPlaybackReport&) const = default;
};

// The show computer's side of the sound mirror: audio cues marked for it are played by a
// paired sound-output device (the companion) instead of the local engine. Loop thread only.
class ISoundMirrorHost {
 public:
  virtual ~ISoundMirrorHost() = default;

  // False when the cue was marked to play locally once (the mark is consumed), when no
  // companion is announced or alive, or when the cue is not ready there at this volume;
  // otherwise sends the play and answers whether the send succeeded.
  virtual Task<bool> playCue(SimpleCue cue, double volume, bool preview = false) = 0;

  // Actions: "pause", "gain", "master", "finishLoop". False when nothing was sent: no
  // companion, not alive, or (with a cue id) the companion does not play that cue.
  virtual bool sendControl(const std::string& action, const std::optional<std::string>& cueId = std::nullopt,
                           std::optional<double> value = std::nullopt, double durationSeconds = 0) = 0;

  // Forgets the cue (every cue without an id) as playing and tells a connected companion.
  virtual void stop(const std::optional<std::string>& cueId = std::nullopt, double fadeSeconds = 0) = 0;

  // The companion is alive and has the cue in its playing set.
  virtual bool isCuePlaying(const std::string& cueId) const = 0;

  // Whether a companion has announced itself, and the name it announced (may be empty).
  virtual bool hasCompanion() const = 0;
  virtual std::string companionName() const = 0;
  // A companion is known and its last message is recent; until a host can tell, announcing
  // itself counts.
  virtual bool isCompanionAlive() const { return hasCompanion(); }
  virtual std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string& cueId) const = 0;
};

}  // namespace corvane
