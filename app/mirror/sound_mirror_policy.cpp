/*
 * Connects the mirror host to a show through two hooks and one listener, which share one heap copy
 * of the show's callbacks. A failed remote play marks the cue for local playing and dispatches its
 * cell again. Syncs start one detached task for each cue the host reports as out of date, so no
 * caller waits for them.
 */
#include "app/mirror/sound_mirror_policy.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/mirror/sound_mirror_host.h"
#include "base/async.h"

namespace corvane {

namespace {

// A sync's answer only matters to the host itself, which records it.
Task<void> syncing(SoundMirrorHost& mirror, SimpleCue cue) {
  Task<std::optional<std::string>> sync = mirror.syncCue(cue, cue.volume());
  co_await std::move(sync);
}

}  // namespace

void syncMirroredSounds(SoundMirrorHost& mirror, const std::vector<SimpleCue>& cues) {
  const auto volumeOf = [](const SimpleCue& cue) { return cue.volume(); };
  for (const SimpleCue& cue : mirror.cuesNeedingSync(cues, volumeOf)) {
    spawn(syncing(mirror, cue));
  }
}

Subscription attachSoundMirrorPolicy(SoundMirrorHost& mirror, SoundMirrorShow show) {
  auto s = std::make_shared<SoundMirrorShow>(std::move(show));
  SoundMirrorHost* host = &mirror;
  mirror.onPlayFailed = [host, s](const std::string& cueId) {
    if (!s->alive()) return;
    host->forceLocalOnce(cueId);
    // The first cell with this id is dispatched and the loop ends there, so the list is not read
    // again after the dispatch. An id no longer in the show dispatches nothing.
    const auto& cues = s->cues();
    for (std::size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].id() != cueId) continue;
      s->dispatchCue(static_cast<int>(i));
      return;
    }
  };
  mirror.onResyncNeeded = [host, s] {
    if (s->alive()) syncMirroredSounds(*host, s->cues());
  };
  struct Seen {
    bool alive = false;
    std::int64_t version = 0;
    bool pending = false;
  };
  auto seen = std::make_shared<Seen>();
  return mirror.listen([host, s, seen] {
    if (!s->alive() || !s->mounted()) return;
    const bool companionAlive = host->isCompanionAlive();
    // Coming alive only arms the sync; a changed state version fires it. With version 4 seen, a
    // companion coming alive at 4 sets pending, and the notification that brings 5 syncs once and
    // clears it. Both changes in one notification sync at once.
    if (companionAlive && !seen->alive) seen->pending = true;
    seen->alive = companionAlive;
    const std::int64_t version = host->stateVersion();
    if (version != seen->version && seen->pending) {
      seen->pending = false;
      syncMirroredSounds(*host, s->cues());
    }
    seen->version = version;
    s->refresh();
  });
}

}  // namespace corvane
