#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/loop.h"
#include "app/home/home_types.h"
#include "app/models/simple_cue.h"
#include "app/storage/home_settings.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// One delayed start's countdown: the cue it starts and the whole seconds it has left.
struct DelayCountdown {
  std::string cueId;
  int remaining = 0;
};

// One running progress bar: the cue as it was started and how its bar is computed.
struct CueProgressRun {
  explicit CueProgressRun(SimpleCue c) : cue(std::move(c)) {}
  SimpleCue cue;
  std::shared_ptr<ProgressNotifier> value;
  Millis expectedMs = 0;
  bool fallback = false;  // the duration is not known yet; expectedMs is a stand-in
  double baseOffsetSeconds = 0;
  Millis stopwatchStartedAt = 0;  // monotonic
  Timer ticker;
};

// Every field of the home screen's state object, with its value at construction. The views
// render from these; only CorvaneHomePageState writes them. Loop thread only.
struct HomePageFields {
  // --- timers of delayed starts, countdowns, flashes and auto-next ---
  std::map<std::string, Timer> keyedTimers;
  std::map<std::string, std::int64_t> timerTokens;
  std::map<std::string, std::shared_ptr<CountdownNotifier>> countdownNotifiers;
  // Group key -> countdown of that delayed start; a cue's countdown is the smallest of its.
  std::map<std::string, DelayCountdown> delayCountdowns;
  std::int64_t delaySequence = 0;

  // --- settings and volume ---
  // The stored home settings as they apply now (the three volumes held within 0..1). Before
  // the stored ones are read, GO keeps the wider guard of 0.4 s.
  HomeSettings settings{.minGoInterval = 0.4};
  bool ostrandPanelEnabled = false;
  bool isMuted = false;

  // --- presentation ---
  bool gridMode = false;
  bool presentationMode = false;

  // --- show data ---
  std::map<std::string, std::string> pendingLoopExits;  // looping cue id -> cell to start after it
  std::map<std::string, std::shared_ptr<CueProgressRun>> progressRuns;
  std::map<std::string, std::shared_ptr<ProgressNotifier>> progressNotifiers;
  std::optional<std::int64_t> legacyGoKeyCode;
  std::optional<std::int64_t> legacyStopKeyCode;

  // --- start-up and loading ---
  bool playlistLoaded = false;
  bool dataLoaded = false;
  bool isInitializing = false;
  std::optional<std::string> startupError;
  std::string startupStep;
  bool isLoading = true;
  bool coachMarksActive = false;
  bool showOnboarding = false;

  // --- needle ---
  std::int64_t prepareSequence = 0;
  std::optional<double> pendingScrollOffset;
  std::optional<int> pendingScrollNeedle;

  // --- engine events ---
  bool engineEventsDirty = false;
  Timer engineEventRebuildTimer;

  // --- GO chain ---
  std::string lastBatteryWarning;
};

}  // namespace corvane
