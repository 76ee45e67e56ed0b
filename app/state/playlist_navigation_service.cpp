/*
 * Finds the playlist that follows a given one in the active show and reads its cues for a preview
 * or for preparation. Both coroutines first ask nextPlaylistId, which looks at the show bloc's
 * state at that moment, and end with none before any load when there is no successor. Otherwise
 * they load through loadQuietly, which turns an exception into a flag. No result is kept here, so
 * each call with a successor loads again.
 */
#include "app/state/playlist_navigation_service.h"

#include <algorithm>
#include <exception>

#include "app/state/i_playlist_repository.h"
#include "app/state/show_bloc.h"

namespace corvane {

namespace {

// The playlist's cues; none when it could not be loaded, for whatever reason.
Task<std::optional<std::vector<SimpleCue>>> loadQuietly(std::shared_ptr<IPlaylistRepository> playlists, std::string id,
                                                        bool& failed) {
  // `failed` refers to a local of the awaiting coroutine, so that coroutine's frame must outlive
  // this task. It is only ever set to true; the caller starts it at false.
  std::optional<std::vector<SimpleCue>> cues;
  try {
    // The call stands inside the try as well as the await, so an exception from either one ends as
    // the flag.
    Task<std::optional<std::vector<SimpleCue>>> loading = playlists->loadPlaylist(std::move(id));
    cues = co_await std::move(loading);
  } catch (...) {
    failed = true;
  }
  co_return cues;
}

}  // namespace

PlaylistNavigationService::PlaylistNavigationService(std::shared_ptr<ShowBloc> shows,
                                                     std::shared_ptr<IPlaylistRepository> playlists)
    : _shows(std::move(shows)), _playlists(std::move(playlists)) {}

std::optional<Show> PlaylistNavigationService::activeShow() const {
  return _shows->state().activeShow();
}

std::optional<std::string> PlaylistNavigationService::nextPlaylistId(const std::string& currentId) const {
  const auto show = activeShow();
  if (!show) return std::nullopt;
  const auto& ids = show->playlistIds();
  const auto it = std::find(ids.begin(), ids.end(), currentId);
  // With ids a, b, c, "b" gives "c", while "c" and an unlisted "x" give none. The end test must
  // come first, since it + 1 is undefined at the end. An id listed twice is taken at its first
  // place.
  if (it == ids.end() || it + 1 == ids.end()) return std::nullopt;
  return *(it + 1);
}

bool PlaylistNavigationService::hasNextPlaylist(const std::string& currentId) const {
  const auto show = activeShow();
  // The size test also keeps back() from being called on an empty list.
  if (!show || show->playlistIds().size() <= 1) return false;
  return show->playlistIds().back() != currentId;
}

Task<std::optional<GhostCellData>> PlaylistNavigationService::nextPlaylistGhost(std::string currentId,
                                                                                PlaylistNames names) {
  const auto next = nextPlaylistId(currentId);
  if (!next) co_return std::nullopt;
  GhostCellData ghost;
  // An id missing from `names` leaves the name unset, but the ghost is still returned.
  if (const auto* name = names.find(*next)) ghost.playlistName = *name;
  bool failed = false;
  Task<std::optional<std::vector<SimpleCue>>> loading = loadQuietly(_playlists, *next, failed);
  const auto cues = co_await std::move(loading);
  if (!failed && cues && !cues->empty()) ghost.firstCueTitle = cues->front().title();
  co_return ghost;
}

Task<std::optional<SimpleCue>> PlaylistNavigationService::firstCueOfNextPlaylist(std::string currentId) {
  const auto next = nextPlaylistId(currentId);
  if (!next) co_return std::nullopt;
  bool failed = false;
  Task<std::optional<std::vector<SimpleCue>>> loading = loadQuietly(_playlists, *next, failed);
  const auto cues = co_await std::move(loading);
  if (failed || !cues) co_return std::nullopt;
  for (const auto& cue : *cues) {
    // Cues of other types and audio cues without a path are passed over. The path is only tested
    // for being non-empty; whether its file exists is not checked here.
    if (cue.type() == CueType::audio && !cue.path().empty()) co_return cue;
  }
  co_return std::nullopt;
}

}  // namespace corvane
