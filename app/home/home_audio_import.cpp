// Audio import: the picked file is copied into the open playlist's media folder (an equal
// file already there is reused, a different one of the same name is saved beside it), the
// operator shapes the new cue in the audio editor, and the cue is appended and saved. What
// the import copied is removed again when it ends without a cue that uses it.
#include <exception>
#include <filesystem>
#include <system_error>

#include "base/async.h"
#include "base/background.h"
#include "app/home/home_action_rules.h"
#include "app/home/home_dialog_await.h"
#include "app/home/home_editing.h"
#include "app/library/bundles/sha256.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// What the worker did with the picked file.
struct MediaPlacement {
  std::string target;
  bool reused = false;
  bool conflict = false;
  bool copied = false;
};

using CopyFile = std::function<void(const fs::path&, const fs::path&)>;

void plainCopy(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool sameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  const auto ha = sha256OfFile(a);
  if (!ha) return false;
  const auto hb = sha256OfFile(b);
  return hb && *ha == *hb;
}

// Copies through a temporary name beside the target, so that the target name only ever
// holds a whole file; whatever a failed copy wrote is removed before the error goes on.
void copyWhole(const fs::path& from, const fs::path& to, const CopyFile& copy) {
  fs::path partial = to;
  partial += ".part";
  try {
    copy(from, partial);
    if (fs::exists(to)) throw std::runtime_error("target appeared during the copy: " + to.string());
    fs::rename(partial, to);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

// Runs on a worker: the folder, the comparison, the copy.
MediaPlacement placeMedia(const fs::path& source, const fs::path& mediaFolder, const std::string& fileName,
                          std::int64_t nowMs, const CopyFile& copy) {
  fs::create_directories(mediaFolder);
  if (!fs::is_regular_file(source)) throw std::runtime_error("not a readable file: " + source.string());
  (void)fs::file_size(source);  // throws for a file that cannot be read

  MediaPlacement placement;
  fs::path target = mediaFolder / fs::path(fileName).filename();
  if (fs::exists(target)) {
    // Equal size alone says little (encoders write fixed sizes); only equal content is reused.
    if (sameContent(source, target)) {
      placement.reused = true;
    } else {
      const cue_actions::MediaName name = cue_actions::mediaNameOf(fileName);
      const std::string stem = name.base + "_" + std::to_string(nowMs);
      target = mediaFolder / (stem + name.extension);
      for (int n = 2; fs::exists(target); ++n) target = mediaFolder / (stem + "_" + std::to_string(n) + name.extension);
      placement.conflict = true;
    }
  }
  placement.target = target.string();
  std::error_code ec;
  const bool alreadyThere = fs::equivalent(source, target, ec);
  if (!placement.reused && !alreadyThere) {
    copyWhole(source, target, copy);
    placement.copied = true;
  }
  return placement;
}

// A copy of an import whose screen went away before a cue took it: nothing can use it.
void removeOrphan(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

Task<void> HomeEditing::pickAndAddAudioFiles() {
  const AliveToken alive = _host.lifetime();
  if (!_dialogs || !_host.mounted()) co_return;
  IHomeDialogs* dialogs = _dialogs;
  std::function<void(std::function<void(AudioFilePick)>)> open = [dialogs](std::function<void(AudioFilePick)> done) {
    dialogs->pickAudioFile(std::move(done));
  };
  Task<AudioFilePick> picking = awaitDialog<AudioFilePick>(_loop, std::move(open));
  AudioFilePick pick = co_await std::move(picking);
  if (!alive || !_host.mounted()) co_return;
  if (pick.error) {
    _host.notice(NoticeText::of(&AppLocalizations::errorAddingAudio, *pick.error), {.isError = true});
    logE("FILE", "Erro pickAudio Files: " + *pick.error);
    co_return;
  }
  if (!pick.result) co_return;
  Task<void> importing = importAudioFile(std::move(*pick.result));
  co_await std::move(importing);
}

Task<void> HomeEditing::pickAndAddAudioSoundHub() {
  // The built-in sound library gives no file in this build: as after a cancel.
  co_return;
}

Task<void> HomeEditing::importAudioFile(AudioPickerResult picked) {
  const AliveToken alive = _host.lifetime();
  if (!_host.mounted()) co_return;
  std::string provisional;
  std::string mediaFolder;
  std::exception_ptr error;
  try {
    // Kept for the whole wait: the task may refer to what the operation holds.
    const std::function<Task<std::string>()> directory = _host.currentPlaylistDirectory();
    Task<std::string> asking = directory();
    const std::string playlistDir = co_await std::move(asking);
    if (!alive || !_host.mounted()) co_return;
    mediaFolder = (fs::path(playlistDir) / "media").string();

    CopyFile copy = _copyMediaFile ? CopyFile(_copyMediaFile) : CopyFile(plainCopy);
    const std::int64_t nowMs = _loop.wallNow();
    const std::string fileName = picked.fileName.empty() ? fs::path(picked.path).filename().string() : picked.fileName;
    const fs::path source = picked.path;
    const fs::path folder = mediaFolder;
    Task<MediaPlacement> placing = runInBackground(_loop, [source, folder, fileName, nowMs, copy] {
      return placeMedia(source, folder, fileName, nowMs, copy);
    });
    const MediaPlacement placed = co_await std::move(placing);
    if (placed.copied) provisional = placed.target;
    if (!alive) {
      removeOrphan(provisional);
      co_return;
    }
    if (!_host.mounted()) {
      discardProvisionalCopy(provisional, mediaFolder);
      co_return;
    }
    if (placed.reused) logI("SMART_IMPORT", "♻️ Arquivo idêntico encontrado. Reutilizando: " + fileName);
    if (placed.conflict) logI("SMART_IMPORT", "📁 Conflito de nome. Salvando cópia: " + placed.target);
    if (placed.copied) logI("SMART_IMPORT", "✅ Novo arquivo copiado: " + placed.target);

    SimpleCue::Fields f;
    f.id = newCueId("aud_");
    f.type = CueType::audio;
    f.path = placed.target;
    f.title = cue_actions::mediaNameOf(fileName).base;
    f.subtitle = "Audio";
    f.channel = "music";
    Task<std::optional<SimpleCue>> editing = openAudioCueEditor(SimpleCue(std::move(f)));
    const std::optional<SimpleCue> edited = co_await std::move(editing);
    if (!alive) {
      removeOrphan(provisional);
      co_return;
    }
    if (!edited || !_host.mounted()) {
      discardProvisionalCopy(provisional, mediaFolder);
      co_return;
    }

    std::string path = edited->path();
    Task<std::string> resolving = _host.resolveAudioPath(std::move(path));
    const std::string resolved = co_await std::move(resolving);
    if (!alive) {
      removeOrphan(provisional);
      co_return;
    }
    std::error_code ec;
    if (resolved.rfind("assets/", 0) != 0 && !fs::exists(fs::path(resolved), ec)) {
      if (_host.mounted()) {
        _host.notice(NoticeText::of(&AppLocalizations::audioFileNotFound, fs::path(edited->path()).filename().string()),
                     {.isError = true});
      }
      discardProvisionalCopy(provisional, mediaFolder);
      co_return;
    }
    if (!_host.mounted()) {
      discardProvisionalCopy(provisional, mediaFolder);
      co_return;
    }

    const SimpleCue cue = edited->copyWith({.path = resolved});
    // Always at the end of the list, whatever the needle.
    _host.insertCue(-1, cue);
    _host.markEditedByOperator();
    Task<bool> saving = _host.savePlaylist();
    const bool saved = co_await std::move(saving);
    if (!alive) co_return;
    if (!saved) {
      // The cue stays on screen, unsaved; it uses the file, which therefore stays too.
      discardProvisionalCopy(provisional, mediaFolder);
      co_return;
    }
    if (!_host.mounted()) co_return;
    // Found again by its id: the list may have changed while the save ran.
    if (const auto at = _host.indexOfCue(cue.id())) _host.standBy(*at + 1, true, true);
    _host.notice(NoticeText::of(placed.reused ? &AppLocalizations::audioLinkedFileAlready
                                              : &AppLocalizations::audioImportedSuccessfully));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  if (!alive) {
    removeOrphan(provisional);
    co_return;
  }
  const std::string text = describeException(error);
  if (_host.mounted()) _host.notice(NoticeText::of(&AppLocalizations::errorAddingAudio, text), {.isError = true});
  logE("FILE", "Erro pickAudio: " + text);
  discardProvisionalCopy(provisional, mediaFolder);
}

void HomeEditing::discardProvisionalCopy(const std::string& path, const std::string& mediaFolder) {
  if (path.empty() || mediaFolder.empty()) return;
  if (!cue_actions::isInsideFolder(path, mediaFolder)) return;
  for (const auto& cue : _host.cues()) {
    if (cue.type() == CueType::audio && cue.path() == path) return;
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  if (fs::remove(path, ec) && !ec) {
    logI("SMART_IMPORT", "🧹 Cópia provisória descartada: " + path);
  } else {
    logI("SMART_IMPORT", "Não foi possível remover " + path + ": " + ec.message());
  }
}

}  // namespace corvane
