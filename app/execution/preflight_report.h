#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// In rising order of severity: the pre-show check sheet treats a larger value as worse.
enum class PreflightSeverity { ok, warning, critical };

// "PreflightSeverity.ok", "PreflightSeverity.warning", "PreflightSeverity.critical".
std::string toString(PreflightSeverity severity);

// The ids of the findings; the pre-show check sheet knows them by these names.
namespace preflight_ids {
inline constexpr const char* kPlaylistEmpty = "playlist_empty";
inline constexpr const char* kPlaylistMissingPaths = "playlist_missing_paths";
inline constexpr const char* kPlaylistMissingFiles = "playlist_missing_files";
inline constexpr const char* kPlaylistInvalidClips = "playlist_invalid_clips";
inline constexpr const char* kPlaylistMissingTargets = "playlist_missing_targets";
inline constexpr const char* kPlaylistOk = "playlist_ok";
inline constexpr const char* kAudioRouteWired = "audio_route_wired";
inline constexpr const char* kAudioRouteError = "audio_route_error";
inline constexpr const char* kVisionNoPoses = "vision_no_poses";
inline constexpr const char* kVisionOk = "vision_ok";
inline constexpr const char* kVisionError = "vision_error";
}  // namespace preflight_ids

// One finding of the pre-show check.
struct PreflightItem {
  std::string id;
  std::string title;
  std::string detail;
  PreflightSeverity severity = PreflightSeverity::ok;
  // A short label for the action that fixes the finding.
  std::optional<std::string> hint;
  // What the texts above say in words, for readers that present the finding in their own
  // language: the number it reports (cues affected, audio cues checked, active poses, a
  // battery percentage), the 1-based numbers of the cues it names, and the error text of a
  // check that could not run.
  std::optional<std::int64_t> number{};
  std::vector<int> cells{};
  std::optional<std::string> cause{};

  bool operator==(const PreflightItem&) const = default;
};

// The findings in the order the checks produced them.
class PreflightReport {
 public:
  PreflightReport() = default;
  explicit PreflightReport(std::vector<PreflightItem> items) : _items(std::move(items)) {}

  const std::vector<PreflightItem>& items() const { return _items; }
  bool hasWarnings() const;
  bool hasCritical() const;
  std::vector<PreflightItem> warningItems() const;
  std::vector<PreflightItem> criticalItems() const;

  bool operator==(const PreflightReport&) const = default;

 private:
  std::vector<PreflightItem> _items;
};

// Ascending cell numbers as the report writes them: runs of consecutive numbers become
// "#a–b" (en dash), single numbers "#n", joined by ", ". {1, 2, 3, 5, 7, 8} gives
// "#1–3, #5, #7–8"; an empty list gives "".
std::string formatCellRanges(const std::vector<int>& cells);

}  // namespace corvane
