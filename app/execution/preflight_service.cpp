/*
 * Checks a cue list, the audio session and live gesture control, and gathers the findings in one
 * report. buildReport owns the item vector and lends it to the three checks in turn, so its order
 * is the order of the findings. Only the playlist check can end the run without a report; trouble
 * in the other two becomes an item. The checks are coroutines or plain members working on _deps,
 * so the service must outlive a running task.
 */
#include "app/execution/preflight_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/audio/corvane_audio_session.h"
#include "base/async.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

bool isCommandCue(CueType type) {
  return type == CueType::stop || type == CueType::pause || type == CueType::stopPlay;
}

// A cue can name its target in three ways: all, one id or a list of ids. An empty single id counts
// as none.
bool targetsNothing(const SimpleCue& cue) {
  return !cue.targetAll() && (!cue.targetId() || cue.targetId()->empty()) && cue.targetIds().empty();
}

}  // namespace

// Fills the members that the checks call without a test. loop, visionLiveRunning and
// activePoseCount may stay empty and are tested where they are used.
PreflightService::PreflightService(ShowPreflightDeps deps) : _deps(std::move(deps)) {
  if (!_deps.filePresence) _deps.filePresence = checkFilePresence;
  if (!_deps.reachAudioSession) _deps.reachAudioSession = [] { (void)CorvaneAudioSession::instance(); };
  if (!_deps.texts) _deps.texts = [] { return AppLocalizations::current(); };
}

std::unique_ptr<AppLocalizations> PreflightService::texts() const {
  return _deps.texts();
}

Task<Result<PreflightReport>> PreflightService::buildReport() {
  std::vector<PreflightItem> items;
  Task<Result<void>> checking = checkPlaylist(items);
  const Result<void> playlist = co_await std::move(checking);
  // Items gathered so far are dropped with the vector, and the audio and vision checks do not run.
  if (playlist.isFailure()) co_return Failure<AppFailure>(playlist.asFailure().shared());
  checkAudioRoute(items);
  co_await checkVision(items);
  co_return Success<PreflightReport>(PreflightReport(std::move(items)));
}

Task<Result<void>> PreflightService::checkPlaylist(std::vector<PreflightItem>& items) {
  const auto t = texts();
  // An empty playlist is a critical finding, not a failure: the check succeeds, and buildReport
  // goes on to audio and vision.
  if (_deps.cues.empty()) {
    items.push_back({preflight_ids::kPlaylistEmpty, t->emptyPlaylistPreflight(), t->noCellsInPlaylist(),
                     PreflightSeverity::critical, t->addCuesPreflight()});
    co_return Success<>{};
  }

  // Every file first, all of them at once and off the loop; the answers are then read in
  // cell order, so the first cell whose file system cannot answer is the one reported.
  std::vector<std::string> paths;
  for (const SimpleCue& cue : _deps.cues) {
    // The loop below reads an answer under these same conditions and must keep doing so. If the
    // two differed, answers would shift to the wrong cells: with cell 1 packaged and cells 2 and 3
    // on disk, answers[0] belongs to cell 2. A path used by two cues is listed twice, so each cue
    // has its own answer.
    if (cue.type() == CueType::audio && !cue.path().empty() && !isPackagedSoundPath(cue.path()))
      paths.push_back(cue.path());
  }
  std::vector<FilePresence> answers;
  if (_deps.loop) {
    Task<std::vector<FilePresence>> testing = checkFilesPresenceInBackground(*_deps.loop, paths, _deps.filePresence);
    answers = co_await std::move(testing);
  } else {
    for (const std::string& path : paths) answers.push_back(_deps.filePresence(path));
  }
  std::size_t answer = 0;

  std::vector<int> missingPaths, missingFiles, invalidClips, missingTargets;
  int audioCells = 0;
  for (std::size_t i = 0; i < _deps.cues.size(); ++i) {
    const SimpleCue& cue = _deps.cues[i];
    const int cell = static_cast<int>(i) + 1;
    if (cue.type() == CueType::audio) {
      ++audioCells;
      if (cue.path().empty()) {
        missingPaths.push_back(cell);
        // Leaves out the file and trim tests, so a cue without a path is reported for that alone.
        continue;
      }
      if (!isPackagedSoundPath(cue.path())) {
        const FilePresence presence = answers[answer++];
        // Ends the check at the first such cell. Items are only written after this loop, so no
        // partial playlist findings have been added by then.
        if (presence == FilePresence::unknown)
          co_return Failure<AppFailure>(
              AppFailure("Não foi possível verificar se o arquivo da célula #" + std::to_string(cell) + " existe."));
        // No continue here: a cue whose file is absent can also be listed for its trim.
        if (presence == FilePresence::absent) missingFiles.push_back(cell);
      }
      // The trim is judged only when both ends are above 0. Start 5 with end 5 or 3 is listed;
      // start 5 with end 0 is not.
      if (cue.startAt() > 0 && cue.endAt() > 0 && !(cue.startAt() < cue.endAt())) invalidClips.push_back(cell);
    } else if (isCommandCue(cue.type()) && targetsNothing(cue)) {
      missingTargets.push_back(cell);
    }
  }

  const auto n = [](const std::vector<int>& cells) { return static_cast<std::int64_t>(cells.size()); };
  // Each kind of problem gives at most one item, whatever the number of cells, with the critical
  // kinds ahead of the warnings.
  if (!missingPaths.empty())
    items.push_back({preflight_ids::kPlaylistMissingPaths, t->audioWithoutFilePreflight(n(missingPaths)),
                     t->cuesHaveNoAudio(formatCellRanges(missingPaths)), PreflightSeverity::critical,
                     t->chooseAudioPreflight(), n(missingPaths), missingPaths});
  if (!missingFiles.empty())
    items.push_back({preflight_ids::kPlaylistMissingFiles, t->fileNotFoundPreflight(n(missingFiles)),
                     t->cuesAudioFileDoesPreflight(formatCellRanges(missingFiles)), PreflightSeverity::critical,
                     t->chooseAudioPreflight(), n(missingFiles), missingFiles});
  if (!invalidClips.empty())
    items.push_back({preflight_ids::kPlaylistInvalidClips, t->invalidTrim(n(invalidClips)),
                     t->cuesTrimStartEnd(formatCellRanges(invalidClips)), PreflightSeverity::warning,
                     t->reviewCellsPreflight(), n(invalidClips), invalidClips});
  if (!missingTargets.empty())
    items.push_back({preflight_ids::kPlaylistMissingTargets, t->commandWithoutTargetPreflight(n(missingTargets)),
                     t->cuesStopPausePlayPreflight(formatCellRanges(missingTargets)), PreflightSeverity::warning,
                     t->reviewCellsPreflight(), n(missingTargets), missingTargets});
  // Added only when all four lists are empty. audioCells counts packaged sounds too and may be 0
  // in a list of other cues.
  if (missingPaths.empty() && missingFiles.empty() && invalidClips.empty() && missingTargets.empty())
    items.push_back({preflight_ids::kPlaylistOk, t->playlistValidatedPreflight(),
                     t->audioCuesCheckedNoIssues(audioCells), PreflightSeverity::ok, std::nullopt, audioCells});
  co_return Success<>{};
}

void PreflightService::checkAudioRoute(std::vector<PreflightItem>& items) {
  const auto t = texts();
  std::string error;
  // A flag of its own decides the outcome, since an exception's text could be empty.
  bool reached = true;
  try {
    _deps.reachAudioSession();
  } catch (...) {
    reached = false;
    error = describeException(std::current_exception());
  }
  // No output device is inspected: a reached session only earns the standing reminder.
  if (reached)
    items.push_back({preflight_ids::kAudioRouteWired, t->audioOutputWiredInternalPreflight(),
                     t->noBluetoothDeviceDetectedPreflight(), PreflightSeverity::warning, t->checkOutputPreflight()});
  else
    items.push_back({preflight_ids::kAudioRouteError, t->audioRouteUnavailablePreflight(),
                     t->couldNotCheckAudioPreflight(error), PreflightSeverity::warning, std::nullopt, std::nullopt, {}, error});
}

Task<void> PreflightService::checkVision(std::vector<PreflightItem>& items) {
  // The first test guards the second, as calling an empty std::function throws. With gesture
  // control off, the report gets no vision item at all.
  if (!_deps.visionLiveRunning || !_deps.visionLiveRunning()) co_return;
  std::string error;
  bool failed = false;
  int active = 0;
  try {
    // Thrown inside the try so that a missing counter is reported like one that fails.
    if (!_deps.activePoseCount) throw std::runtime_error("biblioteca de poses indisponível");
    auto count = _deps.activePoseCount();
    // Awaited inside the try, so an exception raised while the library loads also ends in the
    // vision error item.
    active = co_await std::move(count);
  } catch (...) {
    failed = true;
    error = describeException(std::current_exception());
  }
  if (failed) {
    items.push_back({preflight_ids::kVisionError, "Vision: erro ao verificar poses",
                     "Não foi possível verificar calibração do Vision: " + error, PreflightSeverity::warning,
                     std::nullopt, std::nullopt, {}, error});
  } else if (active <= 0) {
    // A count of zero is critical, whereas a count that could not be made is only a warning.
    items.push_back({preflight_ids::kVisionNoPoses, "Vision sem poses ativas",
                     "Vision está ligado mas nenhuma pose ativa foi encontrada. O controle por câmera não "
                     "funcionará.",
                     PreflightSeverity::critical, "Calibrar Vision"});
  } else {
    const std::string n = std::to_string(active);
    items.push_back({preflight_ids::kVisionOk, "Vision calibrado (" + n + " pose(s))",
                     n + " pose(s) ativa(s) carregada(s). Vision pronto.", PreflightSeverity::ok, std::nullopt, active});
  }
}

}  // namespace corvane
