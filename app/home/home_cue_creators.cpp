// New cells from the add-cue sheet: each creator builds its cue, lets the operator shape it
// in its editor or dialog, inserts it after the needle with a short notice, and saves.
#include <algorithm>
#include <exception>

#include "base/async.h"
#include "app/home/home_action_rules.h"
#include "app/home/home_cell_rules.h"
#include "app/home/home_dialog_await.h"
#include "app/home/home_editing.h"
#include "app/models/cue_rules.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// Builds a cue from default fields plus id, type and title. `own` runs last, so it can set what a
// kind needs, or even override those three; an empty one is skipped.
SimpleCue newCue(std::string id, CueType type, std::string title, const std::function<void(SimpleCue::Fields&)>& own = {}) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = std::move(title);
  if (own) own(f);
  return SimpleCue(std::move(f));
}

}  // namespace

// Ties each entry of the add-cue sheet to its creator. Entries that start a coroutine spawn it and
// return at once, so the sheet does not wait for editors or saves.
AddMenuConfig HomeEditing::addMenuConfig() {
  // Each entry runs only while this screen lives; the sheet may outlast it.
  const auto run = [this, alive = _host.lifetime()](auto makeTask) {
    // makeTask is copied into the callback and called only after the checks, so no coroutine is
    // created for a closed screen, and the same entry can be used more than once.
    return [this, alive, makeTask] {
      if (!alive || !_host.mounted()) return;
      Task<void> task = makeTask();
      spawn(std::move(task));
    };
  };
  AddMenuConfig config;
  config.controllerPanelEnabled = _host.controllerPanelEnabled();
  config.onPickSoundHubAudio = run([this] { return pickAndAddAudioSoundHub(); });
  config.onPickFileAudio = run([this] { return pickAndAddAudioFiles(); });
  // Not made with run, because the sheet passes arguments. They go on unchanged: with both a cue
  // and an index the creator edits that cue, otherwise it adds a cell.
  config.onAddWait = [this, alive = _host.lifetime()](std::optional<SimpleCue> existing, std::optional<int> index) {
    if (!alive || !_host.mounted()) return;
    Task<void> task = onAddWaitCue(std::move(existing), index);
    spawn(std::move(task));
  };
  config.onAddGoto = [this, alive = _host.lifetime()](std::optional<SimpleCue> existing, std::optional<int> index) {
    if (!alive || !_host.mounted()) return;
    Task<void> task = onAddGotoCue(std::move(existing), index);
    spawn(std::move(task));
  };
  config.onAddVolume = [this, alive = _host.lifetime()](std::optional<SimpleCue> existing, std::optional<int> index) {
    if (!alive || !_host.mounted()) return;
    Task<void> task = onAddVolumeCue(std::move(existing), index);
    spawn(std::move(task));
  };
  config.onAddCommand = [this, alive = _host.lifetime()](CueType kind) {
    if (!alive || !_host.mounted()) return;
    Task<void> task = onAddCommandCue(kind);
    spawn(std::move(task));
  };
  config.onAddPluma = [this, alive = _host.lifetime()] {
    // The creator is a plain method and not a coroutine, so there is nothing to spawn; the token
    // alone guards the call.
    if (alive) onAddPlumaCue();
  };
  config.onAddServo = [this, alive = _host.lifetime()] {
    if (alive) onAddServoCue();
  };
  config.onAddLight = [this, alive = _host.lifetime()] {
    if (alive) onAddLightCue();
  };
  config.onAddTurnPage = run([this] { return onAddTurnPageCue(); });
  config.onAddKeyCommand = [this, alive = _host.lifetime()] {
    if (alive) onAddKeyCommandCue();
  };
  config.onAddActDivider = run([this] { return onAddActDividerCue(); });
  return config;
}

void HomeEditing::showAddMenuResponsive() {
  // The sheet stays shut when the show cannot be run, so no creator starts from it.
  if (!_host.ensureShowRunnable(2) || !_host.mounted() || !_dialogs) return;
  _dialogs->showAddMenu(addMenuConfig());
}

// Puts a finished cue into the list: insert, move the needle if GO can land on the cell, mark the
// edit, save, then tell the operator. An empty cue, as from a cancelled editor, does nothing.
Task<void> HomeEditing::insertCueWithNotice(std::optional<SimpleCue> cue, NoticeText message) {
  const AliveToken alive = _host.lifetime();
  if (!cue || !_host.mounted()) co_return;
  // The place is worked out now and not when the editor opened, so it follows a needle or list
  // that changed meanwhile.
  const int place = cue_actions::insertionPlace(_host.needle(), cueCount());
  _host.insertCue(place, *cue);
  // A new cell that GO runs takes the needle. One that GO passes over (an act divider) never
  // does: the cell that stood by still does, or GO would skip it for the cell after the new one.
  if (home_rules::isVisible(*cue)) _host.standBy(place + 1, false, true);
  // An insertion is the operator's edit: the list may be written even if it was read empty.
  _host.markEditedByOperator();
  // The save comes after the edit mark, which lets a list that was read empty be written.
  Task<bool> saving = _host.savePlaylist();
  const bool saved = co_await std::move(saving);
  // The notice waits for the save, so it is not shown for a cue that was not stored. The new cell
  // stays in the list even then.
  if (!alive || !saved || !_host.mounted()) co_return;
  _host.notice(message);
  _host.scrollToNeedle();
}

// Where the creators with an editor or target dialog meet. A new cue goes through
// insertCueWithNotice; an edited one replaces its cell and is saved without the notice.
Task<void> HomeEditing::applyCreated(std::optional<SimpleCue> result, std::optional<SimpleCue> existingCue,
                                     std::optional<int> index, NoticeText notice) {
  const AliveToken alive = _host.lifetime();
  if (!result || !_host.mounted()) co_return;
  // The index only helps to tell an edit from an addition. The place comes from the id, so a cell
  // opened at index 3 that has since moved to 5 is replaced at 5.
  if (!existingCue || !index) {
    Task<void> inserting = insertCueWithNotice(std::move(result), std::move(notice));
    co_await std::move(inserting);
    co_return;
  }
  const auto position = _host.indexOfCue(existingCue->id());
  // The cell was removed while its editor was open, so the result is dropped and not inserted
  // again.
  if (!position) co_return;
  _host.replaceCue(*position, *result);
  Task<bool> saving = _host.savePlaylist();
  co_await std::move(saving);
  (void)alive;
}

// Stop, pause and stop-play cues pass through an editor first, and nothing is added if it is
// cancelled. Any other kind is inserted at once with the general command title.
Task<void> HomeEditing::onAddCommandCue(CueType kind) {
  const AliveToken alive = _host.lifetime();
  const auto t = _host.texts();
  const bool playback = kind == CueType::stop || kind == CueType::pause || kind == CueType::stopPlay;
  std::string title = kind == CueType::stop       ? t->newStopCueTitle()
                      : kind == CueType::pause    ? t->newPauseCueTitle()
                      : kind == CueType::stopPlay ? t->newStopPlayCueTitle()
                                                  : t->command();
  // A playback command starts out aimed at all targets, which the operator can change in the
  // editor; other kinds start with the flag off.
  SimpleCue cue = newCue(newCueId(std::string(cueTypeName(kind)) + "_"), kind, title,
                         [playback](SimpleCue::Fields& f) { f.targetAll = playback; });
  if (!playback) {
    Task<void> inserting = insertCueWithNotice(cue, NoticeText::of(&AppLocalizations::added, title));
    co_await std::move(inserting);
    co_return;
  }
  std::optional<SimpleCue> result;
  try {
    Task<std::optional<SimpleCue>> editing = openPlaybackCommandEditor(cue);
    result = co_await std::move(editing);
  } catch (...) {
    if (alive) logE("EDIT", "Erro no editor: " + describeException(std::current_exception()));
    co_return;
  }
  if (!alive || !result) co_return;
  // Built on its own line because the next one moves `result`. Inside that call the title might be
  // read after the move, as the order of arguments is not fixed.
  NoticeText notice = NoticeText::of(&AppLocalizations::added, result->title());
  Task<void> applying = applyCreated(std::move(result), std::nullopt, std::nullopt, std::move(notice));
  co_await std::move(applying);
}

Task<void> HomeEditing::onAddVolumeCue(std::optional<SimpleCue> existingCue, std::optional<int> index) {
  const AliveToken alive = _host.lifetime();
  const auto t = _host.texts();
  // An existing cue opens with its own values; a new one starts with a fade of 2.0.
  SimpleCue cue = existingCue ? *existingCue
                              : newCue(newCueId("vol_"), CueType::volume, t->volumeAdjust(),
                                       [](SimpleCue::Fields& f) { f.fadeOut = 2.0; });
  std::optional<SimpleCue> result;
  try {
    Task<std::optional<SimpleCue>> editing = openVolumeCueEditor(cue);
    result = co_await std::move(editing);
  } catch (...) {
    if (alive) logE("EDIT", "Erro no editor: " + describeException(std::current_exception()));
    co_return;
  }
  if (!alive) co_return;
  // A cancelled editor gives an empty result, which applyCreated ignores.
  Task<void> applying = applyCreated(std::move(result), std::move(existingCue), index,
                                     NoticeText::of(&AppLocalizations::volumeAdjustAdded));
  co_await std::move(applying);
}

Task<void> HomeEditing::onAddWaitCue(std::optional<SimpleCue> existingCue, std::optional<int> index) {
  const AliveToken alive = _host.lifetime();
  const auto t = _host.texts();
  // A new wait starts at 2000 ms, two seconds, while an existing one keeps its delay.
  SimpleCue cue = existingCue ? *existingCue
                              : newCue(newCueId("wait_"), CueType::wait, t->waitHome(),
                                       [](SimpleCue::Fields& f) { f.delayMs = 2000; });
  std::optional<SimpleCue> result;
  try {
    Task<std::optional<SimpleCue>> editing = openWaitCueEditor(cue);
    result = co_await std::move(editing);
  } catch (...) {
    if (alive) logE("EDIT", "Erro no editor: " + describeException(std::current_exception()));
    co_return;
  }
  if (!alive) co_return;
  Task<void> applying =
      applyCreated(std::move(result), std::move(existingCue), index, NoticeText::of(&AppLocalizations::waitAdded));
  co_await std::move(applying);
}

// Serves both the add sheet and editCueAt: the operator picks the cue to repeat, and the answer
// sets the target and the title together. Nothing changes on cancel.
Task<void> HomeEditing::onAddGotoCue(std::optional<SimpleCue> existingCue, std::optional<int> index) {
  const AliveToken alive = _host.lifetime();
  if (!_dialogs || !_host.mounted()) co_return;
  const auto t = _host.texts();
  SimpleCue cue = existingCue ? *existingCue : newCue(newCueId("goto_"), CueType::goto_, t->repeatAudioHome2());

  RepeatTargetRequest request;
  for (int i = 0; i < cueCount(); ++i) {
    const SimpleCue& c = _host.cues()[static_cast<std::size_t>(i)];
    // A goto cannot be offered itself as its target, nor a kind that isValidCommandTarget refuses.
    if (c.id() == cue.id() || !isValidCommandTarget(CueType::goto_, c.type())) continue;
    // The number is the cell's place in the whole list, so skipped cells leave gaps: with only
    // indexes 0 and 2 valid, the choices read "1." and "3.".
    request.choices.push_back({c.id(), std::to_string(i + 1) + ". " + c.title()});
    // The present target is preselected only when it is among the choices; a target since removed
    // leaves none selected.
    if (cue.targetId() == c.id()) request.initialCueId = c.id();
  }
  IHomeDialogs* dialogs = _dialogs;
  std::function<void(std::function<void(std::optional<std::string>)>)> open =
      [dialogs, request](std::function<void(std::optional<std::string>)> done) mutable {
        dialogs->chooseRepeatTarget(std::move(request), std::move(done));
      };
  // awaitDialog turns the callback into something to wait for, so the steps after the answer can
  // follow here in order.
  Task<std::optional<std::string>> asking = awaitDialog<std::optional<std::string>>(_loop, std::move(open));
  const std::optional<std::string> chosen = co_await std::move(asking);
  if (!alive || !_host.mounted() || !chosen) co_return;
  // The chosen cue may have gone while the dialog was open; then no goto is made, as it would
  // point at nothing.
  const auto target = _host.indexOfCue(*chosen);
  if (!target) co_return;
  const std::string targetTitle = _host.cues()[static_cast<std::size_t>(*target)].title();
  // The title is made anew from the target's present title, replacing whatever the cue was called
  // before.
  SimpleCue result = cue.copyWith({.title = t->repeatAudioHome(targetTitle), .targetId = *chosen});
  Task<void> applying = applyCreated(std::move(result), std::move(existingCue), index,
                                     NoticeText::of(&AppLocalizations::audioRepetitionAdded));
  co_await std::move(applying);
}

Task<void> HomeEditing::onAddActDividerCue() {
  const AliveToken alive = _host.lifetime();
  if (!_dialogs || !_host.mounted()) co_return;
  const auto t = _host.texts();
  const auto acts = std::count_if(_host.cues().begin(), _host.cues().end(),
                                  [](const SimpleCue& c) { return c.type() == CueType::actDivider; });
  // The suggested number is one more than the dividers in the list: with two present, the dialog
  // proposes 3.
  std::string initial = t->actHome2(static_cast<std::int64_t>(acts) + 1);
  IHomeDialogs* dialogs = _dialogs;
  std::function<void(std::function<void(std::optional<ActDividerAnswer>)>)> open =
      [dialogs, initial](std::function<void(std::optional<ActDividerAnswer>)> done) {
        dialogs->askActDivider(initial, std::move(done));
      };
  Task<std::optional<ActDividerAnswer>> asking = awaitDialog<std::optional<ActDividerAnswer>>(_loop, std::move(open));
  const std::optional<ActDividerAnswer> answer = co_await std::move(asking);
  if (!alive || !_host.mounted() || !answer) co_return;
  const std::string name = cue_actions::trimmed(answer->name);
  // A blank answer still adds a divider, under the general act title; only a cancel adds none.
  const std::string title = name.empty() ? t->actHome() : name;
  SimpleCue divider = newCue(newCueId("act_"), CueType::actDivider, title);
  // The start is a fixed place, so this path does not use the needle to choose where the divider
  // goes.
  if (answer->atStart) {
    Task<void> inserting = insertActDividerAtStart(std::move(divider));
    co_await std::move(inserting);
    co_return;
  }
  Task<void> inserting =
      insertCueWithNotice(std::move(divider), NoticeText::of(&AppLocalizations::dividerAdded, title));
  co_await std::move(inserting);
}

// Unlike insertCueWithNotice, this does not call standBy at all. The order of edit mark, save and
// notice is the same.
Task<void> HomeEditing::insertActDividerAtStart(SimpleCue divider) {
  const AliveToken alive = _host.lifetime();
  if (!_host.mounted()) co_return;
  // The needle stays on its cell, one place further down.
  _host.insertCue(0, divider);
  _host.markEditedByOperator();
  Task<bool> saving = _host.savePlaylist();
  const bool saved = co_await std::move(saving);
  if (!alive || !saved || !_host.mounted()) co_return;
  // The title can still be read because insertCue was given the divider without moving it.
  _host.notice(NoticeText::of(&AppLocalizations::dividerAddedAtStart, divider.title()));
  _host.scrollToNeedle();
}

// There is no dialog: the title comes from the next playlist's name, or is a general one when
// there is none, and the cell is added in both cases.
Task<void> HomeEditing::onAddTurnPageCue() {
  const auto t = _host.texts();
  const auto next = _host.nextPlaylistName();
  const std::string title = next ? t->newTurnPageCueTitle(*next) : t->turnPageHome();
  SimpleCue cue = newCue(newCueId("turnpage_"), CueType::turnPage, title);
  // The request for more playlists shows at once; the success notice replaces it once the
  // save is done.
  if (!next) _host.notice(NoticeText::of(&AppLocalizations::addMorePlaylistsTo));
  Task<void> inserting = insertCueWithNotice(std::move(cue), NoticeText::of(&AppLocalizations::turnPageAdded));
  // The insertion is spawned and not awaited, so this creator finishes without waiting for the
  // save. The plain co_return is what makes the method a coroutine.
  spawn(std::move(inserting));
  co_return;
}

// Only tells the operator that the remote key is unavailable; no cell is added. askKeyCommand
// still edits such cues already in a list.
void HomeEditing::onAddKeyCommandCue() {
  _host.notice("Tecla remota indisponível nesta versão.");
}

// Shows the same error that editCueAt gives for this kind, and adds no cell.
void HomeEditing::onAddServoCue() {
  _host.notice(NoticeText::of(&AppLocalizations::dcMotorModuleUnavailable), {.isError = true});
}

void HomeEditing::onAddPlumaCue() {
  _host.notice(NoticeText::of(&AppLocalizations::dcMotorModuleUnavailable), {.isError = true});
}

}  // namespace corvane
