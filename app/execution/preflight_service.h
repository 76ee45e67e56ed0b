#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/loop.h"
#include "base/task.h"
#include "app/execution/file_presence.h"
#include "app/execution/preflight_report.h"
#include "app/models/result.h"
#include "app/models/simple_cue.h"

namespace corvane {

class AppLocalizations;

// What the home screen's views hand to one pre-show check run.
struct ShowPreflightDeps {
  // The cue list about to be played, each sound path the file the engine will open: a path
  // stored relative to its playlist ("media/x.wav") resolved for that playlist first, as the
  // show manager hands a show's lists. The check tests each path as it stands.
  std::vector<SimpleCue> cues;
  // Whether live gesture control is running, read when the vision check runs. Empty: off.
  std::function<bool()> visionLiveRunning;
  // Loads the pose library unless it is loaded already and counts its active poses; may
  // throw when the stored library cannot be read.
  std::function<Task<int>()> activePoseCount;

  // The loop the check runs on: the file tests go to the worker pool and the loop goes on
  // meanwhile. Null: they run in place (tools and tests without a loop).
  Loop* loop = nullptr;
  // The machine, replaceable in tests; an empty member takes the real one. With a loop it
  // is called on the pool's threads, several at once.
  std::function<FilePresence(const std::string&)> filePresence;
  // Reaches the audio session; throws when it cannot be reached.
  std::function<void()> reachAudioSession;
  // The catalogue of the current language (AppLocalizations::current).
  std::function<std::unique_ptr<AppLocalizations>()> texts;
};

// One pre-show check: the playlist, the audio output, then live gesture control. The
// playlist and audio items speak the current interface language; the vision items carry
// fixed Portuguese texts, as the vision screens do.
class PreflightService {
 public:
  explicit PreflightService(ShowPreflightDeps deps);

  // The three checks in order, each waited for before the next. Fails only when the file
  // system could not even say whether a cue's file exists; then there is no report.
  Task<Result<PreflightReport>> buildReport();

  // Each appends its findings to `items`.
  Task<Result<void>> checkPlaylist(std::vector<PreflightItem>& items);
  void checkAudioRoute(std::vector<PreflightItem>& items);
  Task<void> checkVision(std::vector<PreflightItem>& items);

 private:
  std::unique_ptr<AppLocalizations> texts() const;

  ShowPreflightDeps _deps;
};

}  // namespace corvane
