#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/plugin_registry.h"

namespace corvane {

// Positions and durations of sounds, in microseconds.
using Micros = std::int64_t;

struct AudioSource {
  enum class Kind { Asset, File };
  Kind kind = Kind::File;
  // An asset key ("assets/demo/x.wav", resolved in the data folder's assets) or a file path.
  std::string path;
  bool operator==(const AudioSource&) const = default;
};

enum class PlayerState { playing, paused, stopped, completed, disposed };

enum class ReleaseMode {
  release,  // play once; resources are freed at the end
  stop,     // play once and stay at the end
  loop,     // repeat the whole sound (or the region) endlessly
};

// The outcome of one player operation. Operations complete later and may fail; a failure
// carries the platform's text.
struct PlayerStatus {
  bool ok = true;
  std::string error;
  static PlayerStatus success() { return {}; }
  static PlayerStatus failure(std::string text) { return {false, std::move(text)}; }
};

// Where a voice plays, set by the engine when it loads a cue (so the head of the sound is
// decoded from where the cue will start) and when it starts one. A voice whose
// endsRegions() holds enforces it to the sample; for any other the engine ends the cue
// from the positions it reports.
struct PlaybackRegion {
  double startSeconds = 0;
  double endSeconds = 0;  // 0: to the end of the sound
  // Passes to play, the current one included: 1 plays once, 0 repeats until told otherwise.
  int passes = 1;
  bool operator==(const PlaybackRegion&) const = default;
};

// One step of a fade handed to the voice whole: `at` after the hand-over, the voice moves to
// `volume` (0..1) over the few milliseconds that smooth every volume change.
struct VolumeStep {
  Micros at = 0;
  double volume = 0;
  bool operator==(const VolumeStep&) const = default;
};

// The most steps one program may hold: two fades of the engine's 200 steps at once, and a
// level to start from.
inline constexpr std::size_t kMaxVolumeSteps = 512;

// One platform player: one sound, one voice in the mixer. Loop thread only; every
// operation returns at once and completes on the loop.
class PlatformAudioPlayer {
 public:
  virtual ~PlatformAudioPlayer() = default;

  virtual Task<PlayerStatus> setSource(AudioSource source) = 0;
  virtual Task<PlayerStatus> setVolume(double volume) = 0;    // 0..1, ramped in the voice
  // Hands the voice a whole fade, so that every step lands on its time in the audio thread
  // however busy the loop is. Steps in order of `at`, at least one; a step at 0 lands at
  // once. Replaces a program still running; setVolume ends it. A player that cannot run
  // programs fails, and the caller steps the volume itself.
  virtual Task<PlayerStatus> setVolumeProgram(std::vector<VolumeStep> steps) = 0;
  virtual Task<PlayerStatus> setBalance(double balance) = 0;  // -1..1
  virtual Task<PlayerStatus> setReleaseMode(ReleaseMode mode) = 0;
  virtual Task<PlayerStatus> setRegion(PlaybackRegion region) = 0;
  virtual Task<PlayerStatus> resume() = 0;
  virtual Task<PlayerStatus> pause() = 0;  // ends on a short declick
  virtual Task<PlayerStatus> stop() = 0;   // ends on a short declick, back to the start
  virtual Task<PlayerStatus> release() = 0;
  virtual Task<PlayerStatus> dispose() = 0;  // unusable afterwards
  virtual Task<PlayerStatus> seek(Micros position) = 0;
  virtual Task<std::optional<Micros>> getDuration() = 0;
  virtual Task<std::optional<Micros>> getCurrentPosition() = 0;

  virtual PlayerState state() const = 0;
  virtual std::optional<AudioSource> source() const = 0;

  // Each time the sound reaches its end (never on a wrap of an endless loop).
  virtual Subscription onComplete(std::function<void()> fn) = 0;
  // The playing position, about every 20 ms while the player plays.
  virtual Subscription onPosition(std::function<void(Micros)> fn) = 0;

  // True when the voice itself ends a playback at its region's end point and plays the
  // region's passes, to the sample. Its completion is then the end of the cue, and its
  // pass reports are the pass count.
  virtual bool endsRegions() const { return false; }
  // After each wrap of the region back to its start: the passes left, the one just begun
  // included (0 while the region repeats endlessly). Only a voice that ends regions reports.
  virtual Subscription onPass(std::function<void(int)>) { return {}; }
  // When the player stopped because its sound could no longer be heard (the output it
  // played through went away), with the reason. The player is stopped by then; a player
  // that cannot tell never reports.
  virtual Subscription onError(std::function<void(const std::string&)>) { return {}; }
};

struct AudioDeviceSettings {
  std::string deviceName;  // empty: the system's default output
  int sampleRate = 48000;
  int framesPerBuffer = 256;
};

// A change of the output that every player plays through.
struct AudioOutputEvent {
  enum class Kind {
    missing,  // no output could be opened: players play into silence
    lost,     // the open output stopped: the players that sounded stopped with an error
    back,     // an output opened again after one of the above
  };
  Kind kind = Kind::back;
  std::string output;  // the output concerned: the one asked for, the one gone, the one back
  std::string reason;  // missing, lost: why, in the platform's words
  bool operator==(const AudioOutputEvent&) const = default;
};

// The audio playback role: makes players over one shared output.
class AudioPlaybackPlugin : public Plugin {
 public:
  PluginRole role() const override { return PluginRole::AudioPlayback; }

  // Starts opening (or re-opening) the output and returns at once: a device or a sound
  // server that does not answer never holds up the caller. Until the output plays, players
  // play into silence and keep their timing. The answer comes as output events: `missing`
  // when no output opened or it did not answer within the plug-in's bound (it keeps trying),
  // `back` when one opens after that. False, with the reason, only when the request is
  // refused at once; nothing changed then.
  virtual bool openOutput(const AudioDeviceSettings& settings, std::string* error) = 0;
  virtual std::unique_ptr<PlatformAudioPlayer> createPlayer() = 0;
  // Buffers the output could not fill in time since it was opened.
  virtual std::uint64_t underrunCount() const = 0;
  // Changes of the output as they happen; the plug-in keeps trying to get an output back
  // by itself. Loop thread.
  virtual Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)>) { return {}; }
  // The output's trouble now (missing or lost), for a listener that comes late; none while
  // an output plays or none was asked for.
  virtual std::optional<AudioOutputEvent> outputProblem() const { return std::nullopt; }
};

}  // namespace corvane
