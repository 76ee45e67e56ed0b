#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "app/models/simple_cue.h"
#include "app/storage/playlist_index.h"

namespace corvane {

class AppLocalizations;

// How one cue looks wherever the home screen shows it (a list row, a grid tile, a stage card):
// its colour, the Material icon of its kind and a one-line label of what it will do.
struct CueAppearance {
  std::uint32_t color = 0;  // ARGB
  std::string icon;         // Material Icons ligature name
  std::string text;         // already localised
  bool operator==(const CueAppearance&) const = default;
};

// What the appearance reads besides the cue itself. The pointers must outlive the call; a
// null title map counts as empty, an empty nextPlaylistName as "no next playlist".
struct CueAppearanceContext {
  const AppLocalizations* texts = nullptr;
  const std::unordered_map<std::string, std::string>* titlesById = nullptr;
  // The name of the playlist after the current one in the active show; none when the current
  // playlist is the show's last (or there is no show).
  std::function<std::optional<std::string>()> nextPlaylistName;
};

CueAppearance computeCueAppearance(const SimpleCue& cue, const CueAppearanceContext& context);

// The accent of a cue: red for an error, an audio cue's chosen colour unless it is a saturated
// red (which would read as an error), else its automatic colour, else the colour of its kind.
std::uint32_t cueAccentColor(const SimpleCue& cue);

// "0s", "2.50s", "2s", "1m", "2m 5s", "1h", "1h 5m".
std::string formatMillisecondsForDisplay(std::int64_t milliseconds);

// The name a turn-page cue shows for the next playlist: its entry in `names`, `fallback`
// when it has none, none when there is no next playlist.
std::optional<std::string> nextPlaylistNameOf(const std::optional<std::string>& nextPlaylistId,
                                              const PlaylistNames& names, const std::string& fallback);

// An audio path's file name without a leading "<digits>_" ("012_Intro.mp3" -> "Intro.mp3").
std::string cleanFileName(std::string_view path);

// The keys a key-command cue can send, by stored name: the symbol and label they show.
struct CorvaneKeyInfo {
  std::string_view name;
  std::string_view label;
  std::string_view symbol;
};
const CorvaneKeyInfo* corvaneKeyByName(std::string_view name);
// The fifteen keys a key-command cell can send, in their fixed order.
const std::vector<CorvaneKeyInfo>& corvaneKeys();

}  // namespace corvane
