/*
 * Turns the findings of a preflight report into display data: a tile for a finding, a header for
 * the whole report and a help panel for some taps. withOutputFinding can add an audio output
 * problem to a report as an ordinary finding, which the other functions then treat like the rest.
 * presentPreflightItem maps a finding's id to translated texts and a tap action, and
 * preflightHelpFor relies on that tap action to pick its panel. The functions share no changing
 * state and return new values.
 */
#include "app/settings/preflight_presentation.h"

#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr std::uint32_t kRed = 0xFFFF5252;
constexpr std::uint32_t kAmber = 0xFFFFD740;
constexpr std::uint32_t kGreen = 0xFF69F0AE;

// A finding without its number reads as 0; one without cue numbers as an empty list.
std::int64_t numberOf(const PreflightItem& item) {
  return item.number.value_or(0);
}

std::string cuesOf(const PreflightItem& item) {
  return formatCellRanges(item.cells);
}

std::string causeOf(const PreflightItem& item) {
  return item.cause.value_or(std::string());
}

}  // namespace

PreflightReport withOutputFinding(const PreflightReport& report, const std::optional<AudioOutputEvent>& problem) {
  // No problem, or one of kind back, leaves the report's content as it was.
  if (!problem || problem->kind == AudioOutputEvent::Kind::back) return report;
  PreflightItem finding;
  finding.severity = PreflightSeverity::critical;
  // Only a lost output carries a cause, taken from the event's output, which presentPreflightItem
  // later puts into the notice.
  if (problem->kind == AudioOutputEvent::Kind::lost) {
    finding.id = preflight_ids::kOutputLost;
    finding.cause = problem->output;
  } else {
    finding.id = preflight_ids::kOutputMissing;
  }
  std::vector<PreflightItem> items;
  items.reserve(report.items().size() + 1);
  // The finding goes in front and the existing items keep their order behind it. They are copied,
  // so the caller's report is unchanged.
  items.push_back(std::move(finding));
  items.insert(items.end(), report.items().begin(), report.items().end());
  return PreflightReport(std::move(items));
}

std::uint32_t severityColour(PreflightSeverity severity) {
  switch (severity) {
    case PreflightSeverity::critical: return kRed;
    case PreflightSeverity::warning: return kAmber;
    case PreflightSeverity::ok: return kGreen;
  }
  // Reached only by a value outside the cases above; a new severity without a case of its own
  // would show green.
  return kGreen;
}

std::string severityIcon(PreflightSeverity severity) {
  switch (severity) {
    case PreflightSeverity::critical: return "error";
    case PreflightSeverity::warning: return "warning";
    case PreflightSeverity::ok: return "check_circle";
  }
  return "check_circle";
}

PreflightTile presentPreflightItem(const PreflightItem& item, const AppLocalizations& t) {
  PreflightTile tile;
  tile.severity = item.severity;
  const std::string& id = item.id;
  const bool hinted = item.hint.has_value();
  // The item's own hint only decides whether an action text appears; the words come from the
  // translations. Branches that pass item.hint instead hand on the stored hint as it is.
  auto label = [&](std::string text) -> std::optional<std::string> {
    if (!hinted) return std::nullopt;
    return text;
  };
  if (id == "playlist_empty") {
    // Assigning a braced list replaces the whole tile, including the severity set above, so each
    // branch has to pass item.severity again.
    tile = {t.emptyPlaylistPreflight(), t.noCellsInPlaylist(), label(t.openPlaylistPreflight()),
            PreflightTap::closeForPlaylist, item.severity};
  } else if (id == "playlist_missing_paths") {
    // The number goes into the title and the cue numbers into the detail. A finding stored without
    // them still gives a tile, with 0 and an empty list.
    tile = {t.audioWithoutFilePreflight(numberOf(item)), t.cuesWithNoAudio(cuesOf(item)),
            label(t.editPlaylistPreflight()), PreflightTap::closeForPlaylist, item.severity};
  } else if (id == "playlist_missing_files") {
    tile = {t.fileNotFoundPreflight(numberOf(item)), t.cuesAudioFileDoesPreflight(cuesOf(item)),
            label(t.editPlaylistPreflight()), PreflightTap::closeForPlaylist, item.severity};
  } else if (id == "playlist_invalid_clips") {
    tile = {t.invalidClip(numberOf(item)), t.cueSClipStart(cuesOf(item)), label(t.editCuePreflight()),
            PreflightTap::closeForPlaylist, item.severity};
  } else if (id == "playlist_missing_targets") {
    tile = {t.commandWithoutTargetPreflight(numberOf(item)), t.cuesStopPausePlayPreflight(cuesOf(item)),
            label(t.editCuePreflight()), PreflightTap::closeForPlaylist, item.severity};
  } else if (id == "playlist_ok") {
    tile = {t.playlistValidatedPreflight(), t.audioCuesCheckedNo(numberOf(item)), item.hint, PreflightTap::none,
            item.severity};
  } else if (id == "audio_route_bt") {
    tile = {t.bluetoothOutputActive(), t.audioRoutedToBluetooth(), item.hint, PreflightTap::checkAgain, item.severity};
  } else if (id == "audio_route_wired") {
    tile = {t.audioOutputWiredInternalPreflight(), t.noBluetoothDeviceDetectedPreflight(),
            label(t.checkOutputPreflight()), PreflightTap::checkAgain, item.severity};
  } else if (id == "audio_route_error") {
    tile = {t.audioRouteUnavailablePreflight(), t.couldNotCheckAudioPreflight(causeOf(item)),
            label(t.reAnalyzeNow()), PreflightTap::checkAgain, item.severity};
  } else if (id == preflight_ids::kOutputMissing) {
    // The home screen's banner says the same words, so the two never tell different stories.
    tile = {t.audioOutputMissingNotice(), "", std::nullopt, PreflightTap::none, item.severity};
  } else if (id == preflight_ids::kOutputLost) {
    tile = {t.audioOutputLostNotice(causeOf(item)), "", std::nullopt, PreflightTap::none, item.severity};
  } else if (id == "vision_no_poses") {
    tile = {t.visionNoActivePoses(), t.visionIsOnBut(), label(t.calibrateVision()), PreflightTap::visionHelp,
            item.severity};
  } else if (id == "vision_ok") {
    tile = {t.visionCalibratedPoseS(numberOf(item)), t.activePoseSLoaded(numberOf(item)), item.hint,
            PreflightTap::none, item.severity};
  } else if (id == "vision_error") {
    tile = {t.visionErrorCheckingPoses(), t.couldNotCheckVision(causeOf(item)), item.hint, PreflightTap::visionHelp,
            item.severity};
  } else if (id == "modules_connected") {
    tile = {t.modulesConnected(), t.moduleControllerOnline(), item.hint, PreflightTap::none, item.severity};
  } else if (id == "modules_disconnected") {
    tile = {t.modulesNotConnected(), t.noControllerDetectedIf(), label(t.connectModules()), PreflightTap::modulesHelp,
            item.severity};
  } else if (id == "battery_critical") {
    tile = {t.controllerBatteryCritical(numberOf(item)), t.batteryVeryLowRisk(), label(t.chargeNow()),
            PreflightTap::batteryHelp, item.severity};
  } else if (id == "battery_low") {
    tile = {t.controllerBatteryLow(numberOf(item)), t.batteryBelowRecommendedTo(), label(t.checkBattery()),
            PreflightTap::batteryHelp, item.severity};
  } else if (id == "battery_ok") {
    tile = {t.controllerBattery(numberOf(item)), t.batteryLevelAdequateFor(), item.hint, PreflightTap::none,
            item.severity};
  } else {
    // An id not listed above falls back to the finding's own title and detail, with no tap action,
    // so a new check still shows up before it gets a branch.
    tile = {item.title, item.detail, item.hint, PreflightTap::none, item.severity};
  }
  return tile;
}

PreflightHeader presentPreflightHeader(const PreflightReport& report, const AppLocalizations& t) {
  const auto c = static_cast<std::int64_t>(report.criticalItems().size());
  const auto w = static_cast<std::int64_t>(report.warningItems().size());
  PreflightHeader header;
  // One critical finding outweighs any number of warnings: 1 critical and 5 warnings give
  // critical, 0 and 5 give warning, 0 and 0 give ok.
  header.worst = c > 0 ? PreflightSeverity::critical : (w > 0 ? PreflightSeverity::warning : PreflightSeverity::ok);
  // By the third test c is known to be 0, so w == 0 there means neither critical findings nor
  // warnings.
  if (c > 0 && w > 0)
    header.summary = t.criticalIssuesWarnings(c, w);
  else if (c > 0)
    header.summary = t.criticalIssuesActionRequired(c);
  else if (w == 0)
    header.summary = t.everythingReadyForShow();
  else
    header.summary = t.warningsCheckBeforeContinuing(w);
  header.colour = severityColour(header.worst);
  // These icons differ from severityIcon's: critical gets "warning" here, not "error", so the two
  // mappings can't be merged.
  header.icon = header.worst == PreflightSeverity::critical  ? "warning"
                : header.worst == PreflightSeverity::warning ? "info"
                                                             : "check_circle";
  header.mainButton = c > 0 ? t.continueAnyway() : t.startShow();
  header.buttonColour = c > 0 ? 0xFFB71C1C : 0xFF1B5E20;
  return header;
}

PreflightHelp preflightHelpFor(const PreflightItem& tapped, const PreflightReport& current, const AppLocalizations& t) {
  const PreflightTile tile = presentPreflightItem(tapped, t);
  if (tile.tap == PreflightTap::modulesHelp)
    return {"bluetooth_searching", kAmber, t.modulesNotConnected(), {t.makeSureEsp32Controller(), t.waitFewSecondsFor()}};
  if (tile.tap == PreflightTap::batteryHelp) {
    // The number comes from the first item with the same id in the current report: with 12 when
    // tapped and 9 now, the title says 9. If the finding has gone, or a low battery has turned
    // critical and so has another id, the tapped number stays.
    std::int64_t n = numberOf(tapped);
    for (const auto& item : current.items())
      if (item.id == tapped.id) {
        n = numberOf(item);
        break;
      }
    const bool critical = tapped.id == "battery_critical";
    return {"battery_alert", critical ? kRed : kAmber,
            critical ? t.controllerBatteryCritical(n) : t.controllerBatteryLow(n),
            {t.connectControllerToUsb(), t.afterChargingTapRe()}};
  }
  // Every tap action other than modules or battery help ends here, so callers should ask only for
  // tiles whose tap opens help.
  return {"camera_alt", kRed, t.visionNoActivePoses(), {t.goToSettingsVision(), t.recordAtLeastOne()}};
}

}  // namespace corvane
