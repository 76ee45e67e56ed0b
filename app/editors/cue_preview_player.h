#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async_mutex.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/audio_player.h"

namespace corvane {

// The audio cue editor's own player: one voice of the mixer the show plays through, kept
// apart from the show's engine so that a preview never evicts, stops or re-routes a show
// cue. It plays the whole file; the editor applies the trim, the fades and the loop passes
// from the positions it reports.
//
// Every operation waits its turn on one chain, in call order, so a seek, a volume change
// and a start issued back to back reach the voice in that order; a failed operation fails
// only its own caller. Operations throw std::runtime_error with the platform's text.
// Loop thread only. The chain and the voice live in a shared core, so an operation still
// queued when the owner goes finishes safely; after dispose() every operation fails.
class CuePreviewPlayer {
 public:
  CuePreviewPlayer(Loop& loop, std::unique_ptr<PlatformAudioPlayer> player);
  ~CuePreviewPlayer();
  CuePreviewPlayer(const CuePreviewPlayer&) = delete;
  CuePreviewPlayer& operator=(const CuePreviewPlayer&) = delete;

  // Pauses, keeps the voice at the end of the sound, sets the source and answers the
  // duration (none when the player does not know it).
  Task<std::optional<Micros>> loadFile(std::string path);
  // A sound packaged with the application ("assets/...").
  Task<std::optional<Micros>> loadAsset(std::string path);
  // Asks the voice for the duration again (a stream may learn it after the load); stores a
  // known one as the loaded duration.
  Task<std::optional<Micros>> askDuration();
  Task<void> resume();
  Task<void> pause();
  Task<void> seek(Micros position);
  Task<void> setVolume(double volume);
  Task<void> setBalance(double balance);
  // A voice that cuts regions itself (our mixer) ends each pass on the trim end to the
  // sample; any other voice ignores this and the editor ends the pass from the positions.
  Task<void> setClip(double startSeconds, double endSeconds);
  // Waits for the chain, then releases the voice for good.
  Task<void> dispose();

  // Every reported position, and the stored duration at each completion, so a listener
  // sees the end of the file.
  Subscription onPosition(std::function<void(Micros)> fn);
  bool isPlaying() const;
  std::optional<Micros> loadedDuration() const;

 private:
  struct Core;
  static Task<void> disposeCore(std::shared_ptr<Core> core);
  static Task<std::optional<Micros>> askCore(std::shared_ptr<Core> core);
  static Task<std::optional<Micros>> load(std::shared_ptr<Core> core, AudioSource source);
  template <typename Op>
  static Task<void> run(std::shared_ptr<Core> core, Op op);

  std::shared_ptr<Core> _core;
};

}  // namespace corvane
