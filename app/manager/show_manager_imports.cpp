// The Import button: playlist and show bundles, AudioCues backups (a cue file or a zip) and
// repertoire files of The Pleck. Each successful road ends with a new active show, both
// indexes saved, a notice and the page closed on the imported playlist.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/library/bundles/amf3_reader.h"
#include "app/library/bundles/audiocues_import_service.h"
#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/playlist_bundle_service.h"
#include "app/library/bundles/pleck_document.h"
#include "app/library/bundles/sha256.h"
#include "app/library/bundles/show_bundle_service.h"
#include "app/manager/export_files.h"
#include "app/manager/show_manager_screen_state.h"
#include "app/manager/show_manager_texts.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/safe_paths.h"
#include "base/background.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes of
// accented letters can have as plain char.
std::string lowerText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The extension is compared with its dot and in lower case, so "Song.MP3" matches ".mp3".
bool audioExtension(const fs::path& path) {
  static const std::set<std::string> kAudio{".mp3", ".m4a", ".wav", ".ogg", ".aac", ".flac", ".wma"};
  return kAudio.count(lowerText(path.extension().string())) > 0;
}

// Offers the cue file's own folder as a source of sounds if at least one audio file lies directly
// in it; subfolders are not searched. A folder that cannot be read counts as having none.
std::optional<std::string> audioFolderOf(const fs::path& cueFile) {
  std::error_code ec;
  const fs::path folder = cueFile.parent_path();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && audioExtension(it->path())) return folder.string();
  }
  return std::nullopt;
}

// An exception_ptr gives access to its text only by being thrown again. Something not derived from
// std::exception becomes "?".
std::string messageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

// Counts distinct file names, not cues: a sound used by three cues counts once.
struct CopiedAudio {
  int copied = 0;
  int missing = 0;
};

// Copies the wanted sounds from the folder into the playlist's media (a file already there
// counts as copied).
CopiedAudio copyWantedAudio(const fs::path& audioFolder, const fs::path& media, std::set<std::string> wanted) {
  // The set was taken by value so that found names can be struck off, and what remains is what is
  // missing. With a, b and c wanted and only a and c in the folder, the result is 2 copied and 1
  // missing.
  CopiedAudio out;
  std::error_code ec;
  for (fs::directory_iterator it(audioFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // Names must match exactly, including case: "a.MP3" does not serve a cue that wants "a.mp3".
    if (!wanted.count(name)) continue;
    const fs::path target = media / name;
    // A failed copy throws and ends the import, whereas an error while listing the folder just
    // ends the loop and leaves the remaining names counted as missing.
    if (!fs::exists(target, ec)) fs::copy_file(it->path(), target);
    wanted.erase(name);
    ++out.copied;
  }
  out.missing = static_cast<int>(wanted.size());
  return out;
}

// Reads a whole file within the size limit. The size is checked before opening, so that a huge
// file is refused without being read, and again on the bytes received, because the file can change
// in between.
std::string readLimited(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0 || size > PleckDocument::kMaxFileBytes) throw PleckImportException("size");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.filename().string());
  // One byte more than the limit makes an overrun visible: with a limit of 10 and a file that has
  // grown to 12, 11 bytes arrive and the check below refuses them.
  std::string bytes(PleckDocument::kMaxFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty() || bytes.size() > PleckDocument::kMaxFileBytes) throw PleckImportException("size");
  return bytes;
}

// Copies one picked sound into the media folder through "<name>.copying", checked by its
// SHA-256 before it takes its final name.
void copyChecked(const fs::path& source, const fs::path& target) {
  // The source is hashed before the copy, so a source that changes while it is being copied also
  // shows up as a difference.
  const auto before = sha256OfFile(source);
  if (!before) throw std::runtime_error("Cannot read " + source.filename().string());
  fs::path partial = target;
  // Appends to the name without a separator: "song.mp3" becomes "song.mp3.copying".
  partial += ".copying";
  // Overwriting is allowed because an interrupted copy may have left a partial file of the same
  // name.
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing);
  const auto after = sha256OfFile(partial);
  if (!after || *after != *before) {
    std::error_code ec;
    fs::remove(partial, ec);
    throw PleckImportException("copy");
  }
  // Both names are in the same folder, so the sound appears under its final name complete and
  // already checked.
  fs::rename(partial, target);
}

}  // namespace

// Entry point of the button and the last stop for errors. The show and AudioCues roads report
// their own failures and return normally; what the other roads throw is turned into a notice here.
// The page may be closed by then, so the busy state is cleared only while it is mounted.
Task<void> ShowManagerScreenState::importFromFile() {
  if (_busy || !_prompts) co_return;
  auto picking = _prompts->pickImportFile();
  std::optional<std::string> path = co_await std::move(picking);
  if (!path || path->empty()) co_return;
  std::optional<std::string> error;
  try {
    Task<void> importing = importChosenFile(*path);
    co_await std::move(importing);
  } catch (const PleckImportException& e) {
    // The code thrown by the reading and copying helpers picks the text; any other code is
    // reported as an unreadable file.
    if (e.code() == "size") {
      error = _texts->pleckFileExceedsMb();
    } else if (e.code() == "copy") {
      error = _texts->mp3CouldNotBe();
    } else {
      error = _texts->couldNotReadPleck();
    }
  } catch (const std::exception& e) {
    error = _texts->errorImporting(e.what());
  }
  if (error) showNotice(*error, true);
  if (_mounted) clearBusy(true);
}

// Picks the road by extension where that is enough and by content otherwise. A .txt or .json file
// must also prove to be a backup; a file with any other extension except .pleck is examined as a
// bundle.
Task<void> ShowManagerScreenState::importChosenFile(std::string path) {
  const std::string extension = lowerText(fs::path(path).extension().string());
  if (extension == ".pleck") {
    Task<void> road = importPleckFile(path);
    co_await std::move(road);
    co_return;
  }
  if (extension == ".txt" || extension == ".json") {
    auto checking = runInBackground(*_deps.loop, [path] { return AudioCuesImportService::isAudioCuesJson(path); });
    const bool isBackup = co_await std::move(checking);
    if (!isBackup) {
      showNotice(_texts->formatNotRecognizedExpectedBackup(), true);
      co_return;
    }
    // Sounds lying beside the cue file are offered along with it; without any, the cues are
    // imported alone.
    Task<void> road = importAudioCues(path, audioFolderOf(path));
    co_await std::move(road);
    co_return;
  }
  setBusy(_texts->checkingFile(), 0.0);
  auto detecting = runInBackground(*_deps.loop, [path] { return detectBundleKind(path); });
  const std::optional<std::string> kind = co_await std::move(detecting);
  // Comparing an empty optional with a text gives false, so an undetected kind falls through to
  // the notice at the end.
  if (kind == "show") {
    Task<void> road = importShowBundle(path);
    co_await std::move(road);
  } else if (kind == "playlist") {
    Task<void> road = importPlaylistBundle(path);
    co_await std::move(road);
  } else if (kind == "audiocues_zip") {
    // The extracted sounds stay in this folder until the import has copied them, so the folder is
    // removed only after that road has finished.
    const fs::path work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_import_");
    const std::int64_t now = _deps.loop->wallNow();
    auto extracting =
        runInBackground(*_deps.loop, [path, work, now] { return AudioCuesImportService::extractZip(path, work, now); });
    std::optional<AudioCuesZipExtraction> extraction;
    std::exception_ptr failure;
    try {
      extraction = co_await std::move(extracting);
      if (extraction) {
        Task<void> road = importAudioCues(extraction->cuesPath, extraction->audioDirectory);
        co_await std::move(road);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Removed before the failure is thrown on, so neither success nor an error leaves extracted
    // files behind.
    export_files::removeQuietly(work);
    if (failure) std::rethrow_exception(failure);
    // An empty result without an exception means that the zip was not accepted as a backup.
    if (!extraction) showNotice(_texts->formatNotRecognizedExpectedZip(), true);
  } else {
    showNotice(_texts->formatNotRecognizedExpectedZip(), true);
  }
}

// Verifies a playlist bundle, imports it and gives it a show of its own. A refusal by the bundle
// service is shown as a notice here, while an exception is kept until the work folder is gone and
// then passed to the caller.
Task<void> ShowManagerScreenState::importPlaylistBundle(std::string path) {
  const fs::path work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_import_");
  std::exception_ptr failure;
  try {
    PlaylistBundleService bundles(*_deps.loop, *_deps.storage, work, {},
                                  _deps.bundleVision ? _deps.bundleVision() : BundleVision{});
    // Capturing the service by reference is sound because it lives in this coroutine's frame,
    // which stays alive while the result is awaited.
    auto verifying = runInBackground(*_deps.loop, [&bundles, path] { return bundles.verifyBundle(path); });
    BundleResult check = co_await std::move(verifying);
    if (!check.success) {
      showNotice(check.msg, true);
    } else {
      auto progress = [this](std::int64_t done, std::int64_t total, const std::string& text) {
        // A total of 0 would divide by zero, so it shows an empty bar; 3 of 12 gives 0.25.
        setBusyProgress(text, total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
      };
      Task<BundleResult> importing = bundles.importBundle(progress, _config.playlistsDir, path);
      BundleResult result = co_await std::move(importing);
      if (!result.success || !result.path) {
        showNotice(result.msg, true);
      } else {
        // On success the result's fields carry other things than their names say: the path holds
        // the new playlist's id and the message holds its name.
        const std::string id = *result.path;
        const std::string name = result.msg;
        const Show show = _deps.shows->createShow(name);
        _deps.shows->addPlaylistToShow(show.id(), id);
        _deps.shows->setActiveShow(show.id());
        // The show is saved before the playlist index, and both before the success notice and the
        // closing of the page.
        Task<void> saving = _deps.shows->save();
        co_await std::move(saving);
        _localPlaylists.set(id, name);
        _currentActiveId = id;
        redraw();
        Task<void> index = persistPlaylistIndex();
        co_await std::move(index);
        showNotice(_texts->showImportedSuccessfully(name));
        if (_mounted) closePage();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  export_files::removeQuietly(work);
  if (failure) std::rethrow_exception(failure);
}

// Imports a show with its playlists, which receive new ids on the way. Unlike the playlist road it
// reports its own failure and throws nothing on.
Task<void> ShowManagerScreenState::importShowBundle(std::string path) {
  setBusy(_texts->importingShow(), 0.0);
  const fs::path work = export_files::makePrivateFolder(_deps.temporaryRoot, "corvane_import_");
  std::exception_ptr failure;
  try {
    ShowBundleService bundles(*_deps.loop, *_deps.storage, work);
    auto progress = [this](std::int64_t done, std::int64_t total) {
      // The text is given one less than the total while the bar uses the total itself: with 2 done
      // of 5, the text gets 2 and 4 and the bar stands at 0.4.
      setBusyProgress(_texts->importingPlaylist(done, total - 1),
                      total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
    };
    Task<ShowImportOutcome> importing = bundles.importShowBundle(progress, _config.playlistsDir, path);
    ShowImportOutcome outcome = co_await std::move(importing);
    for (const auto& [id, name] : outcome.playlistNames) _localPlaylists.set(id, name);
    OrderedMap<std::string, std::string> idMap;
    // The show's JSON still names the playlists by their old ids; this map lets the import replace
    // them with the new ones.
    for (const auto& [from, to] : outcome.playlistIdMap) idMap.set(from, to);
    const std::string showId = _deps.shows->importShow(outcome.showJson, idMap);
    _deps.shows->setActiveShow(showId);
    std::vector<std::string> oldIds;
    // The JSON comes from the imported file, so its shape is checked: a missing field or one of
    // the wrong type yields no ids, and entries that are not strings are skipped.
    if (auto it = outcome.showJson.find("playlist_ids"); it != outcome.showJson.end() && it->is_array()) {
      for (const auto& id : *it) {
        if (id.is_string()) oldIds.push_back(id.get<std::string>());
      }
    }
    if (!oldIds.empty()) {
      // The first playlist in the show's own order becomes the active one, translated from its old
      // id. If it has no new id, the active playlist stays as it was.
      if (auto mapped = outcome.playlistIdMap.find(oldIds.front()); mapped != outcome.playlistIdMap.end()) {
        _currentActiveId = mapped->second;
      }
    }
    Task<void> saving = _deps.shows->save();
    co_await std::move(saving);
    Task<void> index = persistPlaylistIndex();
    co_await std::move(index);
    std::string name = _texts->importedShow();
    if (auto it = outcome.showJson.find("name"); it != outcome.showJson.end() && it->is_string()) name = it->get<std::string>();
    if (_mounted) {
      showNotice(_texts->showImportedWithPlaylists(name, static_cast<std::int64_t>(oldIds.size())));
      redraw();
      closePage();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  export_files::removeQuietly(work);
  if (failure) showNotice(_texts->errorImportingShow(messageOf(failure)), true);
  if (_mounted) clearBusy(true);
}

// Converts a backup into a new playlist and show. Sounds are copied, and cues without their sound
// marked, only when a folder with sounds was given; otherwise the cues are saved as the conversion
// left them. Failures are reported here.
Task<void> ShowManagerScreenState::importAudioCues(std::string cueFile, std::optional<std::string> audioFolder) {
  setBusy(_texts->importingFromAudioCues(), 0.0);
  std::exception_ptr failure;
  try {
    const std::int64_t now = _deps.loop->wallNow();
    auto converting = runInBackground(*_deps.loop, [cueFile, now] { return AudioCuesImportService::convertFile(cueFile, now); });
    AudioCuesImportResult result = co_await std::move(converting);
    if (!result.ok) {
      // If the page was closed during the conversion, nothing has been written yet and the import
      // ends quietly.
      showNotice(result.message, true);
    } else if (_mounted) {
      const std::string name = result.showTitle && !result.showTitle->empty() ? *result.showTitle : "AudioCues Import";
      const std::string id = newPlaylistId();
      const fs::path media = fs::path(_config.playlistsDir) / id / "media";
      // The copying helper does not create its target folder, so this has to come before it.
      fs::create_directories(media);
      std::error_code ec;
      if (audioFolder && fs::is_directory(*audioFolder, ec)) {
        setBusyProgress(_texts->copyingAudio(), _busyProgress);
        // A set, so a sound shared by several cues is looked for, copied and counted once.
        std::set<std::string> wanted;
        for (const auto& cue : result.cues) {
          if (cue.type() != CueType::audio || cue.path().empty()) continue;
          // Only a plain file name can name a file of the media folder.
          const std::string base = fs::path(cue.path()).filename().string();
          if (safe_paths::isSafeName(base)) wanted.insert(base);
        }
        fs::path folder = *audioFolder;
        auto copying = runInBackground(*_deps.loop, [folder, media, wanted] { return copyWantedAudio(folder, media, wanted); });
        const CopiedAudio copied = co_await std::move(copying);
        if (copied.copied > 0) result.warnings.push_back(_texts->audioFileCopiedFromCount(copied.copied));
        if (copied.missing > 0) result.warnings.push_back(_texts->audioFileNotFoundCount(copied.missing));
        // The folder on disk decides, not the counts: an audio cue whose file is absent after the
        // copy, or whose name was not acceptable, is marked with an error and kept in the list.
        for (auto& cue : result.cues) {
          if (cue.type() != CueType::audio || cue.path().empty()) continue;
          const std::string base = fs::path(cue.path()).filename().string();
          if (safe_paths::isSafeName(base) && fs::is_regular_file(media / base, ec)) continue;
          SimpleCue::Changes changes;
          changes.hasError = true;
          cue = cue.copyWith(changes);
        }
      }
      // Saving takes no id and writes to the active playlist, so the new one has to be made active
      // first; otherwise the cues would go to whichever playlist was active before.
      _deps.storage->setActivePlaylistId(id);
      Task<void> saving = _deps.storage->saveActivePlaylist(result.cues);
      co_await std::move(saving);
      // The show is created after the cues are saved, so a failed save leaves no show pointing at
      // an unwritten playlist.
      const Show show = _deps.shows->createShow(name);
      _deps.shows->addPlaylistToShow(show.id(), id);
      _deps.shows->setActiveShow(show.id());
      Task<void> savingShows = _deps.shows->save();
      co_await std::move(savingShows);
      _localPlaylists.set(id, name);
      _currentActiveId = id;
      redraw();
      Task<void> index = persistPlaylistIndex();
      co_await std::move(index);
      const fs::path playlists = _config.playlistsDir;
      const std::int64_t wall = _deps.loop->wallNow();
      auto reporting = runInBackground(*_deps.loop, [id, playlists, result, wall] {
        return AudioCuesImportService::writeDebugReport(id, playlists, result, wall);
      });
      const std::optional<std::string> report = co_await std::move(reporting);
      std::string summary = _texts->showImportedFromAudioCues(name) + " " +
                            _texts->cuesImport(result.totalImported, result.totalOriginal);
      if (result.skipped > 0) summary += " \xE2\x80\x94 " + _texts->skippedCount(result.skipped);
      // By now everything is saved, so a closed page costs the user only the summary and the
      // report.
      if (_mounted) {
        showNotice(summary);
        if (_prompts) {
          auto lines = manager_texts::audioCuesReportLines(*_texts, result.cues, result.warnings, report);
          Task<void> showing = _prompts->showReport(_texts->importResult(), std::move(lines));
          co_await std::move(showing);
        }
        // Checked again because the page may have gone while the report was open.
        if (_mounted) closePage();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showNotice(_texts->errorImportingAudioCues(messageOf(failure)), true);
  if (_mounted) clearBusy(true);
}

// Reads a repertoire, lets the user pick sounds for it and, after a confirmation, writes the
// playlist under a journalled commit. Nothing is written before the confirmation. A failure
// afterwards is undone and then thrown to the entry point, which chooses the text.
Task<void> ShowManagerScreenState::importPleckFile(std::string path) {
  const fs::path source = path;
  // Reading and parsing run off the loop; what they throw comes out of the co_await below and ends
  // the import before any dialog.
  auto reading = runInBackground(*_deps.loop, [source] {
    const std::string bytes = readLimited(source);
    return PleckDocument::parse(bytes, source.filename().string());
  });
  PleckDocument document = co_await std::move(reading);
  if (!_prompts) co_return;
  auto picking = _prompts->pickAudioFiles();
  std::vector<std::string> candidates = co_await std::move(picking);
  if (!_mounted || !_prompts) co_return;
  // Sorts the tracks' files into matched, missing and ambiguous. Missing or ambiguous files do not
  // block the import, and the confirmation tells the user how many there are.
  const PleckMediaMatches matches = document.matchMedia(candidates);
  const std::string text =
      _texts->audioTracksSetTo(document.name(), static_cast<std::int64_t>(document.tracks().size()),
                               document.loopingTrackCount(), static_cast<std::int64_t>(matches.matched.size()),
                               static_cast<std::int64_t>(matches.missing.size()),
                               static_cast<std::int64_t>(matches.ambiguous.size())) +
      "\n\n" + _texts->eachAudioTrackWill() + "\n\n" + _texts->pleckPathsBelongTo();
  auto asking = _prompts->confirm(_texts->importPleckRepertoire(), text, _texts->import(), ConfirmStyle::accent);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !_mounted) co_return;
  setBusy(_texts->copyingAudio(), 0.0);

  const std::int64_t ms = _deps.io.clock ? _deps.io.clock->nextMillis() : _deps.loop->wallNow();
  // Without the clock the microseconds come from milliseconds, so their last three digits are
  // zero.
  const std::int64_t micros = _deps.io.clock ? _deps.io.clock->nextMicros() : _deps.loop->wallNow() * 1000;
  // Taking the remainder twice keeps the second part between 0 and 999999 even for a negative
  // clock: 1234567 gives 234567 and -5 gives 999995. With 1234 milliseconds and 1234567
  // microseconds, the id is "pleck_1234_234567".
  const std::string id = "pleck_" + std::to_string(ms) + "_" + std::to_string(((micros % 1000000) + 1000000) % 1000000);
  const std::string name = document.name();
  Task<ActionTurns> waiting = takeTurns(
      {TurnKey::showsIndex(), TurnKey::playlistIndex(), TurnKey::journal(), TurnKey::playlist(id)});
  const ActionTurns turns = co_await std::move(waiting);
  // Opened before the first file is written, so that everything from here on can be rolled back.
  // It stands outside the try block because there is nothing to undo if it fails itself.
  Task<PlaylistCommit> opening = _dataSafety.beginPleckImport(id, turns.get());
  PlaylistCommit commit = co_await std::move(opening);
  OwnChanges own;
  // Remembered because the storage's active playlist is switched near the end, and a failure has
  // to switch it back.
  const std::string storageActive = _deps.storage->activePlaylistId();
  std::exception_ptr failure;
  try {
    const fs::path folder = fs::path(_config.playlistsDir) / id;
    const fs::path media = folder / "media";
    std::map<std::string, std::string> mediaNames;
    std::vector<std::pair<fs::path, fs::path>> copies;
    for (std::size_t i = 0; i < document.tracks().size(); ++i) {
      const auto& track = document.tracks()[i];
      auto matched = matches.matched.find(track.fileNativePath);
      // Tracks that share a file get one copy, named after the first of them. If tracks 0 and 2
      // use the same path, track 0 produces the copy and track 2 finds the name already in the
      // map.
      if (matched == matches.matched.end() || mediaNames.count(track.fileNativePath)) continue;
      const std::string mediaName = PleckDocument::pleckMediaFileName(track, i);
      mediaNames[track.fileNativePath] = mediaName;
      copies.emplace_back(matched->second, media / mediaName);
    }
    // A single failed copy throws and ends the whole import; sounds the user did not supply never
    // reach this list.
    auto copying = runInBackground(*_deps.loop, [media, copies] {
      fs::create_directories(media);
      for (const auto& [from, to] : copies) copyChecked(from, to);
    });
    co_await std::move(copying);
    std::vector<SimpleCue> cues = document.toCues(mediaNames);
    // The cue of track i is taken at position 2 * i: track 0 has cue 0, track 3 has cue 6, and the
    // cues between are left alone. Tracks whose sound is missing or ambiguous are marked with an
    // error, and the bound guards against a shorter list.
    for (std::size_t i = 0; i < document.tracks().size() && 2 * i < cues.size(); ++i) {
      if (matches.matched.count(document.tracks()[i].fileNativePath)) continue;
      SimpleCue::Changes changes;
      changes.hasError = true;
      cues[2 * i] = cues[2 * i].copyWith(changes);
    }
    // Saved under an explicit id, so the storage's active playlist stays untouched until the
    // indexes are written.
    Task<void> saving = _deps.storage->savePlaylist(turns.hold(), id, cues);
    co_await std::move(saving);
    Json report = document.toImportReport(mediaNames);
    // Ambiguous files are part of the pending count and are listed separately as well: 2 missing
    // and 1 ambiguous give 3 pending, of which 1 is ambiguous.
    report["pendingFiles"] = static_cast<std::int64_t>(matches.missing.size() + matches.ambiguous.size());
    report["ambiguousSourceFiles"] = static_cast<std::int64_t>(matches.ambiguous.size());
    Task<void> writing = _deps.storage->writeAtomic((folder / "pleck_import.json").string(), json::dump(report));
    co_await std::move(writing);
    // The show and, further down, the names are changed in two recorded steps, each followed by
    // its own save, so `own` always tells how far the import got.
    change(own, [&] {
      const Show show = _deps.shows->createShow(name);
      _deps.shows->addPlaylistToShow(show.id(), id);
      _deps.shows->setActiveShow(show.id());
    });
    Task<void> flushing = _deps.shows->flush(turns.get());
    co_await std::move(flushing);
    change(own, [&] {
      _localPlaylists.set(id, name);
      _currentActiveId = id;
    });
    Task<void> index = persistPlaylistIndex(turns.get());
    co_await std::move(index);
    _deps.storage->setActivePlaylistId(id);
    // The last step that can fail: until the commit goes through, the roll-back below can still
    // take everything away.
    Task<void> committing = commit.commit();
    co_await std::move(committing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Repairs after leaving the handler, where co_await is allowed. Memory and the active playlist
  // are put back first, then the commit is rolled back.
  if (failure) {
    undo(own);
    _deps.storage->setActivePlaylistId(storageActive);
    Task<void> rolling = commit.rollback();
    co_await std::move(rolling);
    // With nothing recorded, neither index was touched, so there is no need to write them again.
    if (!own.shows.empty() || !own.names.empty()) {
      Task<void> rollback = persistRollback(turns.get());
      co_await std::move(rollback);
    }
    std::rethrow_exception(failure);
  }
  // The import is already committed; a closed page merely misses the notice.
  if (!_mounted) co_return;
  const std::size_t pending = matches.missing.size() + matches.ambiguous.size();
  if (pending > 0) {
    showNotice(_texts->importedWithPendingFiles(static_cast<std::int64_t>(pending)));
  } else {
    const auto tracks = static_cast<std::int64_t>(document.tracks().size());
    showNotice(_texts->importedAudioTracksAnd(name, tracks, tracks));
  }
  closePage();
}

}  // namespace corvane
