// Imports, exports and the trash of the show manager. Exports are built in a private work
// folder (mode 0700) and copied to where the operator chose; the work folder goes in every
// case, and a failed or cancelled save leaves nothing at the destination.

#include <filesystem>
#include <stdexcept>

#include "app/library/bundles/act_folder_export.h"
#include "app/library/bundles/playlist_bundle_service.h"
#include "app/library/bundles/show_bundle_service.h"
#include "app/library/act_manager_service.h"
#include "app/manager/export_files.h"
#include "app/manager/show_manager_screen_state.h"
#include "app/manager/show_manager_texts.h"
#include "app/storage/corvane_storage_service.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// An exception_ptr can only be read by throwing it again. It must not be null; the exports below
// test their stored failure before calling this.
std::string whatOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

}  // namespace

// --- saving an export where the operator chose ---

Task<std::optional<std::string>> ShowManagerScreenState::saveExport(std::string builtFile) {
  // None means that nothing was saved because the operator cancelled, declined to replace a file,
  // or the screen went away. A failing copy throws instead, and the calling export catches it and
  // shows an error.
  if (!_mounted || !_prompts) co_return std::nullopt;
  auto asking = _prompts->pickSaveLocation(fs::path(builtFile).filename().string());
  std::optional<std::string> destination = co_await std::move(asking);
  if (!destination || destination->empty()) co_return std::nullopt;
  fs::path source = builtFile;
  fs::path target = *destination;
  // The dialog does not ask itself (its question would run a nested event loop): asked here.
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // The screen may have changed while the save dialog was open, so the prompts are tested again
    // before they are used for the question.
    if (!_prompts) co_return std::nullopt;
    auto askingReplace = _prompts->confirm(_texts->replaceExistingFile(),
                                    _texts->replaceExistingFileQuestion(target.filename().string()), _texts->managerReplaceFile(),
                                    ConfirmStyle::destructive);
    const bool replace = co_await std::move(askingReplace);
    if (!replace || !_mounted) co_return std::nullopt;
  }
  // The lambda holds its own copies of both paths, as it runs outside the loop while this
  // coroutine is suspended.
  auto copying = runInBackground(*_deps.loop, [source, target] { export_files::saveCopy(source, target); });
  co_await std::move(copying);
  co_return destination;
}

// Builds the bundle in a work folder, lets saveExport copy it out, then removes the folder.
// Success, cancel and failure all run through the same cleanup at the end, which is why the
// exception is stored and reported later. With neither a failure nor a saved path, the export ends
// without a further notice.
Task<void> ShowManagerScreenState::exportPlaylist(std::string playlistId) {
  const std::string name = nameOf(playlistId, "Playlist");
  setBusy(_texts->preparingExport(), 0.0);
  fs::path work;
  std::optional<std::string> savedTo;
  std::string summary;
  std::exception_ptr failure;
  try {
    work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_export_");
    PlaylistBundleService bundles(*_deps.loop, *_deps.storage, work, {},
                                  _deps.bundleVision ? _deps.bundleVision() : BundleVision{});
    auto progress = [this](std::int64_t done, std::int64_t total, const std::string& text) {
      setBusyProgress(text, total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
    };
    Task<BundleResult> exporting = bundles.exportBundle(progress, playlistId, name, _config.playlistsDir);
    BundleResult result = co_await std::move(exporting);
    // A bundle can also fail without throwing. The notice is given here, and savedTo stays empty,
    // so no success notice follows.
    if (!result.success || !result.path) {
      showNotice(result.msg, true);
    } else if (_mounted) {
      // Passing the current progress back changes the text and leaves the bar where it is.
      setBusyProgress(_texts->openingShareSheet(), _busyProgress);
      summary = result.msg;
      Task<std::optional<std::string>> saving = saveExport(*result.path);
      savedTo = co_await std::move(saving);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Only now may the folder go: saveExport reads the built file from it and has finished by this
  // point. If making the folder threw, the path is still empty.
  export_files::removeQuietly(work);
  if (failure) {
    showNotice(_texts->exportError(whatOf(failure)), true);
  } else if (savedTo) {
    showNotice(summary, false, savedTo);
  }
  clearBusy(true);
}

// Follows the same course as exportPlaylist, but the bundle service reports bare counts, so the
// progress text is made here from the number of playlists.
Task<void> ShowManagerScreenState::exportShow(std::string showId) {
  auto show = findShow(showId);
  if (!show) co_return;
  setBusy("Exportando show \"" + show->name() + "\"...", 0.0);
  fs::path work;
  std::optional<std::string> savedTo;
  std::exception_ptr failure;
  try {
    work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_export_");
    ShowBundleService bundles(*_deps.loop, *_deps.storage, work);
    const std::int64_t playlists = static_cast<std::int64_t>(show->playlistIds().size());
    auto progress = [this, playlists](std::int64_t done, std::int64_t total) {
      // The total tells the two phases apart. For a show with 3 playlists, a total of 4 means that
      // playlists are being gathered; another total is taken as the archive's byte count and shown
      // as a percentage.
      const bool writing = total != playlists + 1;
      setBusyProgress(manager_texts::showExportProgressText(done, total, writing),
                      total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
    };
    // A copy of the names in this coroutine's frame, so that it outlives the export awaited below.
    std::map<std::string, std::string> names;
    for (const auto& [id, name] : _localPlaylists) names[id] = name;
    Task<ShowBundleExport> exporting = bundles.exportShowBundle(progress, names, _config.playlistsDir, *show);
    ShowBundleExport built = co_await std::move(exporting);
    if (_mounted) {
      setBusyProgress(_texts->openingShareSheet(), _busyProgress);
      Task<std::optional<std::string>> saving = saveExport(built.path);
      savedTo = co_await std::move(saving);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  export_files::removeQuietly(work);
  if (failure) {
    showNotice(_texts->errorExportingShow(whatOf(failure)), true);
  } else if (savedTo) {
    showNotice(_texts->showWithPlaylists(show->name(), static_cast<std::int64_t>(show->playlistIds().size())), false,
               savedTo);
  }
  clearBusy(true);
}

Task<void> ShowManagerScreenState::exportAct(std::string playlistId, int actIndex) {
  auto cues = _cuesCache.find(playlistId);
  auto acts = _actsCache.find(playlistId);
  // The act is found by its index in the cached list, so both the cues and the acts of the
  // playlist must already have been read. Otherwise the call ends without a notice.
  if (cues == _cuesCache.end() || acts == _actsCache.end() || actIndex < 0 ||
      actIndex >= static_cast<int>(acts->second.size()))
    co_return;
  // A copy, because the title is needed after the awaits below, when the cache entry may have been
  // replaced.
  const ActBlock act = acts->second[static_cast<std::size_t>(actIndex)];
  if (act.isLoose()) {
    showNotice(_texts->cellsWithoutActCannotExport());
    co_return;
  }
  std::vector<SimpleCue> actCues = _deps.acts->actCues(cues->second, actIndex);
  // Returns before setBusy, so there is no busy state to clear.
  if (actCues.empty()) co_return;
  // Taken now because actCues is moved into the export below, while the final notice still needs
  // the number.
  const auto count = static_cast<std::int64_t>(actCues.size());
  setBusy("Exportando \"" + act.title + "\"...");
  fs::path work;
  fs::path actWork;
  std::optional<std::string> savedTo;
  std::exception_ptr failure;
  try {
    work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_export_");
    const fs::path playlistFolder = fs::path(_config.playlistsDir) / playlistId;
    Task<std::string> zipping =
        ActFolderExport::exportActZip(*_deps.loop, std::move(actCues), act.title, playlistFolder, work, actWork);
    const std::string zip = co_await std::move(zipping);
    if (_mounted) {
      setBusyProgress(_texts->openingShareSheet(), _busyProgress);
      Task<std::optional<std::string>> saving = saveExport(zip);
      savedTo = co_await std::move(saving);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  export_files::removeQuietly(work);
  if (failure) {
    showNotice(_texts->errorExportingAct(whatOf(failure)), true);
  } else if (savedTo) {
    showNotice(_texts->actWithCells(act.title, count), false, savedTo);
  }
  clearBusy(false);
}

// --- trash ---

Task<void> ShowManagerScreenState::showTrash() {
  if (_busy) co_return;
  Task<std::vector<PlaylistTrashEntry>> listing = _dataSafety.listTrash();
  std::vector<PlaylistTrashEntry> entries;
  try {
    entries = co_await std::move(listing);
  } catch (...) {
    // A listing that fails is treated as an empty trash, and the picker still opens.
    entries.clear();
  }
  if (!_mounted || !_prompts) co_return;
  std::vector<ShowManagerChoice> choices;
  // The choices keep the order of entries, since the picker answers with an index that is looked
  // up in that list.
  for (const auto& entry : entries) choices.push_back({entry.playlistId, entry.name, entry.playlistId});
  auto asking = _prompts->pickTrashEntry(std::move(choices));
  std::optional<int> picked = co_await std::move(asking);
  if (!picked || *picked < 0 || *picked >= static_cast<int>(entries.size())) co_return;
  const PlaylistTrashEntry entry = entries[static_cast<std::size_t>(*picked)];
  // Covers what the restore writes: the index of shows, the index of playlists and the playlist
  // itself. The turns are held until this coroutine ends and are handed to the steps that write.
  Task<ActionTurns> waiting =
      takeTurns({TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::playlist(entry.playlistId)});
  const ActionTurns turns = co_await std::move(waiting);
  bool failed = false;
  try {
    // The files come first: if this throws, the name list and the shows are left as they were. The
    // playlist is then named and attached in memory before the flush and the index write store
    // those changes.
    Task<void> restoring = _dataSafety.restoreFromTrash(entry, turns.get());
    co_await std::move(restoring);
    _localPlaylists.set(entry.playlistId, entry.name);
    std::optional<std::string> firstShow;
    // Only the first of the entry's shows is passed on; an entry without shows passes none.
    if (!entry.showIds.empty()) firstShow = entry.showIds.front();
    _deps.shows->attachRestoredPlaylist(entry.name, firstShow, entry.showName,
                                        entry.origin == PlaylistTrashOrigin::show, entry.playlistId, entry.position);
    Task<void> flushing = _deps.shows->flush(turns.get());
    co_await std::move(flushing);
    Task<void> index = persistPlaylistIndex(turns.get());
    co_await std::move(index);
  } catch (...) {
    failed = true;
  }
  // Reached after success and failure alike, because the catch above only sets a flag.
  redraw();
  showNotice(failed ? _texts->operationCouldNotBe() : _texts->playlistRestored(), failed);
}

}  // namespace corvane
