// The editing part's own pieces: the editors it opens with what each is given, and the ids of
// the cells it makes.
#include "app/home/home_editing.h"

#include "app/home/home_action_rules.h"
#include "app/models/cue_rules.h"

namespace corvane {

// Opens the cue editors through callables that setEditors copies from the screen hooks. Each open
// method first checks that its editor is present, then gathers what it needs from the host, awaits
// the editor and hands the result back without writing it to the list. An empty result therefore
// stands for a missing editor as well as a cancelled one, and only the missing one is logged.
// newCueId is independent of the editors and supplies ids for new cells.
bool HomeEditing::editorPresent(bool present, std::string_view missing) {
  if (!present) logW("EDIT", missing);
  return present;
}

void HomeEditing::setEditors(const HomeScreenHooks& screens) {
  // Each assignment replaces the earlier callable, so an empty hook also removes an editor set
  // before.
  _audioCueEditor = screens.audioCueEditor;
  _playbackCommandEditor = screens.playbackCommandEditor;
  _volumeCueEditor = screens.volumeCueEditor;
  _waitCueEditor = screens.waitCueEditor;
  _copyMediaFile = screens.copyMediaFile;
}

std::string HomeEditing::newCueId(std::string_view prefix) {
  std::string id = cue_actions::uniqueCueId(prefix, _loop.wallNow(), [this](const std::string& candidate) {
    // Both checks are needed: the issued set covers ids whose cell is not inserted yet or was
    // removed, and the list covers ids that were not issued here.
    return _issuedCueIds.contains(candidate) || _host.indexOfCue(candidate).has_value();
  });
  _issuedCueIds.insert(id);
  return id;
}

Task<std::optional<SimpleCue>> HomeEditing::openAudioCueEditor(SimpleCue cue) {
  if (!editorPresent(static_cast<bool>(_audioCueEditor), "Editor de áudio indisponível")) co_return std::nullopt;
  AudioEditorRequest request;
  request.cue = std::move(cue);
  request.currentPlaylistDir = _host.currentPlaylistDirectory();
  request.notice = [this, alive = _host.lifetime()](const std::string& message, bool isError) {
    // The editor may keep this callback, so the lifetime is checked before `this` is touched.
    if (alive) _host.notice(message, {.isError = isError});
  };
  // Both volumes are read once, at opening; a later change does not reach this request.
  request.showVolume = _host.showVolume();
  request.speechVolume = _host.speechVolume();
  Task<std::optional<SimpleCue>> editing = _audioCueEditor(std::move(request));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> HomeEditing::openPlaybackCommandEditor(SimpleCue cue) {
  if (!editorPresent(static_cast<bool>(_playbackCommandEditor), "Editor de comando indisponível"))
    co_return std::nullopt;
  PlaybackEditorRequest request;
  request.cues = _host.cues();
  for (const auto& c : _host.cues()) request.titlesById[c.id()] = c.title();
  // Must come before the cue is moved into the request, since it reads the cue's id. A new cue
  // that is not in the list yet gets the needle's position.
  request.index = _host.indexOfCue(cue.id()).value_or(_host.needle());
  request.cue = std::move(cue);
  Task<std::optional<SimpleCue>> editing = _playbackCommandEditor(std::move(request));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> HomeEditing::openVolumeCueEditor(SimpleCue cue) {
  if (!editorPresent(static_cast<bool>(_volumeCueEditor), "Editor de volume indisponível")) co_return std::nullopt;
  std::vector<SimpleCue> targets;
  for (const auto& c : _host.cues()) {
    // Targets are copies in list order. The editor opens even when none qualifies.
    if (isValidCommandTarget(CueType::volume, c.type())) targets.push_back(c);
  }
  Task<std::optional<SimpleCue>> editing = _volumeCueEditor(std::move(targets), std::move(cue));
  co_return co_await std::move(editing);
}

Task<std::optional<SimpleCue>> HomeEditing::openWaitCueEditor(SimpleCue cue) {
  if (!editorPresent(static_cast<bool>(_waitCueEditor), "Editor de espera indisponível")) co_return std::nullopt;
  std::function<std::string(std::int64_t)> format = cue_actions::formatMillisecondsForDisplay;
  Task<std::optional<SimpleCue>> editing = _waitCueEditor(std::move(cue), std::move(format));
  co_return co_await std::move(editing);
}

}  // namespace corvane
