// Progress of running cells: one observable value from 0 to 1 per cue, fed every 250 ms from
// the time the cue has run against its expected length, corrected by the player's position.
#include <algorithm>
#include <cmath>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/models/module_params.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"

namespace corvane {

namespace {

// Together with kDurationPollMs this limits the sleeping to 30 × 100 ms = 3 s; time spent waiting
// for getDuration comes on top.
constexpr int kDurationPolls = 30;
constexpr Millis kDurationPollMs = 100;

Millis roundMs(double seconds) {
  return static_cast<Millis>(std::llround(seconds * 1000.0));
}

double secondsOf(Micros us) {
  return static_cast<double>(us) / 1'000'000.0;
}

}  // namespace

std::shared_ptr<ProgressNotifier> CorvaneHomePageState::progressOf(const std::string& cueId) const {
  return _timers.progressOf(cueId);
}

// The notifier has to be open before the coroutine starts: runCueProgress gives up once progressOf
// no longer returns this same pointer.
void CorvaneHomePageState::startCueProgress(const SimpleCue& cue) {
  clearCueProgress(cue.id());
  if (!_mounted) return;
  std::shared_ptr<ProgressNotifier> value = _timers.openProgress(cue.id());
  Task<void> running = runCueProgress(cue, value);
  spawn(std::move(running));
}

// The span the bar covers: from the start point to the end point (the clip's end when it has
// none, never past it).
Millis CorvaneHomePageState::audioSpanMs(const SimpleCue& cue, double clipSeconds) const {
  // An end of 0 or less counts as not set. With a 10 s clip, start 2 and end 15, the end is cut to
  // 10 and the span is 8000 ms.
  double end = cue.endAt() > 0 ? cue.endAt() : clipSeconds;
  end = std::min(end, clipSeconds);
  // A start at or past the end is ignored, so start 12 with end 10 gives 10000 ms and not a
  // negative span.
  const double start = cue.startAt() < end ? cue.startAt() : 0.0;
  return roundMs(end - start);
}

// Answers 0 both for an unknown length and for a bar that was replaced, so the caller has to check
// the notifier again before using a fallback.
Task<Millis> CorvaneHomePageState::expectedAudioMs(SimpleCue cue, std::shared_ptr<ProgressNotifier> value) {
  const AliveToken alive = _alive.token();
  std::optional<Micros> known = _audio.cachedDuration(cue.id());
  for (int poll = 0; poll < kDurationPolls && (!known || *known < 1000); ++poll) {
    SleepAwaiter waiting = sleepFor(_loop, kDurationPollMs);
    co_await waiting;
    // A bar that was cleared or replaced meanwhile needs no length any more.
    if (!alive || !_mounted || progressOf(cue.id()) != value) co_return 0;
    // The cache is read again after each sleep, and the engine is asked only when the cache holds
    // nothing; a cached 0 waits for the next poll.
    known = _audio.cachedDuration(cue.id());
    if (!known) {
      Task<std::optional<Micros>> asking = _audio.getDuration(cue.id());
      known = co_await std::move(asking);
      if (!alive) co_return 0;
    }
    if (known && *known > 0) break;
  }
  const double clip = known && *known > 0 ? secondsOf(*known) : 0.0;
  co_return audioSpanMs(cue, clip);
}

Task<void> CorvaneHomePageState::runCueProgress(SimpleCue cue, std::shared_ptr<ProgressNotifier> value) {
  const AliveToken alive = _alive.token();
  Millis expected = 0;
  switch (cue.type()) {
    case CueType::audio: {
      Task<Millis> measuring = expectedAudioMs(cue, value);
      expected = co_await std::move(measuring);
      // The alive test comes first because the other two read through this, which may be gone
      // after the wait.
      if (!alive || !_mounted || progressOf(cue.id()) != value) co_return;
      break;
    }
    case CueType::wait:
      expected = cue.delayMs();
      break;
    case CueType::pluma: {
      const auto ms = module_params::number(module_params::of(cue), "durationMs", "duration_ms");
      expected = ms ? static_cast<Millis>(*ms) : 0;
      break;
    }
    case CueType::servo:
      expected = roundMs(cue.endAt());
      break;
    default:
      break;
  }
  bool fallback = false;
  // Past this block the expected length is at least 1 ms, which keeps the divisions in
  // tickProgress off zero.
  if (expected < 1) {
    // A cell of unknown length keeps its bar at the start until its handler or a STOP clears it.
    if (cue.type() != CueType::audio) co_return;
    expected = kFallbackProgressMs;
    fallback = true;
  }
  auto run = std::make_shared<CueProgressRun>(cue);
  run->value = value;
  run->expectedMs = expected;
  run->fallback = fallback;
  // Unclipped positions count from the start of the file, so the start point is subtracted later;
  // clipped ones already begin there.
  run->baseOffsetSeconds = cue.type() == CueType::audio && !_audio.isPositionClipped(cue.id()) ? cue.startAt() : 0.0;
  run->stopwatchStartedAt = _loop.now();
  if (!_mounted || progressOf(cue.id()) != value) co_return;
  _timers.startTicking(std::move(run), [this](CueProgressRun& r) { return tickProgress(r); });
}

bool CorvaneHomePageState::tickProgress(CueProgressRun& run) {
  if (!_mounted) return false;
  const SimpleCue& cue = run.cue;
  const std::string& id = cue.id();

  // While the mirror plays the cue, its report alone sets the bar and the tick ends here, before
  // looping and auto-next. With start 2 s, end 10 s and an unclipped position of 4000 ms the bar
  // shows 2000 / 8000 = 0.25.
  if (_mirror.isCuePlaying(id)) {
    if (const auto report = _mirror.lastPlaybackReport(id)) {
      const Millis base = report->clipped ? 0 : roundMs(cue.startAt());
      const Millis end = !report->clipped && cue.endAt() > 0 ? roundMs(cue.endAt()) : report->durationMs;
      if (end - base <= 0) return true;
      const double f = static_cast<double>(report->positionMs - base) / static_cast<double>(end - base);
      run.value->set(std::clamp(f, 0.0, 1.0));
      return true;
    }
  }

  double f = static_cast<double>(_loop.now() - run.stopwatchStartedAt) / static_cast<double>(run.expectedMs);
  if (cue.type() == CueType::audio) {
    try {
      // A run that began on the fallback length takes the real one once it is cached, keeping the
      // elapsed time: 3000 ms into a 12000 ms span gives 0.25.
      if (run.fallback) {
        const auto known = _audio.cachedDuration(id);
        if (known && *known > 0) {
          const Millis span = audioSpanMs(cue, secondsOf(*known));
          if (span > 0) {
            run.expectedMs = span;
            run.fallback = false;
            f = static_cast<double>(_loop.now() - run.stopwatchStartedAt) / static_cast<double>(span);
          }
        }
      }
      if (const auto position = _audio.knownPosition(id); position && run.expectedMs > 0) {
        const double positionMs = static_cast<double>(*position) / 1000.0;
        const double p =
            (positionMs - static_cast<double>(roundMs(run.baseOffsetSeconds))) / static_cast<double>(run.expectedMs);
        // A position before the start point is ignored. Without a loop the position can only push
        // the bar ahead of the clock (clock 0.30, position 0.25 stays 0.30); a looping cue follows
        // it back to the start.
        if (p >= 0) f = cue.loop() ? p : std::max(f, p);
      }
    } catch (...) {
      // A failing read leaves the bar where the clock puts it.
    }
  }

  if (f < 1) {
    // A step back of up to 0.01 is held, so 0.500 to 0.495 changes nothing while 0.5 to 0.2 is
    // shown.
    const double v = run.value->value();
    if (f <= v && v - f <= 0.01) return true;  // never jitters backwards; a loop restart does move back
    run.value->set(std::clamp(f, 0.0, 1.0));
    return true;
  }
  if (cue.loop()) {
    run.stopwatchStartedAt = _loop.now();
    run.value->set(HomeTimers::kProgressStartValue);
    return true;
  }
  run.value->set(1.0);
  // For timed cells such as a wait, the full bar is what starts the next one. A full audio bar
  // advances nothing here, as it may rest on the fallback length.
  if (home_rules::triggersNext(cue) && cue.type() != CueType::audio) {
    logI("AUTO_NEXT", "Timer concluído. Avançando (cascata)...");
    scheduleAutoNext(id);
  }
  _timers.clearWhenFull(id, run.value);
  return false;
}

void CorvaneHomePageState::clearCueProgress(const std::string& cueId) {
  _timers.clearProgress(cueId);
}

void CorvaneHomePageState::clearAllCueProgress() {
  _timers.clearAllProgress();
}

}  // namespace corvane
