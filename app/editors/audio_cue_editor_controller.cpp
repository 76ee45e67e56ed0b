/*
 * Turns each edit in the audio cue dialog into a change of one shared values struct, then notifies
 * listeners so that the dialog can redraw. Trim edits also rewind the preview, since the part
 * being played has changed. The attempt counter in those values is raised by save, cancel and
 * close, so a preview start still waiting on the player finds itself outdated. Saving marks which
 * copied file to keep, and closing then deletes the other copies. The owner calls save or cancel
 * first, then close, and keeps the controller alive until the close task completes, because it
 * still uses members after its wait.
 */
#include "app/editors/audio_cue_editor_controller.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/editors/editor_numbers.h"
#include "app/editors/trim_rules.h"
#include "app/models/cue_rules.h"
#include "base/async.h"

namespace corvane {

const std::vector<std::string>& replaceAudioExtensions() {
  static const std::vector<std::string> kTypes = {"mp3", "wav", "aac", "m4a", "ogg", "flac", "wma", "aiff", "opus", "webm"};
  return kTypes;
}

AudioCueEditorController::AudioCueEditorController(AudioCueEditorServices services, const SimpleCue& cue,
                                                   FolderProvider folderProvider, EditorNotify notify,
                                                   double showVolume, double speechVolume)
    : _services(std::move(services)),
      _folderProvider(std::move(folderProvider)),
      _notify(std::move(notify)),
      _texts(AppLocalizations::current()) {
  // Needs _texts, which the initializer list has already filled. The services were moved into
  // _services there, so the body reads the member and not the emptied parameter.
  _v = openAudioCueEditorValues(cue, showVolume, speechVolume, _texts->unknownFile());
  // Kept so that replacing the file can tell a title still equal to the opened file's name from
  // one the operator typed.
  _openedCleanName = getCleanFileName(cue.path());
  std::unique_ptr<PlatformAudioPlayer> platform = _services.makePlayer ? _services.makePlayer() : nullptr;
  // The loop pointer is dereferenced here without a check, so it must be set. A missing makePlayer
  // is allowed and hands the preview player a null platform voice.
  _player = std::make_unique<CuePreviewPlayer>(*_services.loop, std::move(platform));
  if (_services.onPanic) {
    _panicSub = _services.onPanic([this] {
      if (!_closed) stopPreview();
    });
  }
  if (_services.soundOutput) {
    _mirrorSub = _services.soundOutput->listen([this] {
      if (!_closed) changed();
    });
  }
}

AudioCueEditorController::~AudioCueEditorController() {
  _panicSub.cancel();
  _positionSub.cancel();
  _mirrorSub.cancel();
}

// Starts the task and returns at once, so callers can't rely on it having finished. The task is a
// by-value parameter of the wrapper coroutine, which keeps it alive in that frame until it ends.
void AudioCueEditorController::quietly(Task<void> task) {
  struct Local {
    static Task<void> run(Task<void> t) {
      try {
        co_await std::move(t);
      } catch (...) {
        // Pause, seek and volume failures of the preview are not the operator's concern.
      }
    }
  };
  spawn(Local::run(std::move(task)));
}

double AudioCueEditorController::effectiveVolumeOf(const SimpleCue& cue) const {
  return effectiveCueVolume(cue, _v.showVolume, _v.speechVolume);
}

std::string AudioCueEditorController::deviceLabel() const {
  std::string name = _services.soundOutput ? _services.soundOutput->deviceName() : std::string();
  return name.empty() ? std::string("Aparelho de som") : name;
}

void AudioCueEditorController::setTitle(std::string title) {
  _v.title = std::move(title);
  changed();
}

void AudioCueEditorController::setColor(std::optional<std::int64_t> argb) {
  _v.colorValue = argb;
  changed();
}

void AudioCueEditorController::setAutomation(CueAutomationOption option, bool enabled) {
  applyAutomation(_v, option, enabled);
  changed();
}

void AudioCueEditorController::setFiniteLoop(bool finite) {
  _v.finiteLoop = finite;
  changed();
}

void AudioCueEditorController::setLoopCountText(std::string text) {
  // The qualified name is needed: inside the class, the member of the same name would hide the
  // free function that edits the values. The fade and balance setters do the same.
  corvane::setLoopCountText(_v, std::move(text));
  changed();
}

void AudioCueEditorController::setDelayMs(std::int64_t ms) {
  // Out-of-range input is clamped, not refused: -50 becomes 0. The text is then rebuilt from the
  // stored number so that both agree.
  _v.delayMs = std::clamp<std::int64_t>(ms, 0, static_cast<std::int64_t>(kMaxDelaySeconds * 1000));
  _v.delayText = formatDelaySeconds(_v.delayMs);
  changed();
}

void AudioCueEditorController::setDelayText(std::string text) {
  if (const auto ms = parseDelayField(text)) _v.delayMs = *ms;
  _v.delayText = std::move(text);
  changed();
}

void AudioCueEditorController::finishDelayEditing() {
  // Text that could not be read never reached delayMs, so this puts the last accepted delay back
  // in the field.
  _v.delayText = formatDelaySeconds(_v.delayMs);
  changed();
}

void AudioCueEditorController::setMirrorEnabled(bool enabled) {
  _v.mirrorEnabled = enabled;
  changed();
}

// Only stores the typed text, with no redraw. The trim itself moves in submitStart or
// applyTypedTrims.
void AudioCueEditorController::setStartText(std::string text) { _v.startText = std::move(text); }
void AudioCueEditorController::setEndText(std::string text) { _v.endText = std::move(text); }

void AudioCueEditorController::submitStart() {
  if (updateTrimStart(_v, _v.startText)) resetPreview();
  changed();
}

void AudioCueEditorController::submitEnd() {
  if (updateTrimEnd(_v, _v.endText)) resetPreview();
  changed();
}

// Folds in trim text that was typed but never submitted, start before end. It doesn't notify, so
// callers that stay open call changed() themselves.
void AudioCueEditorController::applyTypedTrims() {
  if (updateTrimStart(_v, _v.startText)) resetPreview();
  if (updateTrimEnd(_v, _v.endText)) resetPreview();
}

void AudioCueEditorController::setTrimRange(double start, double end) {
  applyTrimRange(_v, start, end);
  resetPreview();
  changed();
}

void AudioCueEditorController::setFadeIn(double seconds) {
  corvane::setFadeIn(_v, seconds);
  changed();
}

void AudioCueEditorController::setFadeOut(double seconds) {
  corvane::setFadeOut(_v, seconds);
  changed();
}

void AudioCueEditorController::setVolumePreset(std::optional<std::string> preset) {
  updateVolumeFromPreset(_v, std::move(preset));
  changed();
}

void AudioCueEditorController::setVolume(double volume) {
  setManualVolume(_v, volume);
  changed();
}

void AudioCueEditorController::setBalance(double balance) {
  corvane::setBalance(_v, balance);
  // Sent to the voice at once, using the stored value, so that what is heard matches what a save
  // would write.
  quietly(_player->setBalance(_v.balance));
  changed();
}

void AudioCueEditorController::toggleVolumeHelp() {
  _v.volumeHelpOpen = !_v.volumeHelpOpen;
  changed();
}

AudioCueEditorController::SoundOutputPanel AudioCueEditorController::soundOutputPanel() const {
  SoundOutputPanel p;
  const SimpleCue draft = buildDraftCue(_v);
  if (_services.soundOutput) {
    // Without a sound output the status stays at its default, disconnected, and the last text
    // below is shown.
    p.status = _services.soundOutput->statusOf(draft, effectiveVolumeOf(draft));
    p.progress = _services.soundOutput->transferProgress();
  }
  p.syncing = _v.syncing;
  const std::string name = deviceLabel();
  // A running transfer takes precedence over the status. Unknown progress counts as 0, and 0.426
  // shows as 43%.
  if (_v.syncing) {
    const double progress = std::clamp(p.progress.value_or(0.0), 0.0, 1.0);
    p.text = "Enviando… " + std::to_string(roundHalfAway(progress * 100)) + "%";
  } else if (p.status == SoundMirrorStatus::ready) {
    p.text = "Sincronizado com " + name + ".";
  } else if (p.status == SoundMirrorStatus::pending) {
    p.text = "Alterações ainda não enviadas para " + name + ".";
  } else {
    p.text = "Aparelho de som desconectado — esta célula tocará aqui. Conecte em Espelhamento › Espelhamento de som.";
  }
  p.syncEnabled = p.status == SoundMirrorStatus::pending && !isBusy(_v) && _v.audioLoaded && _v.durationKnown;
  return p;
}

std::optional<SimpleCue> AudioCueEditorController::save() {
  if (_closed || !canSave(_v)) return std::nullopt;
  // Raised before the pause, so that a startPreview still awaiting the player sees an outdated
  // attempt and does not go on to resume it.
  ++_v.preview.playAttempt;
  quietly(_player->pause());
  applyTypedTrims();
  // close() spares only this path, so it must be set before the dialog finishes. After a cancel it
  // is not updated here.
  _v.keptPath = _v.path;
  return buildDraftCue(_v);
}

void AudioCueEditorController::cancel() {
  if (_closed) return;
  ++_v.preview.playAttempt;
  quietly(_player->pause());
}

Task<void> AudioCueEditorController::close() {
  if (_closed) co_return;
  _closed = true;
  // Work still in flight drops its results from here on.
  _alive.kill();
  ++_v.preview.playAttempt;
  if (_v.preview.mirrorActive && _services.soundOutput) _services.soundOutput->stop(_v.cue.id());
  _positionSub.cancel();
  _mirrorSub.cancel();
  _panicSub.cancel();
  try {
    // A voice stuck in a load must not keep the dialog from completing: the dispose stays
    // queued behind it and releases the voice when the load gives up.
    Task<void> disposing = _player->dispose();
    Task<bool> bounded = withTimeout(*_services.loop, kDisposeWaitMs, std::move(disposing));
    (void)co_await std::move(bounded);
  } catch (...) {
    // The voice is gone either way; closing goes on.
  }
  // Iterates over a copy because deleteCopyIfInside erases from createdCopies, which would
  // invalidate the iterator of a loop over the set itself.
  const auto copies = _v.createdCopies;
  for (const auto& path : copies) {
    if (path != _v.keptPath) deleteCopyIfInside(path, _v.copiesFolder);
  }
}

void AudioCueEditorController::deleteCopyIfInside(const std::string& path, const std::string& folder) {
  _v.createdCopies.erase(path);
  if (path.empty() || folder.empty()) return;
  std::error_code ec;
  // Both paths are resolved first, so links and ".." parts can't make an outside file look inside.
  // With folder /a/media, /a/media/x.mp3 gives "x.mp3" and is removed, while /a/y.mp3 gives
  // "../y.mp3" and is left alone.
  const auto canonicalFolder = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return;
  const auto canonicalPath = std::filesystem::weakly_canonical(path, ec);
  if (ec || canonicalPath == canonicalFolder) return;
  const auto rel = canonicalPath.lexically_relative(canonicalFolder);
  if (rel.empty() || *rel.begin() == "..") return;
  if (!std::filesystem::is_regular_file(canonicalPath, ec)) return;
  std::filesystem::remove(canonicalPath, ec);
}

std::optional<std::vector<SimpleCue>> replaceCueById(const std::vector<SimpleCue>& cues, const SimpleCue& edited) {
  auto out = cues;
  // Works on a copy and replaces the first match in place, so the input list and the cue order
  // stay unchanged.
  for (auto& cue : out) {
    if (cue.id() == edited.id()) {
      cue = edited;
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace corvane
