// Turning to the next playlist of the active show, and switching playlists.
#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// Only a playlist the show can actually turn to counts: a current playlist the show does not
// list has no next one, so the end of the list sends the needle home instead of nowhere.
bool CorvaneHomePageState::hasNextPlaylist() const {
  return _deps.navigation && _deps.navigation->nextPlaylistId(_doc.currentPlaylistId()).has_value();
}

Task<bool> CorvaneHomePageState::showNavigateNext() {
  const AliveToken alive = _alive.token();
  if (!ensureShowRunnable() || !_mounted || !_deps.navigation) co_return false;
  // A STOP while the page turns means: turn, but start nothing.
  const std::uint64_t stops = _transport.acceptedStops();
  const auto nextId = _deps.navigation->nextPlaylistId(_doc.currentPlaylistId());
  if (!nextId) co_return false;
  const std::string* known = _doc.playlists().find(*nextId);
  const std::string name = known ? *known : texts()->nextHome();
  logI("SHOW_NAV", "📖 Avançando para playlist \"" + name + "\" (ID: " + *nextId + ")");

  Task<bool> switching = switchPlaylist(*nextId);
  const bool switched = co_await std::move(switching);
  if (!alive || !switched || !_mounted) co_return false;

  if (const auto first = home_rules::nextUnhiddenIndexFrom(_doc.cues(), 0)) {
    moveNeedleTo(*first + 1, true);
    logI("SHOW_NAV", "→ Executando 1ª célula visível: " + _doc.cues()[static_cast<std::size_t>(*first)].title());
    SleepAwaiter settling = sleepFor(_loop, kNavigationSettleMs);
    co_await settling;
    if (!alive || !_mounted) co_return false;
    if (_transport.acceptedStops() == stops) {
      Task<void> running = runFirstCellOfNewPlaylist();
      co_await std::move(running);
      if (!alive) co_return false;
    }
  }
  showNotice(NoticeText::of(&AppLocalizations::positionedAt, name));
  co_return true;
}

// A page turn reached from inside a GO step (the end of the list, an instant chain reaching
// it, a turn-page cell) finds the re-entry guard held by that step: its first cell then runs
// as soon as the step has released the guard, as it does on the 150 ms path.
Task<void> CorvaneHomePageState::runFirstCellOfNewPlaylist() {
  if (_transport.guards().state().goLogicRunning()) {
    _transport.deferFirstCellGo(_doc.currentPlaylistId());
    co_return;
  }
  Task<bool> going = executeGoLogic(false);
  co_await std::move(going);
}

void CorvaneHomePageState::runDeferredFirstCellGo() {
  const std::optional<DeferredFirstCellGo> deferred = _transport.takeDeferredFirstCellGo();
  if (!deferred) return;
  const DeferredFirstCellGo pending = *deferred;
  const auto stillWanted = [this, pending] {
    return _mounted && pending.stops == _transport.acceptedStops() && pending.playlistId == _doc.currentPlaylistId();
  };
  if (!stillWanted()) return;
  _loop.post([alive = _alive.token(), stillWanted, this] {
    if (!alive || !stillWanted()) return;
    Task<bool> going = executeGoLogic(false);
    spawn(discarding(std::move(going)));
  });
}

Task<bool> CorvaneHomePageState::switchPlaylist(std::string playlistId, std::optional<PlaylistNames> playlists,
                                                bool saveCurrent) {
  const AliveToken alive = _alive.token();
  if (playlistId.empty()) co_return false;
  Task<AsyncMutex::Guard> turn = _listTurn.lock();
  AsyncMutex::Guard held = co_await std::move(turn);
  if (!alive) co_return false;
  // A list read empty and not edited since, or no open playlist, holds nothing to keep: the
  // switch goes on without writing it.
  if (saveCurrent && !_doc.emptyReadGuard() && !_doc.currentPlaylistId().empty()) {
    Task<bool> saving = savePlaylist();
    const bool saved = co_await std::move(saving);
    if (!alive || !saved) co_return false;
  }
  const PlaylistNames names = playlists ? *playlists : _doc.playlists();
  bool ok = false;
  Task<std::optional<LoadedPlaylist>> loading = loadPlaylistCues(playlistId);
  std::optional<LoadedPlaylist> cues = co_await std::move(loading);
  if (!alive) co_return false;
  if (cues) {
    Task<bool> indexing = savePlaylistIndex(playlistId, names);
    ok = co_await std::move(indexing);
    if (!alive) co_return false;
  }
  if (!ok) {
    showNotice(NoticeText::of(&AppLocalizations::newPlaylistCouldNot), {.isError = true, .requiresUserAction = true});
    co_return false;
  }
  if (playlists) _doc.setPlaylists(*playlists);
  Task<void> applying = applyLoadedPlaylist(playlistId, std::move(cues->cues), cues->revision);
  co_await std::move(applying);
  if (!alive) co_return false;
  _deps.playlistBloc->add(PlaylistIndexUpdated{playlistId, _doc.playlists()});
  co_return true;
}

}  // namespace corvane
