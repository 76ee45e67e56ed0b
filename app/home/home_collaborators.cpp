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

void ShowLibraryRosterStore::updateModuleRoster(int controlId, int typeCode, int moduleIndex,
                                                std::optional<int> previousControlId) {
  _library.updateModuleRoster(controlId, typeCode, moduleIndex, previousControlId);
}

}  // namespace corvane
