// The open playlist: applying a loaded list, reading one for a switch, saving (at once or
// debounced) and the playlist index.
#include <exception>
#include <filesystem>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/home_preferences_service.h"
#include "app/texts/app_localizations.h"

namespace corvane {

Task<void> CorvaneHomePageState::applyLoadedPlaylist(std::string playlistId, std::vector<SimpleCue> loaded,
                                                     PlaylistRevision revision) {
  const AliveToken alive = _alive.token();
  // The repair's file tests wait on the disk: on the pool, while the loop goes on.
  Task<AutoCorrectResult> correcting = _guardian.autoCorrectInBackground(std::move(loaded));
  AutoCorrectResult corrected = co_await std::move(correcting);
  if (!alive) co_return;
  if (corrected.corrections > 0) {
    logI("LOAD_PL",
         "🛡️ AutoCorrect: " + std::to_string(corrected.corrections) + " correções aplicadas ao carregar");
  }
  resetExecutionState();
  _guardian.cancelAllPlays();

  // An empty read may be a damaged file the storage could not recover: the document keeps
  // automatic saves off it (and its backup) until an edit or the operator's confirmation.
  _doc.open(playlistId, std::move(corrected.cues), revision);
  _f.isLoading = false;
  _deps.playlistBloc->add(CuesBulkSet{_doc.cues()});
  requestRebuild();
  _f.playlistLoaded = true;
  registerPlaylistMemory();

  int position = 1;
  if (!_doc.cues().empty()) {
    const int i = std::clamp(_transport.needle() - 1, 0, cueCount() - 1);
    const auto unhidden = home_rules::nextUnhiddenIndexFrom(_doc.cues(), i);
    position = unhidden ? *unhidden + 1 : 1;
  }
  moveNeedleTo(position, true, true);
  logI("LOAD_PL", "✅o. Playlist carregada (" + std::to_string(cueCount()) + " cues)");
  if (corrected.corrections > 0) {
    Task<void> persisting = persistAutoCorrections(playlistId, _doc.cues(), revision);
    spawn(std::move(persisting));
  }
}

Task<void> CorvaneHomePageState::persistAutoCorrections(std::string playlistId, std::vector<SimpleCue> cues,
                                                        PlaylistRevision revision) {
  const AliveToken alive = _alive.token();
  if (playlistId.empty()) co_return;
  std::exception_ptr error;
  bool changedElsewhere = false;
  try {
    Task<void> writing = _deps.playlists->saveEditedPlaylist(playlistId, std::move(cues), revision);
    co_await std::move(writing);
  } catch (const PlaylistChangedElsewhereError&) {
    changedElsewhere = true;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  if (changedElsewhere) {
    // The corrections stay in the open list; its next save meets the same refusal and reads
    // the playlist again.
    logW("SAVE_PL", "Autocorreção não persistida em " + playlistId + ": a playlist foi alterada em outro lugar.");
    co_return;
  }
  if (error) {
    logE("SAVE_PL", "Falha ao persistir autocorreção em " + playlistId + ": " + describeException(error));
    if (_mounted)
      showNotice(NoticeText::of(&AppLocalizations::playlistCouldNotBe), {.isError = true, .requiresUserAction = true});
    co_return;
  }
  logI("LOAD_PL", "🛡️ Autocorreção persistida em " + playlistId);
  if (_mounted) showNotice(NoticeText::of(&AppLocalizations::incompatibleSettingsInThis));
}

void CorvaneHomePageState::registerPlaylistMemory() {
  std::vector<CueMemoryInfo> infos;
  infos.reserve(_doc.cues().size());
  for (int i = 0; i < cueCount(); ++i) {
    const SimpleCue& c = _doc.cues()[static_cast<std::size_t>(i)];
    infos.push_back(CueMemoryInfo{
        c.id(), AudioFingerprint{c.path(), c.startAt() > 0 ? c.startAt() : 0.0, c.endAt() > 0 ? c.endAt() : 0.0}, i,
        c.type() == CueType::audio && !c.path().empty()});
  }
  _audio.memoryManager().analyzePlaylist(std::move(infos));
  logI("MEMORY", "Y⚠️ Playlist registrada no memory manager (" + std::to_string(cueCount()) + " cues)");
}

Task<std::optional<LoadedPlaylist>> CorvaneHomePageState::loadPlaylistCues(std::string playlistId) {
  const AliveToken alive = _alive.token();
  std::optional<LoadedPlaylist> loaded;
  std::exception_ptr error;
  try {
    Task<std::optional<LoadedPlaylist>> loading = _deps.playlists->openPlaylist(playlistId);
    loaded = co_await std::move(loading);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return std::nullopt;
  if (error) {
    logE("LOAD_PL", "Erro ao carregar: " + describeException(error));
    co_return std::nullopt;
  }
  if (!loaded) {
    if (_mounted) showNotice(NoticeText::of(&AppLocalizations::loadedPlaylistIsEmpty), {.isError = true});
    logE("LOAD_PL", "Falha de leitura: estado em memória preservado e save bloqueado.");
    co_return std::nullopt;
  }
  if (loaded->cues.empty()) {
    logI("LOAD_PL", "⚠️ Playlist carregada vazia — pode ser resultado de recuperação S3.3");
    // A list saved empty on purpose (a playlist just created) is no sign of damage.
    if (_mounted && !loaded->savedEmpty)
      showNotice(NoticeText::of(&AppLocalizations::loadedPlaylistIsEmpty), {.isError = true});
  }
  co_return loaded;
}

Task<bool> CorvaneHomePageState::savePlaylist() {
  const AliveToken alive = _alive.token();
  if (!_f.dataLoaded || !_f.playlistLoaded) {
    logW("SAVE_PL", "Salvamento ignorado: playlist ainda não foi carregada com sucesso.");
    co_return false;
  }
  if (_doc.currentPlaylistId().empty()) {
    logW("SAVE_PL", "Salvamento ignorado: nenhuma playlist ativa.");
    co_return false;
  }
  if (_doc.emptyReadGuard()) {
    logW("SAVE_PL", "Salvamento ignorado: playlist lida vazia, aguardando edição ou confirmação.");
    co_return false;
  }
  const std::string playlistId = _doc.currentPlaylistId();
  std::exception_ptr error;
  bool changedElsewhere = false;
  try {
    _doc.refreshTitles();
    Task<void> writing = _deps.playlists->saveEditedPlaylist(playlistId, _doc.cues(), _doc.revision());
    co_await std::move(writing);
  } catch (const PlaylistChangedElsewhereError&) {
    changedElsewhere = true;
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return false;
  if (changedElsewhere) {
    // The list as it stands now, edits made while the save waited included.
    Task<bool> recovering = recoverRefusedSave(playlistId, _doc.cues());
    const bool recovered = co_await std::move(recovering);
    co_return recovered;
  }
  if (error) {
    logE("SAVE_PL", "Erro ao salvar: " + describeException(error));
    showNotice(NoticeText::of(&AppLocalizations::playlistCouldNotBe), {.isError = true, .requiresUserAction = true});
    co_return false;
  }
  logI("SAVE_PL", "✅ Playlist salva (via Repository).");
  co_return true;
}

Task<bool> CorvaneHomePageState::recoverRefusedSave(std::string playlistId, std::vector<SimpleCue> refused) {
  const AliveToken alive = _alive.token();
  logW("SAVE_PL", "Playlist " + playlistId + " alterada em outro lugar desde a leitura: salvamento recusado.");
  std::string shown;
  // A few rounds at most: an edit made while the copy was written or the playlist read again
  // is kept in a copy of its own before the list read again replaces it.
  for (int round = 0;; ++round) {
    // First the list is kept where a person can take it from: nothing of it is dropped.
    std::string kept;
    std::exception_ptr keepError;
    try {
      std::vector<SimpleCue> keeping = refused;
      Task<std::string> writing = _deps.playlists->keepRefusedList(playlistId, std::move(keeping));
      kept = co_await std::move(writing);
    } catch (...) {
      keepError = std::current_exception();
    }
    if (!alive) co_return false;
    if (keepError) {
      // Still only in memory: it stays open, and the next save tries to keep it again.
      logE("SAVE_PL", "Falha ao guardar a lista recusada de " + playlistId + ": " + describeException(keepError));
      showNotice(NoticeText::of(&AppLocalizations::playlistCouldNotBe), {.isError = true, .requiresUserAction = true});
      co_return false;
    }
    logW("SAVE_PL", "Lista recusada guardada em " + kept);
    // The notice names it from the data folder on ("CorvaneData/Backups/..."), which fits the
    // banner where the whole path would be cut.
    shown = kept;
    try {
      Task<std::string> locating = _deps.playlists->playlistsDirectory();
      const std::filesystem::path playlists = co_await std::move(locating);
      const std::filesystem::path relative =
          std::filesystem::path(kept).lexically_relative(playlists.parent_path().parent_path());
      if (!relative.empty() && *relative.begin() != "..") shown = relative.generic_string();
    } catch (...) {
      // The whole path, then.
    }
    if (!alive) co_return false;
    // Then the screen takes the playlist as it is now, and the next save is based on it.
    Task<std::optional<LoadedPlaylist>> reading = loadPlaylistCues(playlistId);
    std::optional<LoadedPlaylist> current = co_await std::move(reading);
    if (!alive) co_return false;
    if (_doc.currentPlaylistId() != playlistId) break;
    if (!current) {
      // Read as none: when the library no longer holds it (trashed, merged), nothing is left
      // to edit there; the screen goes on with a playlist that is.
      Task<bool> turning = turnFromGonePlaylist(playlistId);
      co_await std::move(turning);
      if (!alive) co_return false;
      break;
    }
    if (_doc.cues() != refused && round < 2) {
      refused = _doc.cues();
      continue;
    }
    Task<void> applying = applyLoadedPlaylist(playlistId, std::move(current->cues), current->revision);
    co_await std::move(applying);
    if (!alive) co_return false;
    break;
  }
  if (_mounted) {
    showNotice(NoticeText::of(&AppLocalizations::playlistChangedElsewhere, shown),
               {.isError = true, .requiresUserAction = true});
  }
  co_return true;
}

Task<bool> CorvaneHomePageState::turnFromGonePlaylist(std::string goneId) {
  const AliveToken alive = _alive.token();
  std::optional<PlaylistIndexSnapshot> index;
  try {
    Task<std::optional<PlaylistIndexSnapshot>> reading = readPlaylistIndex();
    index = co_await std::move(reading);
  } catch (...) {
    logW("LOAD_PL", "Índice de playlists ilegível: " + describeException(std::current_exception()));
  }
  if (!alive) co_return false;
  // Still listed (damaged, not gone), or no index to go by: the screen stays where it is.
  if (!index || index->playlists.contains(goneId) || _doc.currentPlaylistId() != goneId) co_return false;
  logW("LOAD_PL", "Playlist " + goneId + " não existe mais na biblioteca.");
  std::vector<std::string> candidates;
  if (index->activeId && index->playlists.contains(*index->activeId)) candidates.push_back(*index->activeId);
  for (const auto& [id, name] : index->playlists) {
    if (candidates.empty() || id != candidates.front()) candidates.push_back(id);
  }
  const PlaylistNames names = index->playlists;
  for (const std::string& id : candidates) {
    Task<std::optional<LoadedPlaylist>> opening = loadPlaylistCues(id);
    std::optional<LoadedPlaylist> opened = co_await std::move(opening);
    if (!alive) co_return false;
    if (_doc.currentPlaylistId() != goneId) co_return false;
    if (!opened) continue;
    _doc.setPlaylists(names);
    Task<void> applying = applyLoadedPlaylist(id, std::move(opened->cues), opened->revision);
    co_await std::move(applying);
    if (!alive) co_return false;
    _deps.playlistBloc->add(PlaylistIndexUpdated{id, names});
    Task<bool> indexing = savePlaylistIndex(id, names);
    co_await std::move(indexing);
    co_return true;
  }
  // No playlist opens: none is open, and nothing is written under the gone id.
  _doc.setPlaylists(names);
  _doc.close();
  _transport.placeNeedle(1);
  requestRebuild();
  _deps.playlistBloc->add(CuesBulkSet{});
  _deps.playlistBloc->add(PlaylistIndexUpdated{"", names});
  co_return true;
}

void CorvaneHomePageState::scheduleSave() {
  _doc.scheduleSave();
}

Task<bool> CorvaneHomePageState::savePlaylistIndex(std::string activeId, PlaylistNames playlists) {
  const AliveToken alive = _alive.token();
  std::exception_ptr error;
  try {
    if (!_deps.savePlaylistIndex) throw std::runtime_error("no playlist index store");
    PlaylistIndexSnapshot snapshot{activeId, std::move(playlists)};
    Task<void> writing = _deps.savePlaylistIndex(std::move(snapshot));
    co_await std::move(writing);
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return false;
  if (error) {
    logW("PLAYLIST_IDX", "savePlaylistIndex falhou (id=" + activeId + "): " + describeException(error));
    co_return false;
  }
  co_return true;
}

bool CorvaneHomePageState::acceptsCueEdits() const {
  return _f.playlistLoaded && !_doc.currentPlaylistId().empty();
}

void CorvaneHomePageState::confirmEmptyPlaylist() {
  _doc.markEdited();
}

void CorvaneHomePageState::replaceCueAt(int index, const SimpleCue& cue) {
  if (!_doc.replace(index, cue)) return;
  requestRebuild();
  _deps.playlistBloc->add(CueUpdated{index, cue});
}

}  // namespace corvane
