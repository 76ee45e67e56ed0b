/*
 * Works out, from plain values, what the frame around the cue list shows: layout and scale, strip
 * texts and colours, volume, player times and the cell to follow. Nothing here keeps state or
 * changes its arguments, so calls can come in any order. Some results build on others: the volume
 * percentage on the shown volume, and the thumb position on the slider's upper bound. The cue-list
 * functions take the needle counted from 1 but answer indexes counted from 0, so a caller adds 1
 * before moving the needle.
 */
#include "app/home/home_frame_rules.h"

#include <algorithm>
#include <cmath>

#include "app/home/home_cell_rules.h"

namespace corvane {

HomeBodyLayout chooseBodyLayout(int width, int height) {
  return width >= 720 && width > height ? HomeBodyLayout::wide : HomeBodyLayout::compact;
}

bool keepsAppBarLabels(int screenWidth) {
  return screenWidth >= 900;
}

PaneShares paneShares(bool presentationMode) {
  return presentationMode ? PaneShares{2, 1} : PaneShares{5, 3};
}

double controlBlockScale(int blockHeight, int paneHeight) {
  // A size of 0 or less gives no usable ratio, so the block keeps its natural size.
  if (blockHeight <= 0 || paneHeight <= 0) return 1.0;
  const double room = 0.9 * paneHeight;
  if (blockHeight <= room) return 1.0;
  // With a block of 600 in a pane of 500, room is 450 and the scale 0.75. The result is never
  // above 1, so a small block is not enlarged.
  return room / blockHeight;
}

std::string playlistLabel(const PlaylistNames& playlists, const std::string& playlistId) {
  const std::string* name = playlists.find(playlistId);
  if (!name || name->empty()) return playlistId;
  return *name;
}

std::optional<std::string> actLabel(const std::optional<ActBlock>& act, int actCount) {
  if (!act || actCount <= 0) return std::nullopt;
  if (actCount == 1) return act->title;
  return act->title + " (" + std::to_string(act->pos) + "/" + std::to_string(actCount) + ")";
}

std::string stripInfoText(const std::string& playlist, const std::optional<std::string>& act) {
  if (!act) return playlist;
  return playlist + " \u2022 \U0001F3AD " + *act;
}

StripLook stripLookOf(NotificationType type) {
  switch (type) {
    case NotificationType::info:
      return {0xFF1D3557, 0xFF457B9D, "info_outline"};
    case NotificationType::success:
      return {0xFF2A9D8F, 0xFF40916C, "check_circle_outline"};
    case NotificationType::error:
      return {0xFFD90429, 0xFFEF233C, "warning"};
    case NotificationType::urgent:
      return {0xFFFF5E36, 0xFFFFA036, "pause_circle_filled"};
  }
  // Reached only by a value outside the four enumerators; it then looks like an info notice.
  return {0xFF1D3557, 0xFF457B9D, "info_outline"};
}

StripLook stripIdleLook() {
  return {0xFF15151C, 0xFF1E1E28, "queue_music"};
}

double shownVolume(double masterVolume, bool muted) {
  return muted ? 0.0 : std::clamp(masterVolume, 0.0, 1.0);
}

int volumePercent(double masterVolume, bool muted) {
  return static_cast<int>(std::lround(shownVolume(masterVolume, muted) * 100.0));
}

bool sliderChangeUnmutes(bool muted, double value) {
  return muted && value > 0.0;
}

std::string formatPlayerTime(std::int64_t ms) {
  // Clamping comes before the division, so no minus sign can appear. 65,900 ms gives 65 s and
  // "1:05"; minutes are not split into hours, so 3,600,000 ms reads "60:00".
  const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
  const std::int64_t s = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

std::int64_t playerDurationMs(std::optional<std::int64_t> reportedMs, double startAtSeconds, double endAtSeconds) {
  if (reportedMs && *reportedMs > 0) return *reportedMs;
  // A trim from 2.0 s to 12.5 s gives 10,500 ms. An end at or before the start falls through to 0.
  if (endAtSeconds > startAtSeconds) return std::llround((endAtSeconds - startAtSeconds) * 1000.0);
  return 0;
}

std::int64_t playerSliderMax(std::int64_t durationMs) {
  return durationMs > 0 ? durationMs : 1;
}

std::int64_t playerSliderValue(std::int64_t positionMs, std::optional<std::int64_t> dragMs, std::int64_t durationMs) {
  return std::clamp<std::int64_t>(dragMs.value_or(positionMs), 0, playerSliderMax(durationMs));
}

std::int64_t playerSkipTarget(std::int64_t positionMs, std::int64_t deltaMs, std::int64_t durationMs) {
  // std::clamp needs an upper bound no lower than the lower one, so a negative duration is raised
  // to 0 first. At 3,000 ms a skip of -5,000 lands on 0.
  return std::clamp<std::int64_t>(positionMs + deltaMs, 0, std::max<std::int64_t>(0, durationMs));
}

std::optional<int> dockedCueIndex(const std::vector<SimpleCue>& cues, const std::optional<std::string>& selectedId,
                                  const std::vector<std::string>& activeAudioIds, int needle, bool coachDemo) {
  if (coachDemo) return std::nullopt;
  const int count = static_cast<int>(cues.size());
  auto isAudio = [&](int i) { return cues[static_cast<std::size_t>(i)].type() == CueType::audio; };
  auto isShownAudio = [&](int i) { return isAudio(i) && !home_rules::isHidden(cues[static_cast<std::size_t>(i)]); };
  if (selectedId) {
    for (int i = 0; i < count; ++i) {
      if (cues[static_cast<std::size_t>(i)].id() == *selectedId && isShownAudio(i)) return i;
    }
  }
  // This pass tests only for audio, so a hidden cell that is sounding can be answered here, unlike
  // in the passes before and after it.
  for (int i = count - 1; i >= 0; --i) {
    if (!isAudio(i)) continue;
    const std::string& id = cues[static_cast<std::size_t>(i)].id();
    if (std::find(activeAudioIds.begin(), activeAudioIds.end(), id) != activeAudioIds.end()) return i;
  }
  const int atNeedle = needle - 1;
  if (atNeedle >= 0 && atNeedle < count && isShownAudio(atNeedle)) return atNeedle;
  return std::nullopt;
}

std::optional<int> wheelNeedleTarget(const std::vector<SimpleCue>& cues, int needle, double deltaY) {
  if (deltaY == 0 || cues.empty()) return std::nullopt;
  const int step = deltaY > 0 ? 1 : -1;
  const int count = static_cast<int>(cues.size());
  // The needle's own cell is at needle - 1, so from needle 3 a downward tick starts at index 3 and
  // an upward one at index 1.
  for (int i = needle - 1 + step; i >= 0 && i < count; i += step) {
    const SimpleCue& cue = cues[static_cast<std::size_t>(i)];
    if (home_rules::isVisible(cue)) return i;
  }
  return std::nullopt;
}

}  // namespace corvane
