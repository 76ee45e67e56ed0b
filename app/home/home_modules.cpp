// The controller client's changes: saved module targets follow a module that the controller
// now reports under another control id.
#include "app/audio/audio_foreground_service.h"
#include "base/async.h"
#include "app/devices/api/ostrand_client.h"
#include "app/execution/module_targets.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/playlist_bloc.h"

namespace corvane {

// Reacts to a change in the controller client by refreshing the wakelock, matching the reported
// modules to the roster and asking for a rebuild. The matching first collects the old-to-new
// control ids, and only then rewrites the saved cue targets in one pass, changing the document and
// the playlist bloc together before a save is scheduled.
void CorvaneHomePageState::handleOstrandChanged() {
  refreshWakelock();
  syncModuleIdentities();
  requestRebuild();
}

void CorvaneHomePageState::syncModuleIdentities() {
  // A copy taken before the loop, so roster updates made during it do not alter the lookups.
  const ModuleRoster roster = _deps.roster ? _deps.roster->activeRoster() : ModuleRoster{};
  std::map<int, int> moves;
  for (const auto& control : _ostrand.controls()) {
    if (!control.present || !control.online) continue;
    const int typeCode = moduleTypeCode(control.moduleType);
    const auto previous = previousRosterControlId(control.moduleIndex, typeCode, roster, control.controlId);
    // A module known as 3 and now reported as 7 gives moves[3] = 7.
    if (previous) moves[*previous] = control.controlId;
    if (_deps.roster) _deps.roster->updateModuleRoster(control.controlId, typeCode, control.moduleIndex, previous);
  }
  applyModuleTargetMigration(moves);
}

void CorvaneHomePageState::applyModuleTargetMigration(const std::map<int, int>& moves) {
  if (moves.empty()) return;
  const RemappedCues remapped = remapSavedModuleTargets(_doc.cues(), moves);
  if (remapped.changed == 0) return;
  for (int i = 0; i < cueCount() && i < static_cast<int>(remapped.cues.size()); ++i) {
    const SimpleCue& now = remapped.cues[static_cast<std::size_t>(i)];
    // Cells the remapping left equal send no event.
    if (now == _doc.cues()[static_cast<std::size_t>(i)]) continue;
    _doc.replace(i, now);
    _deps.playlistBloc->add(CueUpdated{i, now});
  }
  requestRebuild();
  logI("MODULE_TARGET",
       std::to_string(remapped.changed) + " celula(s) migrada(s) do controlId para a identidade do modulo");
  scheduleSave();
}

bool CorvaneHomePageState::isOstrandHubConnected() const {
  return _ostrand.isHubConnected();
}

}  // namespace corvane
