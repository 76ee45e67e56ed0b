// The audio engine's events as the home screen reacts to them, and auto-next.
#include <any>

#include "app/audio/audio_foreground_service.h"
#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// The injected service wins, with the shared instance as the fallback, so both callers below reach
// the same service whichever one was given.
AudioForegroundService& foregroundOf(AudioForegroundService* given) {
  return given ? *given : AudioForegroundService::instance();
}

}  // namespace

// The paused mark is settled before anything else reacts. A preloaded event changes nothing on the
// screen, yet it still reaches the timers' note at the end, as every type does.
void CorvaneHomePageState::onEngineEvent(const EngineEvent& event) {
  const std::string& id = event.cueId;
  switch (event.type) {
    case EngineEventType::playing: {
      _transport.noteNotPaused(id);
      // No count is needed here: the event itself proves that a sound is active. The types that
      // end a sound go through refreshActivityState instead, because other sounds may still be
      // running.
      if (_deps.setVisionAudioActive) _deps.setVisionAudioActive(true);
      Task<void> syncing = foregroundOf(_deps.foreground).sync();
      spawn(std::move(syncing));
      refreshWakelock();
      break;
    }
    case EngineEventType::paused: {
      _transport.notePaused(id);
      const auto cue = findCueById(id);
      logI("AUDIO_EVENT", "⏸️ Áudio pausado: " + id + " (\"" + (cue ? cue->title() : std::string("null")) + "\")");
      break;
    }
    case EngineEventType::stopped:
      _transport.noteNotPaused(id);
      refreshActivityState();
      clearCueProgress(id);
      break;
    case EngineEventType::error:
      _transport.noteNotPaused(id);
      refreshActivityState();
      showNotice(NoticeText::of(&AppLocalizations::error, event.message.value_or("")), {.isError = true});
      clearCueProgress(id);
      break;
    case EngineEventType::completed:
      _transport.noteNotPaused(id);
      refreshActivityState();
      clearCueProgress(id);
      onCueCompleted(id, event.extra);
      break;
    case EngineEventType::preloaded:
      break;
  }
  _timers.noteEngineEvent();
}

// After the audio-player state holder has taken the same event: it decides what is active.
void CorvaneHomePageState::refreshActivityState() {
  // The posted step can run after this state is gone, so the token is tested before the first use
  // of a member.
  _loop.post([this, alive = _alive.token()] {
    if (!alive) return;
    const std::size_t active = activeAudioCueIds().size();
    if (_deps.setVisionAudioActive) _deps.setVisionAudioActive(active > 0);
    Task<void> telling = foregroundOf(_deps.foreground).onPlaybackChanged(std::any(static_cast<int>(active)));
    spawn(std::move(telling));
    refreshWakelock();
  });
}

void CorvaneHomePageState::onCueCompleted(const std::string& cueId, std::optional<std::int64_t> /*playbackId*/) {
  try {
    if (const auto exit = _f.pendingLoopExits.find(cueId); exit != _f.pendingLoopExits.end()) {
      // The next id is copied out first, since erasing the entry destroys the string it refers to.
      const std::string next = exit->second;
      _f.pendingLoopExits.erase(exit);
      executeWithDelay(next, {.advanceNeedleAfterDispatch = true});
    }
    const auto index = indexOfCue(cueId);
    if (!index) return;
    const SimpleCue& cue = _doc.cues()[static_cast<std::size_t>(*index)];
    if (home_rules::autoNextEnabled(_f.gridMode, cue.loop(), cue.triggerNext(), cue.triggerNextInstant())) {
      scheduleAutoNext(cueId);
    }
  } catch (...) {
    // A completion must never take the event stream down.
  }
}

// The cell is remembered by id, not by index, because the list can be edited while the timer runs.
// The epoch and the token are taken now and handed to delayTargetIndex when the timer fires;
// without an index from it, nothing starts.
void CorvaneHomePageState::scheduleAutoNext(const std::string& cueId) {
  const std::int64_t epoch = delayEpoch();
  const TimerToken slot = _timers.renewAutoNext(cueId);
  const std::string key = slot.key;
  const std::int64_t token = slot.value;
  _timers.arm(key, kAutoNextMs, [this, cueId, key, epoch, token] {
    if (!_mounted) return;
    const auto index = delayTargetIndex(cueId, key, epoch, token);
    if (!index) return;
    // The last cell's auto-next wraps to the top.
    const int candidate = *index + 1 < cueCount() ? *index + 1 : 0;
    // With five cells, index 2 searches from 3 and index 4 from 0. When no visible cell is left
    // below, the second search starts again at the top.
    auto target = home_rules::nextVisibleIndexFrom(_doc.cues(), candidate);
    if (!target) target = home_rules::nextVisibleIndexFrom(_doc.cues(), 0);
    if (!target) return;
    // executeGoLogic is given no cell, so the needle must be placed first. It counts from 1:
    // target index 3 is needle 4.
    moveNeedleTo(*target + 1, true);
    Task<bool> going = executeGoLogic(false);
    spawn(discarding(std::move(going)));
  });
}

}  // namespace corvane
