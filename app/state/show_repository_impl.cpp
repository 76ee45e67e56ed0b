/*
 * Passes the load and both reads on to the show library service and keeps no copy, so each read
 * gives the service's answer at that moment.
 */
#include "app/state/show_repository_impl.h"

#include "app/library/show_manager_service.h"

namespace corvane {

Task<void> ShowRepositoryImpl::load(std::string activePlaylistId, PlaylistNames playlistIndex) {
  Task<void> loading = _library.load(std::move(activePlaylistId), std::move(playlistIndex));
  co_await std::move(loading);
}

std::vector<Show> ShowRepositoryImpl::shows() const {
  return _library.shows();
}

std::string ShowRepositoryImpl::activeShowId() const {
  return _library.activeShowId();
}

}  // namespace corvane
