#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/home/home_types.h"
#include "app/library/act_block.h"
#include "app/models/simple_cue.h"
#include "app/shell/app_theme.h"
#include "app/storage/playlist_index.h"

namespace corvane {

// The rules of the home screen's frame (app bar, body, strip, transport, docked player) as
// plain functions, so the widgets only place what these decide.

// --- layout ---
enum class HomeBodyLayout { compact, wide };
// Wide when the body is at least 720 wide and wider than tall.
HomeBodyLayout chooseBodyLayout(int width, int height);
// The app bar keeps its labels on screens at least 900 wide.
bool keepsAppBarLabels(int screenWidth);
// Left and right shares of the wide layout: 5:3, or 2:1 in presentation mode.
struct PaneShares {
  int left = 5;
  int right = 3;
};
PaneShares paneShares(bool presentationMode);
// The uniform scale of the wide layout's control block: 1 while it fits in 90 % of the pane's
// height, else what makes it fit there.
double controlBlockScale(int blockHeight, int paneHeight);

// --- information strip ---
// The playlist's name, or its id when it has none (or an empty one).
std::string playlistLabel(const PlaylistNames& playlists, const std::string& playlistId);
// The act at the needle as the strip shows it: none without acts or outside every act; the
// title alone with one act divider; else "title (n/count)".
std::optional<std::string> actLabel(const std::optional<ActBlock>& act, int actCount);
// The strip's line without a notice: the playlist label, then " • 🎭 " and the act label.
std::string stripInfoText(const std::string& playlist, const std::optional<std::string>& act);
struct StripLook {
  Argb from = 0;
  Argb to = 0;
  const char* icon = "";
};
// The colours and icon of a notice of each kind.
StripLook stripLookOf(NotificationType type);
// The look without a notice.
StripLook stripIdleLook();

// --- master volume ---
// What the slider shows: 0 while muted, else the master volume.
double shownVolume(double masterVolume, bool muted);
int volumePercent(double masterVolume, bool muted);
// A move of the slider to `value` unmutes first when muted and above 0.
bool sliderChangeUnmutes(bool muted, double value);

// --- docked player ---
// "m:ss" of whole seconds (negative counts as 0).
std::string formatPlayerTime(std::int64_t ms);
// The reported duration when above 0; else the trim span (end after start) in whole ms; else 0.
std::int64_t playerDurationMs(std::optional<std::int64_t> reportedMs, double startAtSeconds, double endAtSeconds);
// The slider's range upper bound: the duration, or 1 when it is 0.
std::int64_t playerSliderMax(std::int64_t durationMs);
// The thumb: the drag value while dragging, else the position, clamped to 0..slider max.
std::int64_t playerSliderValue(std::int64_t positionMs, std::optional<std::int64_t> dragMs, std::int64_t durationMs);
// A skip of `deltaMs` from `positionMs`, clamped to 0..duration.
std::int64_t playerSkipTarget(std::int64_t positionMs, std::int64_t deltaMs, std::int64_t durationMs);
// The cell the docked player follows: none during the coach demo; the selected cell when it is
// an audio cell the list shows (not hidden); else the last audio cell (from the end) that is
// sounding; else the needle's cell when it is a shown audio cell; else none. A hidden cell is
// neither on screen nor what GO runs, so it never stands in the player for either. Answers an
// index of `cues`.
std::optional<int> dockedCueIndex(const std::vector<SimpleCue>& cues, const std::optional<std::string>& selectedId,
                                  const std::vector<std::string>& activeAudioIds, int needle, bool coachDemo);


// --- mouse wheel on the cue list ---
// The cell a wheel tick moves the needle to: from one step past the needle's cell in the
// tick's direction (down for a positive delta), the first cell that is neither hidden nor an
// act divider; none when the walk leaves the list or the delta is 0.
std::optional<int> wheelNeedleTarget(const std::vector<SimpleCue>& cues, int needle, double deltaY);

}  // namespace corvane
