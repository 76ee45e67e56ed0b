// What the list, grid and stage views ask of the home screen: needle taps, drags, the cue
// menu (colour, lock, GO protection, edit, duplicate, remove), act divider names, and the
// editors of the other cue kinds with their results written back.
#include <algorithm>
#include <exception>

#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_action_rules.h"
#include "app/home/home_dialog_await.h"
#include "app/models/cue_rules.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr std::uint32_t kTealAccent = 0xFF64FFDA;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string CorvaneHomePageState::newCueId(std::string_view prefix) {
  std::string id = cue_actions::uniqueCueId(prefix, _loop.wallNow(), [this](const std::string& candidate) {
    return _issuedCueIds.contains(candidate) || indexOfCue(candidate).has_value();
  });
  _issuedCueIds.insert(id);
  return id;
}

std::string CorvaneHomePageState::duplicateTitle(const std::string& title) const {
  return cue_actions::duplicateTitle(title, _doc.cues());
}

void CorvaneHomePageState::removeCueAt(int index) {
  if (!_mounted || index < 0 || index >= cueCount()) return;
  _doc.remove(index);
  requestRebuild();
  _deps.playlistBloc->add(CueRemoved{index});
  // The needle keeps its number; only a needle left past the end is brought back.
  if (_transport.needle() > std::max(cueCount(), 1)) clampNeedle();
  scheduleSave();
}

void CorvaneHomePageState::onRemoveActDivider(int index) {
  if (index < 0 || index >= cueCount()) return;
  if (_doc.cues()[static_cast<std::size_t>(index)].type() != CueType::actDivider) {
    logW("EDIT", "Remoção de divisor ignorada: a célula #" + std::to_string(index + 1) + " não é um divisor");
    return;
  }
  removeCueAt(index);
}

void CorvaneHomePageState::removeCueById(const std::string& cueId) {
  if (const auto index = indexOfCue(cueId)) removeCueAt(*index);
}

void CorvaneHomePageState::reorderCues(int from, int to) {
  const auto target = cue_actions::reorderTarget(from, to, cueCount());
  if (!target) return;
  _doc.move(from, *target);
  requestRebuild();
  _deps.playlistBloc->add(CuesReordered{from, to});
  scheduleSave();
}

void CorvaneHomePageState::handleCueMenu(int index, const std::string& value) {
  if (!_mounted || index < 0 || index >= cueCount()) return;
  moveNeedleTo(index + 1, true, false);
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  const bool audio = cue.type() == CueType::audio;

  if (value == "color") {
    if (!audio || !_dialogs) return;
    _dialogs->pickColour([this, alive = _alive.token(), id = cue.id()](std::optional<std::int64_t> picked) {
      if (!alive || !_mounted || !picked) return;
      const auto now = indexOfCue(id);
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
    changed = *colour == -1 ? cue.copyWith({.clearColorValue = true}) : cue.copyWith({.colorValue = *colour});
  } else if (value == "toggle_lock") {
    changed = cue.copyWith({.isLocked = !cue.isLocked()});
  } else if (value == "toggle_go_protection") {
    changed = cue.copyWith({.protectUntilFinished = !cue.protectUntilFinished()});
  }
  if (changed) {
    _doc.replace(index, *changed);
    requestRebuild();
    _deps.playlistBloc->add(CueUpdated{index, *changed});
    scheduleSave();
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

void CorvaneHomePageState::onEditActDivider(int index) {
  if (index < 0 || index >= cueCount()) return;
  renameActDivider(index, _doc.cues()[static_cast<std::size_t>(index)]);
}

void CorvaneHomePageState::renameActDivider(int /*index*/, const SimpleCue& cue) {
  if (!_dialogs || !_mounted) return;
  const auto t = texts();
  TextDialogRequest request;
  request.objectName = "renameActDialog";
  request.title = t->editActNameTitle();
  request.label = t->actNameHome();
  request.initial = cue.title().empty() ? t->actFallbackName() : cue.title();
  request.capitalizeWords = true;
  request.cancelText = t->cancel();
  request.saveText = t->save();
  _dialogs->askText(std::move(request), [this, alive = _alive.token(), id = cue.id()](std::optional<std::string> text) {
    if (!alive || !_mounted || !text) return;
    // The list may have changed while the dialog was open: the divider is found by its id,
    // never by the place it had when the dialog opened.
    const auto position = indexOfCue(id);
    if (!position) return;
    std::string name = cue_actions::trimmed(*text);
    if (name.empty()) name = texts()->actFallbackName();
    const SimpleCue renamed = _doc.cues()[static_cast<std::size_t>(*position)].copyWith({.title = name});
    _doc.replace(*position, renamed);
    requestRebuild();
    _deps.playlistBloc->add(CueUpdated{*position, renamed});
    scheduleSave();
  });
}

std::optional<std::string> CorvaneHomePageState::nextPlaylistName() const {
  if (!_deps.navigation) return std::nullopt;
  const auto next = _deps.navigation->nextPlaylistId(_doc.currentPlaylistId());
  if (!next) return std::nullopt;
  if (const std::string* name = _doc.playlists().find(*next)) return *name;
  return texts()->nextHome();
}

void CorvaneHomePageState::editCueAt(int index) {
  if (!_mounted || index < 0 || index >= cueCount()) return;
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  const auto t = texts();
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
      Task<void> editing = onAddGotoCue(cue, index);
      spawn(std::move(editing));
      return;
    }
    case CueType::light:
      return;
    case CueType::pluma:
    case CueType::servo:
      showTopSnackbar(t->dcMotorModuleUnavailable(), {.isError = true});
      return;
    case CueType::vision:
      showTopSnackbar(t->visionIsUnavailableIn(), {.isError = true});
      return;
    case CueType::turnPage: {
      TextDialogRequest request;
      request.objectName = "turnPageTitleDialog";
      request.title = t->turnPageDialogTitle();
      request.label = t->title();
      request.initial = cue.title();
      if (const auto next = nextPlaylistName()) {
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

void CorvaneHomePageState::askCueTitle(const SimpleCue& cue, TextDialogRequest request) {
  if (!_dialogs) return;
  _dialogs->askText(std::move(request), [this, alive = _alive.token(), cue](std::optional<std::string> text) {
    if (!alive || !_mounted || !text) return;
    applyEditedCue(cue.id(), cue.copyWith({.title = *text}));
  });
}

void CorvaneHomePageState::askKeyCommand(const SimpleCue& cue) {
  if (!_dialogs) return;
  KeyCommandDialogRequest request{cue.title(), cue_actions::keyCommandInitialKey(cue),
                                  cue_actions::keyCommandInitialPort(cue)};
  _dialogs->editKeyCommand(std::move(request),
                           [this, alive = _alive.token(), cue](std::optional<KeyCommandDialogAnswer> answer) {
                             if (!alive || !_mounted || !answer) return;
                             applyEditedCue(cue.id(), cue_actions::keyCommandResult(cue, answer->title, answer->keyName,
                                                                                    answer->portText));
                           });
}

Task<void> CorvaneHomePageState::editCueWith(Task<std::optional<SimpleCue>> editor, std::string originalId) {
  const AliveToken alive = _alive.token();
  std::optional<SimpleCue> result;
  try {
    result = co_await std::move(editor);
  } catch (...) {
    if (alive) logE("EDIT", "Erro no editor: " + describeException(std::current_exception()));
    co_return;
  }
  if (!alive || !_mounted || !result) co_return;
  applyEditedCue(originalId, *result);
}

void CorvaneHomePageState::applyEditedCue(const std::string& originalId, const SimpleCue& result) {
  const auto position = indexOfCue(originalId);
  if (!position) return;
  _doc.replace(*position, result);
  requestRebuild();
  _deps.playlistBloc->add(CueUpdated{*position, result});
  scheduleSave();
  if (result.type() == CueType::audio && !result.path().empty()) {
    logI("EDIT", "🔄 Repreload após edição: \"" + result.title() + "\"");
    // Its own step: the edit is on screen before the engine is touched.
    _loop.post([this, alive = _alive.token(), result] {
      if (!alive || !_mounted) return;
      Task<void> reloading = reloadEditedAudio(result);
      spawn(std::move(reloading));
    });
  }
}

Task<void> CorvaneHomePageState::reloadEditedAudio(SimpleCue cue) {
  const AliveToken alive = _alive.token();
  try {
    if (_audio.isPlaying(cue.id())) {
      Task<void> stopping = _audio.stop(cue.id(), 0);
      co_await std::move(stopping);
      if (!alive || !_mounted) co_return;
    }
    Task<void> unloading = _audio.forceUnload(cue.id());
    co_await std::move(unloading);
    if (!alive || !_mounted) co_return;
    const double volume = cue.volume();
    Task<GuardianResult> preloading = _guardian.preload(_audio, cue, volume);
    co_await std::move(preloading);
  } catch (...) {
    if (alive) logE("EDIT", "Repreload falhou: " + describeException(std::current_exception()));
  }
}

void CorvaneHomePageState::duplicateCueAt(int index) {
  if (!_mounted || index < 0 || index >= cueCount()) return;
  if (!ensureShowRunnable() || !_mounted) return;
  const SimpleCue& source = _doc.cues()[static_cast<std::size_t>(index)];
  SimpleCue::Fields fields = source.fields();
  fields.id = newCueId(std::string(cueTypeName(source.type())) + "_copy_");
  fields.title = duplicateTitle(source.title());
  fields.moduleParams = cue_actions::copyModuleParams(source.moduleParams());
  SimpleCue copy(std::move(fields));
  _doc.insert(index + 1, copy);
  requestRebuild();
  _deps.playlistBloc->add(CueAdded{copy, index + 1});
  clampNeedle();
  scheduleSave();
}

void CorvaneHomePageState::confirmRemoveCueAt(int index) {
  if (!_mounted || !_dialogs || index < 0 || index >= cueCount()) return;
  const SimpleCue& cue = _doc.cues()[static_cast<std::size_t>(index)];
  const auto t = texts();
  ConfirmDialogRequest request;
  request.objectName = "removeCueDialog";
  request.title = t->removeCue();
  request.message = t->removeCueMessage(cue.title());
  request.cancelText = t->cancel();
  request.confirmText = t->removeCueConfirm();
  _dialogs->confirm(std::move(request), [this, alive = _alive.token(), id = cue.id()](bool yes) {
    if (!alive || !_mounted || !yes) return;
    const auto position = indexOfCue(id);
    if (!position) return;
    _doc.remove(*position);
    _transport.placeNeedle(std::clamp(_transport.needle(), 1, std::max(cueCount(), 1)));
    requestRebuild();
    _deps.playlistBloc->add(CueRemoved{*position});
    _deps.playlistBloc->add(CurrentIndexChanged{_transport.needle()});
    scheduleSave();
  });
}

Task<std::optional<SimpleCue>> CorvaneHomePageState::openAudioCueEditor(SimpleCue cue) {
  if (!_screens.audioCueEditor) {
    logW("EDIT", "Editor de áudio indisponível");
    co_return std::nullopt;
  }
  AudioEditorRequest request;
  request.cue = std::move(cue);
  request.currentPlaylistDir = [repository = _deps.playlists, id = _doc.currentPlaylistId()] {
    return repository->playlistDirectory(id);
  };
  request.notice = [this, alive = _alive.token()](const std::string& message, bool isError) {
    if (alive) showTopSnackbar(message, {.isError = isError});
  };
  request.showVolume = _f.settings.volShow;
  request.speechVolume = _f.settings.volSpeech;
  Task<std::optional<SimpleCue>> editing = _screens.audioCueEditor(std::move(request));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> CorvaneHomePageState::openPlaybackCommandEditor(SimpleCue cue) {
  if (!_screens.playbackCommandEditor) {
    logW("EDIT", "Editor de comando indisponível");
    co_return std::nullopt;
  }
  PlaybackEditorRequest request;
  request.cues = _doc.cues();
  for (const auto& c : _doc.cues()) request.titlesById[c.id()] = c.title();
  request.index = indexOfCue(cue.id()).value_or(_transport.needle());
  request.cue = std::move(cue);
  Task<std::optional<SimpleCue>> editing = _screens.playbackCommandEditor(std::move(request));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> CorvaneHomePageState::openVolumeCueEditor(SimpleCue cue) {
  if (!_screens.volumeCueEditor) {
    logW("EDIT", "Editor de volume indisponível");
    co_return std::nullopt;
  }
  std::vector<SimpleCue> targets;
  for (const auto& c : _doc.cues()) {
    if (isValidCommandTarget(CueType::volume, c.type())) targets.push_back(c);
  }
  Task<std::optional<SimpleCue>> editing = _screens.volumeCueEditor(std::move(targets), std::move(cue));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> CorvaneHomePageState::openWaitCueEditor(SimpleCue cue) {
  if (!_screens.waitCueEditor) {
    logW("EDIT", "Editor de espera indisponível");
    co_return std::nullopt;
  }
  std::function<std::string(std::int64_t)> format = cue_actions::formatMillisecondsForDisplay;
  Task<std::optional<SimpleCue>> editing = _screens.waitCueEditor(std::move(cue), std::move(format));
  co_return co_await std::move(editing);
}

}  // namespace corvane
