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

// The fields of the home screen's state object that belong to none of its parts (transport,
// notices, document, timers, editing), with their values at construction. Only
// CorvaneHomePageState writes them. Loop thread only.
struct HomePageFields {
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

  // --- GO chain ---
  std::string lastBatteryWarning;
};

}  // namespace corvane
