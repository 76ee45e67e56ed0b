#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/home/home_types.h"
#include "app/models/simple_cue.h"

namespace corvane {

// One delayed start's countdown: the cue it starts and the whole seconds it has left.
struct DelayCountdown {
  std::string cueId;
  int remaining = 0;
};

// One running progress bar: the cue as it was started and how its bar is computed. Its
// ticker belongs to HomeTimers, which arms it once and cancels it when the run ends or is
// replaced.
class CueProgressRun {
 public:
  explicit CueProgressRun(SimpleCue c) : cue(std::move(c)) {}
  SimpleCue cue;
  std::shared_ptr<ProgressNotifier> value;
  Millis expectedMs = 0;
  bool fallback = false;  // the duration is not known yet; expectedMs is a stand-in
  double baseOffsetSeconds = 0;
  Millis stopwatchStartedAt = 0;  // monotonic
  bool ticking() const { return _ticker.isActive(); }

 private:
  friend class HomeTimers;
  Timer _ticker;
};

// A keyed timer's key and the token it was armed under: when it fires it counts only while
// its key still holds that token.
struct TimerToken {
  std::string key;
  std::int64_t value = 0;
};

// The home screen's timers and progress: the keyed timers of delayed starts (start, countdown
// ticks, warning flashes) and of auto-next with a token per key, the countdowns the cells show,
// the progress bars with their tickers, and the coalescing of engine events into one rebuild.
// Invariants: a token moves on whenever its timers stop counting, so a late callback can tell;
// a cue's countdown is the smallest of its pending delayed starts, none when it has none; a
// cue has at most one progress value and one ticking run. The controller decides what a timer
// does when it fires; this part only keeps the timers and values. Loop thread only.
class HomeTimers {
 public:
  static constexpr Millis kAutoNextMs = 100;
  static constexpr Millis kProgressTickMs = 250;
  static constexpr Millis kProgressClearMs = 200;
  static constexpr Millis kEngineRebuildMs = 50;
  static constexpr double kProgressStartValue = 0.05;

  // `rebuild` asks the views to redraw; `mounted` tells whether the screen is still shown
  // (progress is not cleared and engine events rebuild nothing once it is not).
  HomeTimers(Loop& loop, std::function<void()> rebuild, std::function<bool()> mounted);
  ~HomeTimers();
  HomeTimers(const HomeTimers&) = delete;
  HomeTimers& operator=(const HomeTimers&) = delete;

  // --- what the views read ---
  const std::map<std::string, std::shared_ptr<ProgressNotifier>>& progressNotifiers() const { return _progress; }
  const std::map<std::string, std::shared_ptr<CountdownNotifier>>& countdownNotifiers() const { return _countdowns; }
  const std::map<std::string, std::shared_ptr<CueProgressRun>>& progressRuns() const { return _runs; }
  const std::map<std::string, Timer>& keyedTimers() const { return _keyed; }
  std::shared_ptr<ProgressNotifier> progressOf(const std::string& cueId) const;

  // --- keyed timers and their tokens ---
  // A new group for a delayed start of the cue, with its token; its timers are keyed
  // group key + ":" + a name.
  TimerToken openDelayGroup(const std::string& cueId);
  // The auto-next key of the cue with a new token: an auto-next armed before no longer counts.
  TimerToken renewAutoNext(const std::string& cueId);
  bool tokenHolds(const std::string& key, std::int64_t token) const;
  // The one timer under `key`, replacing one armed there; the key is gone before `fn` runs.
  void arm(const std::string& key, Millis delay, std::function<void()> fn);
  bool hasPendingDelayTimers(const std::string& cueId) const;
  // The group's timers that have not fired are cancelled, its token and countdown go.
  void closeDelayGroup(const std::string& groupKey, const std::string& cueId);
  // Every keyed timer is cancelled, every token moves on and every countdown shows none (the
  // notifiers stay).
  void cancelAll();

  // --- countdowns: the whole seconds before a cue's delayed start ---
  void startCountdown(const std::string& groupKey, const std::string& cueId, int seconds);
  void tickCountdown(const std::string& groupKey, const std::string& cueId, int remaining);
  // Created with no value on first use; it lives as long as the screen.
  std::shared_ptr<CountdownNotifier> countdownNotifierFor(const std::string& cueId);
  void clearCountdown(const std::string& cueId);

  // --- progress ---
  // A new value at kProgressStartValue for the cue, replacing (and ending) what it had.
  std::shared_ptr<ProgressNotifier> openProgress(const std::string& cueId);
  // Ticks the run every kProgressTickMs until `tick` answers false; it replaces a run of the
  // same cue, whose ticker stops.
  void startTicking(std::shared_ptr<CueProgressRun> run, std::function<bool(CueProgressRun&)> tick);
  // kProgressClearMs from now the cue's bar goes, if it is still `value` and full.
  void clearWhenFull(const std::string& cueId, std::shared_ptr<ProgressNotifier> value);
  // Only while the screen is shown: the run stops and the value is disposed.
  void clearProgress(const std::string& cueId);
  void clearAllProgress();

  // --- engine events ---
  // Bursts of engine events make one rebuild per kEngineRebuildMs.
  void noteEngineEvent();
  bool engineEventsDirty() const { return _engineEventsDirty; }

  // The screen is going away: no timer of these fires any more and every value is disposed.
  void close();

 private:
  Timer afterAlive(Millis delay, std::function<void()> fn);
  // The cue's countdown from its pending groups: the sooner one while two are pending.
  void refreshCountdown(const std::string& cueId);
  void endProgress(const std::string& cueId);

  Loop& _loop;
  std::function<void()> _rebuild;
  std::function<bool()> _mounted;

  std::map<std::string, Timer> _keyed;
  std::map<std::string, std::int64_t> _tokens;
  std::map<std::string, std::shared_ptr<CountdownNotifier>> _countdowns;
  // Group key -> countdown of that delayed start.
  std::map<std::string, DelayCountdown> _delayCountdowns;
  std::int64_t _delaySequence = 0;

  std::map<std::string, std::shared_ptr<CueProgressRun>> _runs;
  std::map<std::string, std::shared_ptr<ProgressNotifier>> _progress;

  bool _engineEventsDirty = false;
  Timer _engineEventRebuildTimer;
  AliveFlag _alive;
};

}  // namespace corvane
