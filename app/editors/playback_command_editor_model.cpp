/*
 * Holds the working state behind the editor for stop, pause and stop-and-play cues. The
 * constructor fills that state from the cue, the setters change it, and save() writes it back
 * through copyWith, building the subtitle on the way. Kind and loop exit together decide which
 * playlist cells may be targets, which fades apply and whether the choice between all and specific
 * targets is offered.
 */
#include "app/editors/playback_command_editor_model.h"

#include <algorithm>
#include <cmath>

#include "app/editors/cue_kind_text.h"
#include "app/editors/editor_numbers.h"
#include "app/models/cue_rules.h"
#include "app/texts/app_localizations.h"

namespace corvane {
namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // A blank-only text has no first character to keep, so it leaves before substr; save() then
  // falls back to the default title.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The finite check comes first because std::clamp would pass NaN through. Infinity therefore
// becomes 0, not 10.
double fadeValue(double seconds) { return std::isfinite(seconds) ? std::clamp(seconds, 0.0, 10.0) : 0.0; }

}  // namespace

PlaybackTypeConfig playbackTypeConfig(CueType type, const AppLocalizations& t) {
  PlaybackTypeConfig c;
  c.type = type;
  switch (type) {
    case CueType::stopPlay:
      c = {type, "StopPlay", "skip_next", 0xFFFF6E40, t.whatToStop(), t.chooseScopeOfStop(), t.stopAllEditor(), "stop_circle"};
      break;
    case CueType::pause:
      c = {type, "Pause", "pause_circle_outline", 0xFFFF9800, t.chooseScopeOfPause(), t.chooseScopeOfPause(),
           t.pausesAllActiveAudios(), "pause_circle"};
      break;
    default:
      // Sets the type to stop instead of the one passed in, so that type, label and icon agree for
      // any other kind.
      c = {CueType::stop, "Stop", "stop_circle_outlined", 0xFFE85D4B, t.whatToStop(), t.chooseScopeOfStop(),
           t.stopAllEditor(), "stop_circle"};
      break;
  }
  return c;
}

std::string defaultCommandTitle(CueType type) {
  switch (type) {
    case CueType::stopPlay: return "StopPlay";
    case CueType::pause: return "Pause";
    default: return "Stop";
  }
}

// An exact, case-sensitive comparison. Callers trim first, as setKind does, so " Pause " still
// counts as a default.
bool isDefaultCommandTitle(const std::string& t) {
  static const char* kDefaults[] = {"Stop", "Stop (Parar)", "StopPlay", "StopPlay (Parar → Próxima)",
                                    "Pause", "Pause (Pausar)", "Comando"};
  return std::any_of(std::begin(kDefaults), std::end(kDefaults), [&](const char* d) { return t == d; });
}

PlaybackCommandEditorModel::PlaybackCommandEditorModel(std::vector<SimpleCue> playlist,
                                                       std::map<std::string, std::string> titlesById, SimpleCue cue)
    : _playlist(std::move(playlist)), _titles(std::move(titlesById)), _cue(std::move(cue)) {
  _title = _cue.title();
  _kind = _cue.type();
  _fadeOut = fadeValue(_cue.fadeOut());
  _fadeIn = fadeValue(_cue.fadeIn());
  // The loop exit is taken over only for stopPlay; a flag stored on another kind is ignored.
  _loopExit = _kind == CueType::stopPlay && _cue.finishLoop();
  _mode = _cue.targetAll() ? PlaybackTargetMode::all : PlaybackTargetMode::specific;
  auto add = [this](const std::string& id) {
    if (std::find(_chosen.begin(), _chosen.end(), id) == _chosen.end()) _chosen.push_back(id);
  };
  // The single target goes in first and add() skips repeats, so targetId "a" with targetIds "a"
  // and "b" yields "a", "b".
  if (_cue.targetId()) add(*_cue.targetId());
  for (const auto& id : _cue.targetIds()) add(id);
  // Has to come after kind, loop exit and mode are set, because pruning reads all three.
  pruneChosen();
}

void PlaybackCommandEditorModel::setKind(CueType kind) {
  // Only a default title follows the kind: "Stop" becomes "Pause" on a switch to pause, while
  // "Stop the intro" stays.
  if (isDefaultCommandTitle(trimmed(_title))) _title = defaultCommandTitle(kind);
  _kind = kind;
  // Cleared so that the loop exit does not come back on when the operator later returns to
  // stopPlay.
  if (kind != CueType::stopPlay) _loopExit = false;
  pruneChosen();
}

void PlaybackCommandEditorModel::setLoopExit(bool on) {
  _loopExit = on;
  // A loop exit ends particular looping cells, so "all" cannot apply. Switching it off again
  // leaves the mode at specific.
  if (on) _mode = PlaybackTargetMode::specific;
  pruneChosen();
}

void PlaybackCommandEditorModel::setTargetChecked(const std::string& id, bool checked) {
  const auto it = std::find(_chosen.begin(), _chosen.end(), id);
  if (checked) {
    // With the loop exit on, a newly checked cell replaces the earlier choice. Clearing
    // invalidates the iterator found above, which is why the next line searches again.
    if (_kind == CueType::stopPlay && _loopExit) _chosen.clear();
    if (std::find(_chosen.begin(), _chosen.end(), id) == _chosen.end()) _chosen.push_back(id);
  } else if (it != _chosen.end()) {
    _chosen.erase(it);
  }
}

void PlaybackCommandEditorModel::setFadeOut(double seconds) { _fadeOut = fadeValue(seconds); }
void PlaybackCommandEditorModel::setFadeIn(double seconds) { _fadeIn = fadeValue(seconds); }

bool PlaybackCommandEditorModel::isCandidate(const SimpleCue& cell) const {
  // A command can never target its own cell.
  if (cell.id() == _cue.id()) return false;
  // Only an audio cell that loops has a loop to leave, so this rule replaces the general one for
  // the kind.
  if (_kind == CueType::stopPlay && _loopExit) return cell.type() == CueType::audio && cell.loop();
  return isValidCommandTarget(_kind, cell.type());
}

std::vector<PlaybackCandidate> PlaybackCommandEditorModel::candidates(const AppLocalizations& texts) const {
  std::vector<PlaybackCandidate> out;
  for (std::size_t i = 0; i < _playlist.size(); ++i) {
    const auto& cell = _playlist[i];
    if (!isCandidate(cell)) continue;
    PlaybackCandidate c;
    c.id = cell.id();
    // The number is the position in the whole playlist, not among the candidates: if the first two
    // cells are filtered out, the first row still starts with "3. ".
    c.title = std::to_string(i + 1) + ". " + cell.title();
    c.kind = cueKindText(cell.type(), texts);
    c.chosen = std::find(_chosen.begin(), _chosen.end(), cell.id()) != _chosen.end();
    out.push_back(std::move(c));
  }
  return out;
}

void PlaybackCommandEditorModel::pruneChosen() {
  if (_mode != PlaybackTargetMode::specific || _chosen.empty()) return;
  // Rebuilding the list keeps the order of choice. An id whose cell is not in the playlist matches
  // nothing and is dropped too.
  std::vector<std::string> kept;
  for (const auto& id : _chosen) {
    const bool listed = std::any_of(_playlist.begin(), _playlist.end(),
                                    [&](const SimpleCue& c) { return c.id() == id && isCandidate(c); });
    if (listed) kept.push_back(id);
  }
  _chosen = std::move(kept);
}

std::string PlaybackCommandEditorModel::hint(const AppLocalizations& t) const {
  const bool any = !_chosen.empty();
  const bool all = _mode == PlaybackTargetMode::all;
  switch (_kind) {
    case CueType::pause:
      if (all) return t.pausesAllActiveAudios();
      return any ? t.pausesOnlySelectedCells() : t.selectCellsToPause();
    case CueType::stopPlay:
      // Tested before the mode, since the loop exit has its own wording whatever the mode is.
      if (_loopExit) return "Escolha o áudio em loop que deve terminar.";
      if (all) return t.stopsSelectedTargetsAnd();
      return any ? t.stopsOnlySelectedCells() : t.selectCellsToStop();
    default:
      if (all) return t.stopsAllActiveAudios();
      return any ? t.stopsOnlySelectedCells() : t.selectCellsToStop();
  }
}

std::string PlaybackCommandEditorModel::subtitle(const AppLocalizations& t, bool targetAll,
                                                 const std::vector<std::string>& targets) const {
  auto nameOf = [this](const std::string& id) {
    const auto it = _titles.find(id);
    // An id without a known title, or with an empty one, still shows something.
    return it == _titles.end() || it->second.empty() ? std::string("...") : it->second;
  };
  const auto count = static_cast<std::int64_t>(targets.size());
  // A fade the current kind does not offer counts as 0, matching what save() stores, so the
  // subtitle cannot mention a fade that the saved cell lacks.
  const double fadeOut = fadeOutShown() ? _fadeOut : 0;
  const double fadeIn = fadeInShown() ? _fadeIn : 0;
  switch (_kind) {
    case CueType::pause:
      if (targetAll) return t.commandAllTwoStage();
      if (targets.size() != 1) return t.commandTargetsTwoStage(count);
      return t.commandTargetTwoStage(nameOf(targets.front()));
    case CueType::stopPlay: {
      if (_loopExit) return "Fim do loop → próxima";
      std::string s;
      if (targetAll) {
        s = t.stopPlayAllNext();
      } else if (targets.size() == 1) {
        s = t.stopPlayTargetNext(nameOf(targets.front()));
      } else {
        s = t.stopPlayTargetsNext(count);
      }
      // Zero fades are left out: fade-out 2.5 and fade-in 0 add only " | Out 2.5s".
      if (fadeOut > 0) s += " | Out " + formatOneDecimal(fadeOut) + "s";
      if (fadeIn > 0) s += " | In " + formatOneDecimal(fadeIn) + "s";
      return s;
    }
    default: {
      std::string s;
      if (targetAll) {
        s = t.commandAll();
      } else if (targets.size() == 1) {
        s = t.commandTarget(nameOf(targets.front()));
      } else {
        s = t.commandTargets(count);
      }
      if (fadeOut > 0) s += " | " + t.fade(formatOneDecimal(fadeOut));
      return s;
    }
  }
}

std::optional<SimpleCue> PlaybackCommandEditorModel::save(const AppLocalizations& t) const {
  // With the loop exit on the mode is not offered, so this is false whatever _mode holds.
  const bool targetAll = modeChoiceShown() && _mode == PlaybackTargetMode::all;
  const std::vector<std::string> targets = targetAll ? std::vector<std::string>{} : _chosen;
  if (_mode == PlaybackTargetMode::specific && _chosen.empty()) return std::nullopt;
  SimpleCue::Changes ch;
  ch.type = _kind;
  const std::string title = trimmed(_title);
  ch.title = title.empty() ? defaultCommandTitle(_kind) : title;
  ch.targetAll = targetAll;
  // A single target is stored twice, as targetId and as the one entry of targetIds; with none or
  // several, targetId is cleared. The constructor merges both fields without repeats when the cell
  // is opened again.
  if (targets.size() == 1) {
    ch.targetId = targets.front();
  } else {
    ch.clearTargetId = true;
  }
  ch.targetIds = targets;
  ch.finishLoop = _kind == CueType::stopPlay ? _loopExit : false;
  ch.fadeOut = fadeOutShown() ? _fadeOut : 0.0;
  ch.fadeIn = fadeInShown() ? _fadeIn : 0.0;
  ch.subtitle = subtitle(t, targetAll, targets);
  return _cue.copyWith(ch);
}

}  // namespace corvane
