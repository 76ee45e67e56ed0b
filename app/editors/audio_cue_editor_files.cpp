// The audio cue editor's reach outside itself: loading the file into the preview,
// replacing it with a copy of a picked file, and the push to the sound-output device.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/editors/audio_cue_editor_controller.h"
#include "app/editors/trim_rules.h"
#include "base/async.h"
#include "base/background.h"
#include "base/one_shot.h"

namespace corvane {
namespace {

// The pointer must not be null, as rethrowing a null one is undefined. Both callers pass the
// current exception from inside a catch block.
std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// The copy's text of failure, or "" when it worked. Plain values in and out: it may run on
// a worker.
std::string copyFileTo(const std::string& from, const std::string& to) {
  std::error_code ec;
  // The error_code overload reports failure as a value, so no filesystem exception has to cross
  // from the worker. An existing target is overwritten.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? ec.message() : std::string();
}

// Snapshot used to roll back a failed replacement. It is filled by position, so the field order
// must match the brace list in replaceFileAction; swapping two of the doubles would still compile.
// The trim texts are not kept, since they are rebuilt from the numbers.
struct Remembered {
  std::string path;
  std::string fileLabel;
  std::string title;
  double trimStart = 0;
  double trimEnd = 0;
  double clipDuration = 0;
  double previewPosition = 0;
  bool durationKnown = false;
  bool audioLoaded = false;
  bool endFollowsClip = false;
};

}  // namespace

// Loads a file or asset into the preview voice, sets its level and balance, then finds its
// duration. Returns true only when the clip is ready to preview. A second call during a load
// returns false at once and changes nothing.
Task<bool> AudioCueEditorController::loadAudioSource(std::string path) {
  if (_closed || _v.loading) co_return false;
  const int n = ++_v.loadCounter;
  auto& p = _v.preview;
  // Outdates a preview start or loop restart still waiting on the old clip.
  ++p.playAttempt;
  p.started = false;
  p.loopPassesDone = 0;
  p.restartingLoop = false;
  // The device must be told to stop before mirrorActive is cleared, because that flag is what
  // shows it is playing.
  if (p.mirrorActive && _services.soundOutput) _services.soundOutput->stop(_v.cue.id());
  p.mirrorActive = false;
  p.mirrorRevision.reset();
  p.fadeInPassed = false;
  _v.loading = true;
  p.playing = false;
  changed();

  AliveToken token = _alive.token();
  Loop& loop = *_services.loop;
  std::optional<Micros> duration;
  std::string error;
  bool failed = false;
  try {
    // True only when the path begins with "assets/". Such paths skip the disk check and go to
    // loadAsset.
    const bool asset = path.rfind("assets/", 0) == 0;
    std::error_code ec;
    if (!asset && !std::filesystem::exists(path, ec)) throw std::runtime_error(_texts->fileNotFoundEditor(path));
    Task<std::optional<Micros>> loading = asset ? _player->loadAsset(path) : _player->loadFile(path);
    // The outer optional is empty on a time-out, the inner one when the load finished without a
    // known duration. Only the first is an error; the second leads to the polling below.
    Task<std::optional<std::optional<Micros>>> timed = withTimeout(loop, _services.loadTimeoutMs, std::move(loading));
    std::optional<std::optional<Micros>> got = co_await std::move(timed);
    // close() may have run during the wait, so the token is tested after each await before the
    // work goes on.
    if (!token) co_return false;
    if (!got) throw std::runtime_error("time-out after " + std::to_string(_services.loadTimeoutMs / 1000) + " s");
    duration = *got;
    // With a fade-in the voice is left silent here; startPreview sets the proper level just before
    // it resumes.
    Task<void> level = _player->setVolume(_v.fadeIn > 0 ? 0.0 : _v.shownVolume);
    co_await std::move(level);
    if (!token) co_return false;
    Task<void> panning = _player->setBalance(_v.balance);
    co_await std::move(panning);
    if (!token) co_return false;
    if (!duration) duration = _player->loadedDuration();
    // With the default 10000 ms and a 100 ms step this asks at most 100 times. Only the sleeps
    // count towards the limit, not the time each question takes. Running out is not an exception
    // and leaves the duration empty.
    for (Millis waited = 0; !duration && waited < _services.durationWaitMs; waited += kDurationPollMs) {
      SleepAwaiter waiting = sleepFor(loop, kDurationPollMs);
      co_await waiting;
      if (!token) co_return false;
      Task<std::optional<Micros>> asking = _player->askDuration();
      duration = co_await std::move(asking);
      if (!token) co_return false;
    }
  } catch (...) {
    failed = true;
    error = describe(std::current_exception());
  }
  if (!token) co_return false;
  const bool current = n == _v.loadCounter && !_closed;
  bool ok = false;
  if (failed) {
    if (current) {
      _v.loadAttempted = true;
      _v.audioLoaded = false;
      _v.durationKnown = false;
      if (_notify) _notify(_texts->errorLoadingAudio(error), true);
    }
  } else if (current) {
    // A clip needs at least one whole millisecond. The integer division drops the rest: 2345678
    // microseconds become 2345 ms, then 2.345 s. A missing or shorter duration marks the audio as
    // not loaded, without a message.
    if (duration && *duration >= 1000) {
      applyDuration(_v, static_cast<double>(*duration / 1000) / 1000.0);
      attachPositionListener();
      ok = true;
    } else {
      _v.loadAttempted = true;
      _v.audioLoaded = false;
      _v.durationKnown = false;
    }
  }
  // Cleared after success and failure alike, otherwise the guard at the top would refuse every
  // later load.
  _v.loading = false;
  if (current) changed();
  co_return ok;
}

void AudioCueEditorController::replaceFile() {
  if (_closed || isBusy(_v)) return;
  spawn(replaceFileAction());
}

// Picks a file, copies it to the media folder, switches the cue to the copy and loads it. If a
// step fails after the choice, the copy is deleted and the snapshot restored. When nothing is
// chosen, only the replacing flag changes back.
Task<void> AudioCueEditorController::replaceFileAction() {
  _v.replacing = true;
  changed();
  Remembered r{_v.path,      _v.fileLabel,         _v.title,         _v.trimStart,   _v.trimEnd,
               _v.clipDuration, _v.preview.position, _v.durationKnown, _v.audioLoaded, _v.endFollowsClip};
  AliveToken token = _alive.token();
  Loop& loop = *_services.loop;
  bool chosen = false;
  bool ok = false;
  bool loadRan = false;
  std::string copyPath;
  try {
    AudioPickRequest request;
    request.extensions = replaceAudioExtensions();
    const bool onDisk = !_v.path.empty() && _v.path.find("assets") == std::string::npos;
    request.offerCurrentFolder = onDisk;
    request.folder = onDisk ? std::filesystem::path(_v.path).parent_path().string() : std::string();
    request.title = onDisk ? _texts->replaceFile() : _texts->selectAudioFile();
    // Bridges the picker's callback to an await. The callback holds its own copy of the handle,
    // and without a picker it is settled with none at once, so the wait below still ends.
    OneShot<std::optional<PickedAudioFile>> picked(loop);
    if (_services.pickAudio) {
      _services.pickAudio(request, [picked](std::optional<PickedAudioFile> result) mutable {
        picked.settle(std::move(result));
      });
    } else {
      picked.settle(std::nullopt);
    }
    Task<std::optional<PickedAudioFile>> waiting = picked.take();
    std::optional<PickedAudioFile> choice = co_await std::move(waiting);
    if (!token) co_return;
    if (choice) {
      chosen = true;
      const std::filesystem::path source(choice->path);
      const std::string base = _folderProvider ? _folderProvider() : std::string();
      // Caught below like the other failures. copyPath is still empty then, so there is no copy to
      // delete.
      if (base.empty()) throw std::runtime_error("no folder for the copy");
      const std::filesystem::path folder = std::filesystem::path(base) / "media";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) throw std::runtime_error(ec.message());
      _v.copiesFolder = folder.string();
      const std::string pickedName = choice->fileName.empty() ? source.filename().string() : choice->fileName;
      const std::filesystem::path namePath(pickedName);
      const std::string stem = namePath.stem().string();
      const std::string ext = namePath.has_extension() ? namePath.extension().string() : std::string(".m4a");
      const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      // The clock prefix keeps copies with the same name apart: at 5000 ms, door.mp3 becomes
      // 5000_door.mp3. A name without an extension gets .m4a.
      copyPath = (folder / (std::to_string(nowMs) + "_" + stem + ext)).string();
      // Registered before copying starts, so that a partly written file can be deleted too;
      // deleteCopyIfInside drops it from the set again.
      _v.createdCopies.insert(copyPath);
      std::string copyError;
      const std::string from = choice->path;
      const std::string to = copyPath;
      if (_services.copyOnWorkerPool) {
        // The lambda captures plain strings by value, so the worker touches no controller state.
        Task<std::string> copying = runInBackground(loop, [from, to] { return copyFileTo(from, to); });
        copyError = co_await std::move(copying);
        if (!token) co_return;
      } else {
        copyError = copyFileTo(from, to);
      }
      if (!copyError.empty()) throw std::runtime_error(copyError);

      // The cue switches only after the copy succeeded. The new length is unknown until the load
      // applies it, so the end stands at the old clip's duration meanwhile.
      _v.path = copyPath;
      _v.fileLabel = stem + ext;
      _v.trimStart = 0;
      _v.trimEnd = _v.clipDuration;
      _v.endFollowsClip = true;
      _v.preview.position = 0;
      _v.audioLoaded = false;
      _v.durationKnown = false;
      _v.startText = formatTrimTime(0);
      _v.endText = formatTrimTime(_v.trimEnd);
      // A title the operator typed stays; an empty one, or one equal to the opened file's name,
      // follows the new file.
      if (_v.title.empty() || _v.title == _openedCleanName) _v.title = stem;
      changed();
      // Records that the voice was asked to drop the old clip. A failure before this point needs
      // only the values restored, a later one also needs the old file loaded again.
      loadRan = true;
      Task<bool> loading = loadAudioSource(copyPath);
      ok = co_await std::move(loading);
      if (!token) co_return;
    }
  } catch (...) {
    ok = false;
    // A failed load does not throw but returns false after giving its own message, so it is not
    // announced twice.
    if (token && !_closed && _notify) _notify(_texts->importErrorEditor(describe(std::current_exception())), true);
  }
  if (!token) co_return;
  if (chosen) {
    if (ok) {
      // Earlier copies of this session are no longer used by the cue. The loop runs over a copy
      // because each deletion erases from the set.
      const auto copies = _v.createdCopies;
      for (const auto& other : copies) {
        if (other != copyPath) deleteCopyIfInside(other, _v.copiesFolder);
      }
    } else {
      if (!copyPath.empty()) deleteCopyIfInside(copyPath, _v.copiesFolder);
      if (!_closed) {
        // The previous file comes back whole: its name, its trim and its loaded state.
        _v.path = r.path;
        _v.fileLabel = r.fileLabel;
        _v.title = r.title;
        _v.trimStart = r.trimStart;
        _v.trimEnd = r.trimEnd;
        _v.clipDuration = r.clipDuration;
        _v.preview.position = r.previewPosition;
        _v.durationKnown = r.durationKnown;
        _v.audioLoaded = r.audioLoaded;
        _v.endFollowsClip = r.endFollowsClip;
        _v.startText = formatTrimTime(r.trimStart);
        _v.endText = formatTrimTime(r.trimEnd);
        if (loadRan && !r.path.empty()) {
          struct Local {
            static Task<void> run(Task<bool> t) { (void)co_await std::move(t); }
          };
          spawn(Local::run(loadAudioSource(r.path)));
        }
      }
    }
  }
  _v.replacing = false;
  if (!_closed) changed();
}

void AudioCueEditorController::syncSoundOutput() {
  if (_closed || isBusy(_v) || !_services.soundOutput) return;
  if (_v.loop && _v.finiteLoop && !validLoopCount(_v)) return;
  spawn(syncAction());
}

Task<void> AudioCueEditorController::syncAction() {
  // Typed trim text is applied first, so the device receives the same cut that a save would write.
  applyTypedTrims();
  SimpleCue draft = buildDraftCue(_v);
  _v.syncing = true;
  changed();
  AliveToken token = _alive.token();
  EditorSoundOutput* out = _services.soundOutput;
  // Computed before the draft is moved into syncCue on the next line.
  const double volume = effectiveVolumeOf(draft);
  Task<std::optional<std::string>> pushing = out->syncCue(std::move(draft), volume);
  std::optional<std::string> revision = co_await std::move(pushing);
  if (!token || _closed) co_return;
  _v.syncing = false;
  // A failed push keeps the earlier revision.
  if (revision) _v.mirrorRevision = *revision;
  changed();
  const std::string name = deviceLabel();
  if (_notify) {
    if (revision) {
      _notify("Célula sincronizada com " + name + ".", false);
    } else {
      _notify("Não foi possível sincronizar com " + name + ".", true);
    }
  }
}

}  // namespace corvane
