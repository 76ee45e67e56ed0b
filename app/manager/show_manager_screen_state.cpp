/*
 * Holds what a page for managing shows works on: the playlist names and the active playlist id
 * live here, the shows live in a service, and redraw publishes a new view built from both. Actions
 * are coroutines that start keeps alive. One that may have to be taken back waits for turns on
 * storage keys, alters memory through change, saves, and on failure calls undo and writes the
 * restored state. Playlist files are read in the background, and their cues and acts are cached
 * side by side. After closePage, redraw and showNotice do nothing, while running actions can still
 * finish their saves.
 */
#include <nlohmann/json.hpp>

#include "app/manager/show_manager_screen_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "app/library/act_manager_service.h"
#include "app/manager/show_manager_texts.h"
#include "app/storage/corvane_storage_service.h"
#include "app/storage/cue_path_forms.h"
#include "app/storage/safe_paths.h"
#include "app/storage/storage_layout.h"
#include "base/async.h"
#include "base/background.h"
#include "base/json.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The state stays alive until the action ends, even when its page has gone.
Task<void> holding(std::shared_ptr<ShowManagerScreenState> self, Task<void> action) {
  // A member coroutine has only a raw this, so the pointer kept in this frame is what keeps its
  // members valid after a suspension.
  co_await std::move(action);
  self.reset();
}

std::unique_ptr<AppLocalizations> textsFor(const std::string& tag) {
  if (!tag.empty()) {
    const LocaleId locale{tag, "", ""};
    if (AppLocalizations::isSupported(locale)) return AppLocalizations::lookup(locale);
  }
  return AppLocalizations::current();
}

// The screen's own reading of a playlist file: the folder's playlist.json, else the old flat
// "<id>.json"; a bare list or an object's "cues"; cues of the retired type "play" left out.
// Any doubt gives none: the card then shows no acts, and nothing is written from it.
std::optional<std::vector<SimpleCue>> readPlaylistFile(const fs::path& playlistsDir, const std::string& id) {
  if (!safe_paths::isSafeName(id)) return std::nullopt;
  std::error_code ec;
  fs::path file = playlistsDir / id / "playlist.json";
  if (!fs::is_regular_file(file, ec)) file = playlistsDir / (id + ".json");
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  Json list = Json::array();
  if (parsed->is_array()) {
    list = *parsed;
  } else if (parsed->is_object()) {
    auto it = parsed->find("cues");
    // No cues key, or null there, is an empty playlist and not a doubt; another kind of value is
    // refused. Callers see the difference: an empty list is a result, none is not.
    if (it != parsed->end() && !it->is_null()) {
      if (!it->is_array()) return std::nullopt;
      list = *it;
    }
  } else {
    return std::nullopt;
  }
  std::vector<SimpleCue> cues;
  for (const auto& element : list) {
    // One element that is not an object or does not parse refuses the whole file, so a caller does
    // not get a shortened list.
    if (!element.is_object()) return std::nullopt;
    auto type = element.find("type");
    // Checked before fromJson, so that a retired cue is dropped without having to parse.
    if (type != element.end() && type->is_string() && type->get<std::string>() == "play") continue;
    auto cue = SimpleCue::fromJson(element);
    if (!cue.isSuccess()) return std::nullopt;
    cues.push_back(std::move(cue).value());
  }
  return cues;
}

// Inserts the entry before `beforeKey` (at the end when none).
PlaylistNames insertedBefore(const PlaylistNames& names, const std::string& key, const std::string& name,
                             const std::string* beforeKey) {
  PlaylistNames out;
  bool placed = false;
  // The entries are copied in order into a new list: for A, C and B before C the result is A, B,
  // C. A beforeKey that is not found puts the entry at the end.
  for (const auto& [id, value] : names) {
    if (!placed && beforeKey && id == *beforeKey) {
      out.set(key, name);
      placed = true;
    }
    out.set(id, value);
  }
  if (!placed) out.set(key, name);
  return out;
}

// `current` with one step's change of the names undone: entries it added go, names it changed
// go back, entries it removed come back before the nearest entry that followed them.
PlaylistNames undoNames(const PlaylistNames& before, const PlaylistNames& after, const PlaylistNames& current) {
  PlaylistNames out;
  for (const auto& [id, name] : current) {
    const std::string* was = before.find(id);
    const std::string* made = after.find(id);
    // Added by the step, so it goes even if it was renamed since.
    if (made && !was) continue;
    // The old name comes back only while the current one is still the step's own: after X to Y, a
    // later change to Z stays Z.
    out.set(id, was && made && *made == name && *was != *made ? *was : name);
  }
  std::vector<std::string> order;
  for (const auto& [id, name] : before) order.push_back(id);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (after.contains(order[i]) || out.contains(order[i])) continue;
    // Looks for the nearest follower that is present. If the step took A and B out of A, B, C and
    // D was added since, A goes before C, then B before C, and the result is A, B, C, D.
    const std::string* next = nullptr;
    for (std::size_t j = i + 1; j < order.size() && !next; ++j) {
      if (out.contains(order[j])) next = &order[j];
    }
    out = insertedBefore(out, order[i], *before.find(order[i]), next);
  }
  return out;
}

}  // namespace

std::shared_ptr<ShowManagerScreenState> ShowManagerScreenState::create(ShowManagerScreenDeps deps,
                                                                       ShowManagerScreenConfig config) {
  std::shared_ptr<ShowManagerScreenState> state(new ShowManagerScreenState(std::move(deps), std::move(config)));
  for (const auto& show : state->_deps.shows->shows()) {
    // Acts are loaded ahead just for shows with a single playlist, the ones whose subtitle uses
    // them. It happens here and not in the constructor because start needs shared_from_this, which
    // works only once a shared_ptr owns the object.
    if (show.playlistIds().size() == 1) state->start(state->loadActs(show.playlistIds().front()));
  }
  state->redraw();
  return state;
}

// The later initialisers read _deps and _config, not the parameters, which have been moved from;
// those two members must therefore stay declared before the ones built from them.
ShowManagerScreenState::ShowManagerScreenState(ShowManagerScreenDeps deps, ShowManagerScreenConfig config)
    : StateHolder<ShowManagerView>(ShowManagerView{}),
      _deps(std::move(deps)),
      _config(std::move(config)),
      _texts(textsFor(_deps.localeTag)),
      _dataSafety(*_deps.storage, *_deps.acts, _deps.io),
      _localPlaylists(_config.playlists),
      _currentActiveId(_config.currentPlaylistId) {}

ShowManagerScreenState::~ShowManagerScreenState() { _noticeTimer.cancel(); }

void ShowManagerScreenState::start(Task<void> action) { spawn(holding(shared_from_this(), std::move(action))); }

ShowManagerResult ShowManagerScreenState::result() const {
  ShowManagerResult out{_localPlaylists, _currentActiveId, std::nullopt};
  const auto& active = _deps.shows->activeShowId();
  if (!active.empty()) out.activeShowId = active;
  return out;
}

ShowManagerResult ShowManagerScreenState::closePage() {
  ShowManagerResult out = result();
  // A second call publishes nothing and still returns the result. The last view is sent once more
  // with closed set, before _mounted goes false and redraw stops.
  if (_mounted) {
    ShowManagerView view = state();
    view.closed = true;
    view.revision = ++_revision;
    publish(std::move(view));
  }
  _mounted = false;
  _prompts = nullptr;
  _noticeTimer.cancel();
  return out;
}

void ShowManagerScreenState::redraw() {
  if (!_mounted) return;
  ShowManagerView view;
  view.shows = _deps.shows->shows();
  view.activeShowId = _deps.shows->activeShowId();
  view.playlists = _localPlaylists;
  view.currentActiveId = _currentActiveId;
  view.acts = _actsCache;
  // An action waiting for its turn behind another keeps the overlay up after the other ends.
  view.busy = _busy || !_busyClaims.empty();
  view.busyText = _busyText;
  if (!_busy) {
    // A text in _busyText wins; without one the newest waiting action that brought a text names
    // the overlay.
    for (auto it = _busyClaims.rbegin(); it != _busyClaims.rend() && view.busyText.empty(); ++it) {
      view.busyText = it->second;
    }
  }
  view.busyProgress = _busyProgress;
  view.notice = _notice;
  view.revision = ++_revision;
  publish(std::move(view));
}

void ShowManagerScreenState::showNotice(std::string message, bool isError, std::optional<std::string> savedFile) {
  if (!_mounted) return;
  // One notice shows at a time, so the new one cancels the old timer. The id guards the rest: a
  // late call of dismissNotice for an older notice does not match and leaves the new one.
  _noticeTimer.cancel();
  const std::uint64_t id = _nextNoticeId++;
  // A saved export stays longer: its notice carries the two buttons for the saved file.
  const Millis shown = savedFile ? 3 * kErrorNoticeMs : (isError ? kErrorNoticeMs : kNoticeMs);
  _notice = ShowManagerNotice{id, std::move(message), isError, std::move(savedFile)};
  std::weak_ptr<ShowManagerScreenState> weak = weak_from_this();
  _noticeTimer = _deps.loop->after(shown, [weak, id] {
    if (auto self = weak.lock()) self->dismissNotice(id);
  });
  redraw();
}

void ShowManagerScreenState::dismissNotice(std::uint64_t id) {
  if (!_notice || _notice->id != id) return;
  _notice.reset();
  redraw();
}

void ShowManagerScreenState::setBusy(std::string text, std::optional<double> progress) {
  _busy = true;
  _busyText = std::move(text);
  if (progress) _busyProgress = *progress;
  redraw();
}

void ShowManagerScreenState::setBusyProgress(std::string text, double progress) {
  if (!_mounted) return;
  _busyText = std::move(text);
  // Kept within 0 to 1: 1.2 becomes 1 and -0.1 becomes 0.
  _busyProgress = progress < 0 ? 0 : (progress > 1 ? 1 : progress);
  redraw();
}

void ShowManagerScreenState::clearBusy(bool resetProgress) {
  _busy = false;
  _busyText.clear();
  if (resetProgress) _busyProgress = 0;
  redraw();
}

void ShowManagerScreenState::invalidateCaches(const std::string& playlistId) {
  // Both go together, since the acts are split from the cues. Until loadActs has read the playlist
  // again, queueCueMutation refuses changes to it.
  _actsCache.erase(playlistId);
  _cuesCache.erase(playlistId);
}

std::shared_ptr<void> ShowManagerScreenState::claimBusyIfQueued(const std::vector<TurnKey>& keys,
                                                                std::string busyText) {
  // An action whose turns are free runs at once, as it always did: only one that has to wait
  // behind another raises the overlay, and keeps it up until it ends.
  const StorageTurns& turns = _deps.storage->turns();
  if (std::none_of(keys.begin(), keys.end(), [&](const TurnKey& key) { return turns.isHeld(key); })) return nullptr;
  const std::uint64_t id = _nextClaim++;
  _busyClaims[id] = std::move(busyText);
  std::weak_ptr<ShowManagerScreenState> weak = weak_from_this();
  // The pointer stores no object; shared_ptr runs its deleter even for null. When the last copy
  // goes, the entry leaves _busyClaims and the overlay is worked out anew.
  std::shared_ptr<void> claim(nullptr, [weak, id](void*) {
    if (auto self = weak.lock()) {
      self->_busyClaims.erase(id);
      self->redraw();
    }
  });
  redraw();
  return claim;
}

Task<ShowManagerScreenState::ActionTurns> ShowManagerScreenState::takeTurns(std::vector<TurnKey> keys,
                                                                             std::string busyText) {
  // The claim is made before take: it has to see whether others hold the keys, and take moves the
  // keys away.
  std::shared_ptr<void> claim = claimBusyIfQueued(keys, std::move(busyText));
  Task<TurnHold> waiting = _deps.storage->turns().take(std::move(keys));
  ActionTurns turns;
  turns._hold = co_await std::move(waiting);
  turns._claim = std::move(claim);
  co_return turns;
}

Task<std::optional<ShowManagerScreenState::ShowTurns>> ShowManagerScreenState::takeShowTurns(
    std::string showId, std::vector<TurnKey> keys, std::function<std::vector<TurnKey>(const Show&)> more) {
  // The overlay of an action that waited stays up while it takes its turns again.
  std::shared_ptr<void> waited;
  for (;;) {
    const std::optional<Show> asked = findShow(showId);
    if (!asked) co_return std::nullopt;
    // The keys are built from the playlists the show has now, and keys itself is copied because
    // the loop may need it again.
    std::vector<TurnKey> needed = keys;
    for (const auto& id : asked->playlistIds()) needed.push_back(TurnKey::playlist(id));
    if (more) {
      for (auto& key : more(*asked)) needed.push_back(std::move(key));
    }
    Task<ActionTurns> waiting = takeTurns(std::move(needed));
    ActionTurns turns = co_await std::move(waiting);
    if (!turns._claim) turns._claim = waited;
    std::optional<Show> now = findShow(showId);
    if (!now) co_return std::nullopt;
    // Turns taken for [A, B] do not cover a show that became [A, B, C] during the wait. On a
    // difference they are let go at the end of this round and asked for again with the new list,
    // so the caller gets a show whose playlists it holds.
    if (now->playlistIds() == asked->playlistIds()) co_return ShowTurns{std::move(*now), std::move(turns)};
    waited = std::move(turns._claim);
  }
}

Task<void> ShowManagerScreenState::persistPlaylistIndex() {
  Task<void> saving = persistPlaylistIndex(nullptr);
  co_await std::move(saving);
}

Task<void> ShowManagerScreenState::persistPlaylistIndex(const TurnHold* held) {
  // The id and the names are copied at the call, so changes made while the save runs do not slip
  // into it.
  std::optional<std::string> active = _currentActiveId;
  PlaylistNames names = _localPlaylists;
  if (held) {
    Task<void> saving = _deps.storage->savePlaylistIndex(*held, std::move(active), std::move(names));
    co_await std::move(saving);
  } else {
    Task<void> saving = _deps.storage->savePlaylistIndex(std::move(active), std::move(names));
    co_await std::move(saving);
  }
}

Task<std::optional<std::vector<SimpleCue>>> ShowManagerScreenState::loadCues(std::string playlistId) {
  fs::path dir = _config.playlistsDir;
  // Runs in the background on copies of the folder and id. An exception is turned into none, so
  // callers have one kind of failure to handle.
  auto job = [dir, playlistId]() -> std::optional<std::vector<SimpleCue>> {
    try {
      return readPlaylistFile(dir, playlistId);
    } catch (...) {
      return std::nullopt;
    }
  };
  auto reading = runInBackground(*_deps.loop, std::move(job));
  std::optional<std::vector<SimpleCue>> cues = co_await std::move(reading);
  co_return cues;
}

Task<void> ShowManagerScreenState::loadActs(std::string playlistId) {
  if (_actsCache.count(playlistId)) co_return;
  auto loading = loadCues(playlistId);
  auto cues = co_await std::move(loading);
  if (!_mounted) co_return;
  if (!cues) {
    _cuesCache[playlistId] = {};
    _actsCache[playlistId] = {};
  } else {
    _actsCache[playlistId] = _deps.acts->splitIntoActs(*cues);
    _cuesCache[playlistId] = std::move(*cues);
  }
  redraw();
}

Task<bool> ShowManagerScreenState::queueCueMutation(std::string playlistId, CueMutation mutation) {
  // A change needs a list that has been loaded; without one it is refused before waiting for a
  // turn.
  if (!_cuesCache.count(playlistId)) co_return false;
  // Keeps the state alive while the change waits for its turn behind another action.
  std::shared_ptr<ShowManagerScreenState> self = shared_from_this();
  Task<ActionTurns> waiting = takeTurns({TurnKey::playlist(playlistId)});
  const ActionTurns turns = co_await std::move(waiting);
  // The list as the file holds it now: an action that went before (an act moved out, a
  // merge) changed it, and its change must not be written over from an older copy. One that
  // took the playlist out (a delete, a merge) leaves nothing to change: the cached list
  // written now would bring the playlist back.
  struct Current {
    bool held = false;
    std::optional<std::vector<SimpleCue>> cues;
  };
  auto job = [dir = fs::path(_config.playlistsDir), playlistId] {
    Current now;
    std::error_code ec;
    now.held = safe_paths::isSafeName(playlistId) && (fs::is_directory(dir / playlistId, ec) ||
                                                      fs::is_regular_file(dir / (playlistId + ".json"), ec));
    if (!now.held) return now;
    try {
      now.cues = readPlaylistFile(dir, playlistId);
    } catch (...) {
    }
    return now;
  };
  Task<Current> reading = runInBackground(*_deps.loop, std::move(job));
  Current read = co_await std::move(reading);
  if (!read.held) {
    showNotice(_texts->errorSavingPlaylist(_texts->operationCouldNotBe()), true);
    co_return false;
  }
  std::optional<std::vector<SimpleCue>> current = std::move(read.cues);
  if (!current) {
    auto cached = _cuesCache.find(playlistId);
    if (cached == _cuesCache.end()) co_return false;
    current = cached->second;
  }
  bool ok = false;
  try {
    // The mutation gets the current list and answers with the whole new list, or with none to
    // refuse, which writes nothing and returns false.
    std::optional<std::vector<SimpleCue>> next = mutation(*current);
    if (next) {
      // A copy is saved because saveCues consumes its argument, and the caches need the list
      // afterwards. They are updated only once the save has succeeded, so a failed save leaves
      // them as they were.
      std::vector<SimpleCue> toSave = *next;
      Task<void> saving = saveCues(playlistId, std::move(toSave), turns.get());
      co_await std::move(saving);
      _actsCache[playlistId] = _deps.acts->splitIntoActs(*next);
      _cuesCache[playlistId] = std::move(*next);
      redraw();
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  co_return ok;
}

Task<void> ShowManagerScreenState::waitForPendingSaves() {
  // Works as a barrier: the turns of the cached playlists are taken and let go again on return, so
  // whoever held them has finished. Nothing is written here.
  std::vector<TurnKey> keys;
  for (const auto& [id, cues] : _cuesCache) keys.push_back(TurnKey::playlist(id));
  Task<TurnHold> waiting = _deps.storage->turns().take(std::move(keys));
  TurnHold passed = co_await std::move(waiting);
}

Task<void> ShowManagerScreenState::saveCues(std::string playlistId, std::vector<SimpleCue> cues,
                                            const TurnHold* held) {
  std::exception_ptr failure;
  try {
    // An action that already has its turns hands them on as held; null uses the storage call that
    // gets no hold.
    if (held) {
      Task<void> saving = _deps.storage->savePlaylist(*held, playlistId, std::move(cues));
      co_await std::move(saving);
    } else {
      Task<void> saving = _deps.storage->savePlaylist(playlistId, std::move(cues));
      co_await std::move(saving);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showNotice(_texts->errorSavingPlaylist(_texts->operationCouldNotBe()), true);
    // Shown and then thrown on, so that the caller can still undo its own changes; a notice the
    // caller shows afterwards replaces this one.
    std::rethrow_exception(failure);
  }
}

Task<void> ShowManagerScreenState::flushShowsAndIndex(const TurnHold* held) {
  Task<void> flushing = _deps.shows->flush(held);
  co_await std::move(flushing);
  Task<void> index = persistPlaylistIndex(held);
  co_await std::move(index);
}

Task<void> ShowManagerScreenState::persistRollback() {
  Task<void> persisting = persistRollback(nullptr);
  co_await std::move(persisting);
}

Task<void> ShowManagerScreenState::persistRollback(const TurnHold* held) {
  // A failed save is not passed on, so rollBackAndReport still reaches its redraw and notice.
  try {
    Task<void> persisting = flushShowsAndIndex(held);
    co_await std::move(persisting);
  } catch (...) {
    // The undo stands in memory; the next successful save writes it.
    _deps.shows->scheduleSave();
  }
}

Task<void> ShowManagerScreenState::rollBackAndReport(const TurnHold* held) {
  // Expects undo to have run already, as it saves what is in memory.
  Task<void> rollback = persistRollback(held);
  co_await std::move(rollback);
  redraw();
  showNotice(_texts->operationCouldNotBe(), true);
}

Task<void> ShowManagerScreenState::rollBackOpenCommit(std::optional<PlaylistCommit>& commit) {
  if (!commit || !commit->isOpen()) co_return;
  try {
    Task<void> rolling = commit->rollback();
    co_await std::move(rolling);
  } catch (...) {
    // The journal stays on disk and is rolled back at the next start.
  }
}

std::vector<ShowManagerChoice> ShowManagerScreenState::otherShowChoices(const std::string& owningShowId) const {
  std::vector<ShowManagerChoice> choices;
  for (const auto& show : _deps.shows->shows()) {
    if (show.id() == owningShowId) continue;
    choices.push_back({show.id(), show.name(),
                       _texts->showPlaylistCount(static_cast<std::int64_t>(show.playlistIds().size()))});
  }
  return choices;
}

void ShowManagerScreenState::change(OwnChanges& own, const std::function<void()>& change) {
  // Copies from before the change are paired with the state after it, and a step that left the
  // names or the active id alone adds no pair. An action may call this several times on one own,
  // as movePlaylistToShow does.
  const PlaylistNames names = _localPlaylists;
  const std::string active = _currentActiveId;
  _deps.shows->track(own.shows, change);
  if (!(names == _localPlaylists) || names.size() != _localPlaylists.size()) own.names.emplace_back(names, _localPlaylists);
  if (active != _currentActiveId) own.active.emplace_back(active, _currentActiveId);
}

void ShowManagerScreenState::undo(const OwnChanges& own) {
  _deps.shows->undo(own.shows);
  // Newest step first, as a name is put back only where the step's result still stands. After A to
  // B and B to C, going back gives B and then A; from the oldest on, C would not match B and the
  // end would be B.
  for (auto it = own.names.rbegin(); it != own.names.rend(); ++it) {
    _localPlaylists = undoNames(it->first, it->second, _localPlaylists);
  }
  for (auto it = own.active.rbegin(); it != own.active.rend(); ++it) {
    if (_currentActiveId == it->second) _currentActiveId = it->first;
  }
}

std::optional<Show> ShowManagerScreenState::findShow(const std::string& showId) const {
  for (const auto& show : _deps.shows->shows()) {
    // Returned by value, so it does not follow later changes; an action that has waited looks the
    // show up again.
    if (show.id() == showId) return show;
  }
  return std::nullopt;
}

std::vector<std::string> ShowManagerScreenState::showsListing(const std::string& playlistId) const {
  std::vector<std::string> ids;
  for (const auto& show : _deps.shows->shows()) {
    for (const auto& id : show.playlistIds()) {
      if (id == playlistId) {
        ids.push_back(show.id());
        break;
      }
    }
  }
  return ids;
}

std::string ShowManagerScreenState::nameOf(const std::string& playlistId, const std::string& fallback) const {
  const std::string* name = _localPlaylists.find(playlistId);
  return name ? *name : fallback;
}

// Counts up from the time until the id is free: with pl_500 and pl_501 taken it gives pl_502.
std::string ShowManagerScreenState::newPlaylistId() {
  const std::int64_t ms = _deps.io.clock ? _deps.io.clock->nextMillis() : _deps.loop->wallNow();
  std::string id = "pl_" + std::to_string(ms);
  // Two ids asked for in one millisecond (a test, a fast double action) must not collide.
  std::int64_t next = ms;
  while (_localPlaylists.find(id)) id = "pl_" + std::to_string(++next);
  return id;
}

std::string ShowManagerScreenState::showSubtitle(const Show& show, bool isActive) const {
  // Stays unset for a show with several playlists or acts not loaded yet, which differs from a
  // loaded list without acts.
  std::optional<std::vector<ActBlock>> acts;
  if (show.playlistIds().size() == 1) {
    auto it = _actsCache.find(show.playlistIds().front());
    if (it != _actsCache.end()) acts = it->second;
  }
  return manager_texts::showSubtitle(*_texts, show, acts, isActive);
}

bool ShowManagerScreenState::acceptsActDrop(const std::string& sourceShowId, const std::string& targetShowId) const {
  return sourceShowId != targetShowId && _deps.shows->shows().size() >= 2;
}

// --- cards and lists ---

Task<void> ShowManagerScreenState::activateShow(std::string showId) {
  auto show = findShow(showId);
  if (!show) co_return;
  _deps.shows->setActiveShow(showId);
  // A show without playlists leaves the active playlist id as it was. Otherwise the page is
  // redrawn before the flush, so the choice shows at once.
  if (!show->playlistIds().empty()) {
    _currentActiveId = show->playlistIds().front();
    redraw();
  }
  Task<void> flushing = _deps.shows->flush();
  co_await std::move(flushing);
  redraw();
}

Task<void> ShowManagerScreenState::runShowPreflight(std::string showId) {
  auto show = findShow(showId);
  if (!show || show->playlistIds().empty()) co_return;
  for (const auto& id : show->playlistIds()) invalidateCaches(id);
  redraw();
  // The check tests the files the engine will play: a stored relative path ("media/x.wav",
  // as every imported bundle stores it) where the storage service resolves it for its own
  // playlist, on the pool since each answer asks the disk.
  Task<std::string> basing = _deps.storage->baseDirectory();
  const std::string base = co_await std::move(basing);
  std::vector<SimpleCue> all;
  for (const auto& id : show->playlistIds()) {
    auto loading = loadCues(id);
    auto cues = co_await std::move(loading);
    if (!cues) continue;
    auto resolving = runInBackground(*_deps.loop, [cues = std::move(*cues), folder = storage_layout::playlistFolder(base, id),
                                                   base]() mutable {
      for (SimpleCue& cue : cues) {
        // Other cue types and audio cues without a path pass unchanged.
        if (cue.type() == CueType::audio && !cue.path().empty())
          cue = cue.copyWith({.path = cue_paths::resolveOnDemand(cue.path(), folder, base)});
      }
      // cues is a member of the lambda, so a plain return would copy the list.
      return std::move(cues);
    });
    std::vector<SimpleCue> played = co_await std::move(resolving);
    all.insert(all.end(), std::make_move_iterator(played.begin()), std::make_move_iterator(played.end()));
  }
  if (!_mounted || !_deps.onRunPreflight) co_return;
  Task<void> running = _deps.onRunPreflight(show->name(), std::move(all));
  co_await std::move(running);
}

Task<void> ShowManagerScreenState::openPlaylist(std::string showId, std::string playlistId) {
  _deps.shows->setActiveShow(showId);
  _currentActiveId = playlistId;
  redraw();
  Task<void> flushing = _deps.shows->flush();
  co_await std::move(flushing);
  // Closed only after the flush; if that throws the page stays open, and a page closed meanwhile
  // is not closed twice.
  if (_mounted) closePage();
}

Task<void> ShowManagerScreenState::reorderPlaylists(std::string showId, int oldIndex, int newIndex) {
  // The reorder takes the shows index's turn itself; queued behind another action, it keeps
  // the overlay up until it ends.
  const std::shared_ptr<void> claim = claimBusyIfQueued({TurnKey::showsIndex(), TurnKey::journal()});
  std::exception_ptr failure;
  try {
    Task<void> moving = _deps.shows->reorderPlaylistsSafely(showId, oldIndex, newIndex);
    co_await std::move(moving);
  } catch (...) {
    failure = std::current_exception();
  }
  // Redrawn on success and failure alike, from the shows as the service now has them; there is no
  // undo here, since the names and the active id were not changed.
  redraw();
  if (failure) showNotice(_texts->operationCouldNotBe(), true);
}

}  // namespace corvane
