#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/execution/preflight_report.h"
#include "platform/api/audio_player.h"

namespace corvane {

class AppLocalizations;

// The sheet's own findings about the sound output, which the report's checks do not make:
// no output could be opened, or the open one is gone (its name in the finding's cause).
namespace preflight_ids {
inline constexpr const char* kOutputMissing = "audio_output_missing";
inline constexpr const char* kOutputLost = "audio_output_lost";
}  // namespace preflight_ids

// The report as the sheet shows it: while cues would run in silence, the output's trouble
// comes first, as an error that the header counts with the others, so that the check never
// reads as all clear then. `problem` is the engine's output trouble (none while an output
// plays); a `back` event counts as none.
PreflightReport withOutputFinding(const PreflightReport& report, const std::optional<AudioOutputEvent>& problem);

// What a tap on a finding of the pre-show check sheet does.
enum class PreflightTap { none, closeForPlaylist, checkAgain, visionHelp, modulesHelp, batteryHelp };

// One finding as the sheet shows it, in the sheet's language. Known findings are told from
// the report's structured fields (number, cue numbers, cause), never from its texts, which
// were written in whatever language was current when the report was built.
struct PreflightTile {
  std::string title;
  std::string detail;
  std::optional<std::string> actionLabel;
  PreflightTap tap = PreflightTap::none;
  PreflightSeverity severity = PreflightSeverity::ok;
  // Tappable only with both an action and a label.
  bool tappable() const { return tap != PreflightTap::none && actionLabel.has_value(); }
};
PreflightTile presentPreflightItem(const PreflightItem& item, const AppLocalizations& texts);

// The header: worst severity with the summary line, and the main button.
struct PreflightHeader {
  PreflightSeverity worst = PreflightSeverity::ok;
  std::string summary;
  std::string mainButton;
  std::uint32_t colour = 0;        // ARGB of icon and summary
  std::uint32_t buttonColour = 0;  // ARGB of the main button
  std::string icon;
};
PreflightHeader presentPreflightHeader(const PreflightReport& report, const AppLocalizations& texts);

std::uint32_t severityColour(PreflightSeverity severity);
std::string severityIcon(PreflightSeverity severity);

// The help dialog of a finding.
struct PreflightHelp {
  std::string icon;
  std::uint32_t colour = 0;
  std::string title;
  std::vector<std::string> steps;
};
// `current` is the sheet's report; the battery help takes its percentage from the finding of
// the same id there, else from the tapped one.
PreflightHelp preflightHelpFor(const PreflightItem& tapped, const PreflightReport& current, const AppLocalizations& texts);

}  // namespace corvane
