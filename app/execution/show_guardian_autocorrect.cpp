// The repair of a freshly loaded cue list.
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/audio/audio_diagnostics.h"
#include "app/execution/file_presence.h"
#include "app/execution/show_guardian_service.h"
#include "app/models/cue_automation.h"
#include "app/models/cue_rules.h"

namespace corvane {

namespace {

// Whose file the repair asks about: a sound cue marked in error, unless its sound is
// packaged with the application.
bool retestsFile(const SimpleCue& cue) {
  return cue.hasError() && isGuardedSoundCue(cue) && !isPackagedSoundPath(cue.path());
}

}  // namespace

AutoCorrectResult ShowGuardianService::autoCorrect(const std::vector<SimpleCue>& input) const {
  return autoCorrectWith(input,
                         [](const std::string& path) { return checkFilePresence(path) == FilePresence::present; });
}

Task<AutoCorrectResult> ShowGuardianService::autoCorrectInBackground(std::vector<SimpleCue> input) const {
  std::vector<std::string> paths;
  for (const SimpleCue& cue : input)
    if (retestsFile(cue)) paths.push_back(cue.path());
  std::unordered_set<std::string> present;
  if (!paths.empty()) {
    Task<std::vector<FilePresence>> testing = checkFilesPresenceInBackground(_loop, paths);
    const std::vector<FilePresence> answers = co_await std::move(testing);
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (answers[i] == FilePresence::present) present.insert(paths[i]);
  }
  co_return autoCorrectWith(input, [&present](const std::string& path) { return present.contains(path); });
}

AutoCorrectResult ShowGuardianService::autoCorrectWith(const std::vector<SimpleCue>& input,
                                                       const std::function<bool(const std::string&)>& present) const {
  AutoCorrectResult out;
  out.cues.reserve(input.size());
  int& count = out.corrections;

  // 1. Unique ids: the first cue with an id keeps it, later ones get a fresh one.
  const std::int64_t nowMicros = _wallClockMicros();
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const SimpleCue& cue = input[i];
    if (seen.contains(cue.id())) {
      std::string fresh = "cue_dedup_" + std::to_string(nowMicros) + "_" + std::to_string(i);
      seen.insert(fresh);
      out.cues.push_back(cue.copyWith({.id = std::move(fresh)}));
      ++count;
    } else {
      seen.insert(cue.id());
      out.cues.push_back(cue);
    }
  }

  // 2. The kind of every id, over the de-duplicated list.
  std::unordered_map<std::string, CueType> kinds;
  for (const SimpleCue& cue : out.cues) kinds.emplace(cue.id(), cue.type());
  const auto compatible = [&kinds](CueType commandType, const std::string& id) {
    auto it = kinds.find(id);
    return it != kinds.end() && isValidCommandTarget(commandType, it->second);
  };

  // 3. The field rules, in order; each one that changes the cue counts once.
  for (SimpleCue& cue : out.cues) {
    if (cue.targetId() && !compatible(cue.type(), *cue.targetId())) {
      cue = cue.copyWith({.clearTargetId = true});
      ++count;
    }
    if (!cue.targetIds().empty()) {
      std::vector<std::string> kept;
      for (const std::string& id : cue.targetIds())
        if (compatible(cue.type(), id)) kept.push_back(id);
      if (kept.size() != cue.targetIds().size()) {
        cue = cue.copyWith({.targetIds = std::move(kept)});
        ++count;
      }
    }
    if (cue.volume() < 0 || cue.volume() > 1) {  // NaN compares false both ways and stays
      cue = cue.copyWith({.volume = cue.volume() < 0 ? 0.0 : 1.0});
      ++count;
    }
    if (cue.fadeIn() < 0) {
      cue = cue.copyWith({.fadeIn = 0.0});
      ++count;
    }
    if (cue.fadeOut() < 0) {
      cue = cue.copyWith({.fadeOut = 0.0});
      ++count;
    }
    if (cue.delayMs() < 0) {
      cue = cue.copyWith({.delayMs = 0});
      ++count;
    }
    if (cue.startAt() > 0 && cue.endAt() > 0 && !(cue.startAt() < cue.endAt())) {
      cue = cue.copyWith({.start = 0.0, .end = 0.0});
      ++count;
    }
    if (cue.type() != CueType::audio && cue.loop()) {
      cue = cue.copyWith({.loop = false});
      ++count;
    }
    const CueAutomation automation = CueAutomation::from(cue.loop(), cue.triggerNext(), cue.triggerNextInstant());
    if (automation.changed) {
      cue = cue.copyWith({.loop = automation.loop,
                          .triggerNext = automation.triggerNext,
                          .triggerNextInstant = automation.triggerNextInstant});
      ++count;
    }
    // A file system that cannot answer leaves the mark alone: one unreadable folder must
    // not keep the whole playlist from loading.
    if (retestsFile(cue) && present(cue.path())) {
      cue = cue.copyWith({.hasError = false});
      ++count;
    }
  }

  if (count > 0)
    AudioDiagnostics::instance().log("Guardian", "AutoCorrect: " + std::to_string(count) + " correções aplicadas",
                                     DiagnosticLogLevel::info);
  return out;
}

}  // namespace corvane
