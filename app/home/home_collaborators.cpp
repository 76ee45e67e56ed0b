#include "app/home/home_collaborators.h"

#include "app/execution/cue_action_dispatcher.h"
#include "app/library/show_manager_service.h"
#include "app/state/playlist_navigation_service.h"

namespace corvane {

CueDispatcherAdapter::CueDispatcherAdapter(Loop& loop, std::string_view buildFlavor)
    : _dispatcher(std::make_unique<CueActionDispatcher>(loop, buildFlavor)) {}

CueDispatcherAdapter::~CueDispatcherAdapter() = default;

Task<CueActionResult> CueDispatcherAdapter::dispatch(SimpleCue cue, int index, CueExecutionHost& host) {
  Task<CueActionResult> dispatching = _dispatcher->dispatch(std::move(cue), index, host);
  CueActionResult result = co_await std::move(dispatching);
  co_return result;
}

Task<void> CueDispatcherAdapter::stopAllModules(CueExecutionHost& host) {
  Task<void> stopping = _dispatcher->stopAllModules(host);
  co_await std::move(stopping);
}

std::optional<std::string> PlaylistNavigationAdapter::nextPlaylistId(const std::string& currentId) const {
  return _service->nextPlaylistId(currentId);
}

Task<std::optional<SimpleCue>> PlaylistNavigationAdapter::firstCueOfNextPlaylist(std::string currentId) {
  Task<std::optional<SimpleCue>> finding = _service->firstCueOfNextPlaylist(std::move(currentId));
  std::optional<SimpleCue> cue = co_await std::move(finding);
  co_return cue;
}

ModuleRoster ShowLibraryRosterStore::activeRoster() const {
  const auto show = _library.activeShow();
  return show ? show->moduleRoster() : ModuleRoster{};
}

// The show library keys its roster by module index (value: control id + 1000 x type code)
// and takes the previous module index, which it works out here from the active roster: none
// when the roster has the index already, else the one other index holding this identity.
void ShowLibraryRosterStore::updateModuleRoster(int controlId, int typeCode, int moduleIndex,
                                                std::optional<int> /*previousControlId*/) {
  std::optional<std::int64_t> previous;
  if (const auto show = _library.activeShow(); show && !show->moduleRoster().contains(moduleIndex)) {
    const std::int64_t identity = static_cast<std::int64_t>(controlId) + 1000LL * typeCode;
    int matches = 0;
    for (const auto& [index, value] : show->moduleRoster()) {
      if (value == identity) {
        previous = index;
        ++matches;
      }
    }
    if (matches != 1) previous.reset();
  }
  _library.updateModuleRoster(moduleIndex, typeCode, controlId, previous);
}

}  // namespace corvane
