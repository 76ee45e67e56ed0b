#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/home/home_appearance.h"
#include "app/home/home_types.h"
#include "app/models/simple_cue.h"
#include "app/shell/app_theme.h"

namespace corvane {

class AppLocalizations;

// One snapshot of what a cue view shows, taken from the home controller at a rebuild. The
// views copy what they keep (the cue handles) and read the maps only during render().
struct CueViewInput {
  // The cues the view shows, in playlist order (hidden cells already left out), and each
  // one's index in the controller's list.
  std::vector<SimpleCue> cues;
  std::vector<int> cueIndexes;
  // 1-based among `cues`; a value outside 1..size marks no row.
  int needle = 0;
  bool screenLocked = false;
  bool isLandscape = true;
  // Colour, icon and label of a cue; evaluated lazily for the rows that are drawn.
  std::function<CueAppearance(const SimpleCue&)> appearanceOf;
  // Raised whenever something besides the cue changes appearances (titles of targets, the
  // next playlist, the language): every row is redrawn then.
  std::uint64_t appearanceEpoch = 0;
  // Running cues' progress and delayed cues' countdowns, by cue id; read during render().
  const std::map<std::string, std::shared_ptr<ProgressNotifier>>* progressById = nullptr;
  const std::map<std::string, std::shared_ptr<CountdownNotifier>>* countdownById = nullptr;
  // Grid only: audio cues now playing or paused, and whether one is sounding.
  std::set<std::string> activeAudioIds;
  std::function<bool(const std::string&)> isCuePlaying;
  // The stage only: per card, whether it opens an act.
  std::vector<bool> startsAct;
  std::shared_ptr<const AppLocalizations> texts;
  ThemeColors colors;
};

}  // namespace corvane
