// The editing part's answers to what the list, grid and stage views ask: drags, the cue menu
// (colour, lock, GO protection, edit, duplicate, remove), act divider names, and the editors
// of the other cue kinds with their results written back.
#include <algorithm>
#include <exception>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/home_action_rules.h"
#include "app/home/home_editing.h"
#include "app/models/cue_rules.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr std::uint32_t kTealAccent = 0xFF64FFDA;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string HomeEditing::duplicateTitle(const std::string& title) const {
  return cue_actions::duplicateTitle(title, _host.cues());
}

// Removes at once, without asking; confirmRemoveCueAt is the way that asks first. An index outside
// the list changes nothing and schedules no save.
void HomeEditing::removeCueAt(int index) {
  if (!_host.mounted() || index < 0 || index >= cueCount()) return;
  _host.removeCue(index);
  _host.scheduleSave();
}

void HomeEditing::removeActDivider(int index) {
  if (index < 0 || index >= cueCount()) return;
  // The type is checked so that an index which now points at another kind of cell cannot remove a
  // playable cue. The log counts cells from 1, so index 4 is written as #5.
  if (_host.cues()[static_cast<std::size_t>(index)].type() != CueType::actDivider) {
    logW("EDIT", "Remoção de divisor ignorada: a célula #" + std::to_string(index + 1) + " não é um divisor");
    return;
  }
  removeCueAt(index);
}

void HomeEditing::removeCueById(const std::string& cueId) {
  if (const auto index = _host.indexOfCue(cueId)) removeCueAt(*index);
}

// reorderTarget decides whether the drag moves anything; when it gives no target, the list stays
// as it is and no save is scheduled.
void HomeEditing::reorderCues(int from, int to) {
  const auto target = cue_actions::reorderTarget(from, to, cueCount());
  if (!target) return;
  _host.moveCue(from, *target, to);
  _host.scheduleSave();
}

// Runs one choice of a cell's menu. Changes to a single field are gathered in `changed` and
// written back in one place; edit, duplicate and remove go to their own methods, which check the
// index again. An unknown value changes no cue.
void HomeEditing::handleCueMenu(int index, const std::string& value) {
  if (!_host.mounted() || index < 0 || index >= cueCount()) return;
  // Cells are counted from 1 here, so opening index 4 puts cell 5 on standby. This comes before
  // the choice is looked at, so it happens even when the choice then does nothing.
  _host.standBy(index + 1, true, false);
  // A copy, not a reference into the list, so it stays valid while the list is changed below.
  const SimpleCue cue = _host.cues()[static_cast<std::size_t>(index)];
  const bool audio = cue.type() == CueType::audio;

  if (value == "color") {
    if (!audio || !_dialogs) return;
    // The colour arrives later, so the callback keeps the cue's id and looks up its place again.
    // It then re-enters this method with a "color:" value, so a picked 255 becomes "color:255" and
    // takes the same path as a colour chosen directly.
    _dialogs->pickColour([this, alive = _host.lifetime(), id = cue.id()](std::optional<std::int64_t> picked) {
      if (!alive || !_host.mounted() || !picked) return;
      const auto now = _host.indexOfCue(id);
      if (!now) return;
      handleCueMenu(*now, *picked == -1 ? "color:default" : "color:" + std::to_string(*picked));
    });
    return;
  }

  std::optional<SimpleCue> changed;
  if (startsWith(value, "color:")) {
    if (!audio) return;
    const auto colour = cue_actions::parseColourValue(value);
    if (!colour) return;
    // -1 means no colour of its own: the stored value is cleared, not set to -1.
    changed = *colour == -1 ? cue.copyWith({.clearColorValue = true}) : cue.copyWith({.colorValue = *colour});
  } else if (value == "toggle_lock") {
    changed = cue.copyWith({.isLocked = !cue.isLocked()});
  } else if (value == "toggle_go_protection") {
    changed = cue.copyWith({.protectUntilFinished = !cue.protectUntilFinished()});
  }
  if (changed) {
    _host.replaceCue(index, *changed);
    _host.scheduleSave();
    return;
  }
  if (value == "edit") {
    editCueAt(index);
  } else if (value == "duplicate") {
    duplicateCueAt(index);
  } else if (value == "remove") {
    confirmRemoveCueAt(index);
  }
}

void HomeEditing::editActDivider(int index) {
  if (index < 0 || index >= cueCount()) return;
  renameActDivider(index, _host.cues()[static_cast<std::size_t>(index)]);
}

// The index is not used: the cue's id is what ties the answer to its cell.
void HomeEditing::renameActDivider(int /*index*/, const SimpleCue& cue) {
  if (!_dialogs || !_host.mounted()) return;
  const auto t = _host.texts();
  TextDialogRequest request;
  request.objectName = "renameActDialog";
  request.title = t->editActNameTitle();
  request.label = t->actNameHome();
  request.initial = cue.title().empty() ? t->actFallbackName() : cue.title();
  request.capitalizeWords = true;
  request.cancelText = t->cancel();
  request.saveText = t->save();
  const auto answered = [this, alive = _host.lifetime(), id = cue.id()](std::optional<std::string> text) {
    if (!alive || !_host.mounted() || !text) return;
    // The list may have changed while the dialog was open: the divider is found by its id,
    // never by the place it had when the dialog opened.
    const auto position = _host.indexOfCue(id);
    if (!position) return;
    // A name of spaces only trims to nothing and gets the fallback name, so a divider renamed here
    // is not left blank.
    std::string name = cue_actions::trimmed(*text);
    if (name.empty()) name = _host.texts()->actFallbackName();
    // The new title is put on the cell as it is now, so other changes made to it while the dialog
    // was open are kept.
    _host.replaceCue(*position, _host.cues()[static_cast<std::size_t>(*position)].copyWith({.title = name}));
    _host.scheduleSave();
  };
  _dialogs->askText(std::move(request), answered);
}

// Picks the editor by the cue's type. The coroutine editors hand their result to editCueWith, the
// plain dialogs answer through callbacks, and both end in applyEditedCue. The goto case is the
// exception: it shares the creator's coroutine.
void HomeEditing::editCueAt(int index) {
  if (!_host.mounted() || index < 0 || index >= cueCount()) return;
  const SimpleCue cue = _host.cues()[static_cast<std::size_t>(index)];
  const auto t = _host.texts();
  switch (cue.type()) {
    case CueType::audio: {
      Task<void> editing = editCueWith(openAudioCueEditor(cue), cue.id());
      spawn(std::move(editing));
      return;
    }
    case CueType::stop:
    case CueType::stopPlay:
    case CueType::pause: {
      Task<void> editing = editCueWith(openPlaybackCommandEditor(cue), cue.id());
      spawn(std::move(editing));
      return;
    }
    case CueType::wait: {
      Task<void> editing = editCueWith(openWaitCueEditor(cue), cue.id());
      spawn(std::move(editing));
      return;
    }
    case CueType::volume: {
      Task<void> editing = editCueWith(openVolumeCueEditor(cue), cue.id());
      spawn(std::move(editing));
      return;
    }
    case CueType::goto_: {
      // Passing the cue together with its index makes applyCreated replace this cell instead of
      // inserting a new one.
      Task<void> editing = onAddGotoCue(cue, index);
      spawn(std::move(editing));
      return;
    }
    case CueType::light:
      return;
    case CueType::pluma:
    case CueType::servo:
      // These kinds have no editor here, so the operator gets an error notice and the cell stays
      // unchanged.
      _host.notice(NoticeText::of(&AppLocalizations::dcMotorModuleUnavailable), {.isError = true});
      return;
    case CueType::vision:
      _host.notice(NoticeText::of(&AppLocalizations::visionIsUnavailableIn), {.isError = true});
      return;
    case CueType::turnPage: {
      TextDialogRequest request;
      request.objectName = "turnPageTitleDialog";
      request.title = t->turnPageDialogTitle();
      request.label = t->title();
      request.initial = cue.title();
      // The note names the playlist that the page turn leads to, in the accent colour; without a
      // next one it asks for more playlists in the default colour.
      if (const auto next = _host.nextPlaylistName()) {
        request.note = t->nextPlaylistHome(*next);
        request.noteColor = kTealAccent;
      } else {
        request.note = t->addMorePlaylistsTo();
      }
      request.cancelText = t->cancel();
      request.saveText = t->save();
      askCueTitle(cue, std::move(request));
      return;
    }
    case CueType::keyCommand:
      askKeyCommand(cue);
      return;
    case CueType::actDivider:
    case CueType::unknown: {
      TextDialogRequest request;
      request.objectName = "editTitleDialog";
      request.title = t->editHome(cueTypeName(cue.type()));
      request.label = t->title();
      request.initial = cue.title();
      request.cancelText = t->cancel();
      request.saveText = t->save();
      askCueTitle(cue, std::move(request));
      return;
    }
  }
}

// The callback owns a copy of the cue, because the caller's local is gone by the time the operator
// answers. A cancelled dialog gives no text and leaves the cell alone.
void HomeEditing::askCueTitle(const SimpleCue& cue, TextDialogRequest request) {
  if (!_dialogs) return;
  _dialogs->askText(std::move(request), [this, alive = _host.lifetime(), cue](std::optional<std::string> text) {
    if (!alive || !_host.mounted() || !text) return;
    applyEditedCue(cue.id(), cue.copyWith({.title = *text}));
  });
}

void HomeEditing::askKeyCommand(const SimpleCue& cue) {
  if (!_dialogs) return;
  KeyCommandDialogRequest request{cue.title(), cue_actions::keyCommandInitialKey(cue),
                                  cue_actions::keyCommandInitialPort(cue)};
  _dialogs->editKeyCommand(std::move(request),
                           [this, alive = _host.lifetime(), cue](std::optional<KeyCommandDialogAnswer> answer) {
                             if (!alive || !_host.mounted() || !answer) return;
                             applyEditedCue(cue.id(), cue_actions::keyCommandResult(cue, answer->title, answer->keyName,
                                                                                    answer->portText));
                           });
}

// Waits for an editor and writes its result back. The id is taken by value because this coroutine
// outlives the caller's cue, and an editor that throws is logged and leaves the cell as it was.
Task<void> HomeEditing::editCueWith(Task<std::optional<SimpleCue>> editor, std::string originalId) {
  const AliveToken alive = _host.lifetime();
  std::optional<SimpleCue> result;
  try {
    result = co_await std::move(editor);
  } catch (...) {
    if (alive) logE("EDIT", "Erro no editor: " + describeException(std::current_exception()));
    co_return;
  }
  // The screen may have closed during the wait, so the token is tested first: _host may be used
  // only while it holds.
  if (!alive || !_host.mounted() || !result) co_return;
  applyEditedCue(originalId, *result);
}

// The common end of the edits: finds the cell by its original id, replaces it and schedules a
// save. If the cell was removed meanwhile, the result is dropped. An audio cue with a path is also
// loaded again, so that the engine does not keep what it loaded before the edit.
void HomeEditing::applyEditedCue(const std::string& originalId, const SimpleCue& result) {
  const auto position = _host.indexOfCue(originalId);
  if (!position) return;
  _host.replaceCue(*position, result);
  _host.scheduleSave();
  if (result.type() == CueType::audio && !result.path().empty()) {
    logI("EDIT", "🔄 Repreload após edição: \"" + result.title() + "\"");
    // Its own step: the edit is on screen before the engine is touched.
    _loop.post([this, alive = _host.lifetime(), result] {
      if (!alive || !_host.mounted()) return;
      Task<void> reloading = reloadEditedAudio(result);
      spawn(std::move(reloading));
    });
  }
}

// Brings the engine in line with an edited cue in a fixed order: stop if playing, unload, then
// preload with the new volume. Each wait may outlive the screen, so the token is tested before
// _host or the engine is used again.
Task<void> HomeEditing::reloadEditedAudio(SimpleCue cue) {
  const AliveToken alive = _host.lifetime();
  try {
    IAudioEngine& audio = _host.audio();
    if (audio.isPlaying(cue.id())) {
      Task<void> stopping = audio.stop(cue.id(), 0);
      co_await std::move(stopping);
      if (!alive || !_host.mounted()) co_return;
    }
    Task<void> unloading = audio.forceUnload(cue.id());
    co_await std::move(unloading);
    if (!alive || !_host.mounted()) co_return;
    const double volume = cue.volume();
    Task<GuardianResult> preloading = _host.guardian().preload(audio, cue, volume);
    co_await std::move(preloading);
  } catch (...) {
    // A failed reload is only logged; the edited cell is already in the list and its save
    // scheduled.
    if (alive) logE("EDIT", "Repreload falhou: " + describeException(std::current_exception()));
  }
}

void HomeEditing::duplicateCueAt(int index) {
  if (!_host.mounted() || index < 0 || index >= cueCount()) return;
  if (!_host.ensureShowRunnable(0) || !_host.mounted()) return;
  const SimpleCue& source = _host.cues()[static_cast<std::size_t>(index)];
  // The fields are copied out before insertCue changes the list that `source` refers to.
  SimpleCue::Fields fields = source.fields();
  // The copy needs an id of its own, since edits and removals find their cell by id and could
  // otherwise hit the original.
  fields.id = newCueId(std::string(cueTypeName(source.type())) + "_copy_");
  fields.title = duplicateTitle(source.title());
  fields.moduleParams = cue_actions::copyModuleParams(source.moduleParams());
  SimpleCue copy(std::move(fields));
  // The copy goes directly below its source: duplicating index 3 puts it at index 4.
  _host.insertCue(index + 1, copy);
  _host.scheduleSave();
}

void HomeEditing::confirmRemoveCueAt(int index) {
  if (!_host.mounted() || !_dialogs || index < 0 || index >= cueCount()) return;
  const SimpleCue& cue = _host.cues()[static_cast<std::size_t>(index)];
  const auto t = _host.texts();
  ConfirmDialogRequest request;
  request.objectName = "removeCueDialog";
  request.title = t->removeCue();
  request.message = t->removeCueMessage(cue.title());
  request.cancelText = t->cancel();
  request.confirmText = t->removeCueConfirm();
  // Only the id is kept for the answer, since `cue` refers into a list that may change while the
  // dialog is open. A cell already gone by then needs no removal.
  _dialogs->confirm(std::move(request), [this, alive = _host.lifetime(), id = cue.id()](bool yes) {
    if (!alive || !_host.mounted() || !yes) return;
    const auto position = _host.indexOfCue(id);
    if (!position) return;
    _host.removeCue(*position);
    _host.scheduleSave();
  });
}

}  // namespace corvane
