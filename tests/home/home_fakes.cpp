/*
 * Stands in for the audio engine, cue dispatcher, show navigation, playlist storage, roster and
 * list view, all in memory. A test steers each fake through its public fields, lets the home code
 * call it, then reads back the recorded calls. The engine, dispatcher and repository share the
 * test's loop, so their recorded times and delays follow that clock. Held dispatches and loads
 * wait on gates until a release function settles them, which lets a test choose when they finish.
 */
#include "tests/home/home_fakes.h"

#include "app/storage/corvane_storage_service.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/async.h"
#include "app/execution/cue_execution_host.h"

namespace corvane {

namespace {
// Keeps the recorded calls short and predictable: 2.0 becomes "2" and 0.5 stays "0.5". Only six
// significant digits survive, so expected strings must be written the same way.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

// --- HomeFakeEngine ---

void HomeFakeEngine::record(std::string call) {
  // calls and callTimes are parallel lists: timeOf reads the time at the index of the call. A test
  // that clears one must clear the other.
  calls.push_back(std::move(call));
  callTimes.push_back(_loop.now());
}

bool HomeFakeEngine::called(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Matches by prefix, so "stop:" counts the stops of all cues, and "play:a" also counts "play:ab".
std::size_t HomeFakeEngine::count(const std::string& prefix) const {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

std::optional<Millis> HomeFakeEngine::timeOf(const std::string& call) const {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The first match wins, so a cue played twice reports the time of its first play.
    if (calls[i] == call) return callTimes[i];
  }
  return std::nullopt;
}

void HomeFakeEngine::publish(EngineEventType type, const std::string& id) {
  EngineEvent e;
  e.type = type;
  e.cueId = id;
  e.kind = EngineKind::audioPlayers;
  _events.add(e);
}

// The sets change before the event goes out, so a listener that asks isPlaying gets false. Nothing
// is added to calls, since this is the player's doing and not a request.
void HomeFakeEngine::complete(const std::string& cueId) {
  playing.erase(cueId);
  paused.erase(cueId);
  publish(EngineEventType::completed, cueId);
}

Task<std::optional<Micros>> HomeFakeEngine::preload(std::string cueId, PreloadOptions) {
  record("preload:" + cueId);
  if (preloadDelayMs > 0) {
    SleepAwaiter loading = sleepFor(_loop, preloadDelayMs);
    co_await loading;
  }
  // Checked after the delay, so a failing preload takes as long as a good one.
  if (failingPreloads.contains(cueId)) {
    publish(EngineEventType::error, cueId);
    co_return std::nullopt;
  }
  _preloaded.insert(cueId);
  publish(EngineEventType::preloaded, cueId);
  const auto it = durations.find(cueId);
  // An unlisted duration gives zero, not nullopt, because nullopt is the answer of a failed
  // preload.
  co_return it == durations.end() ? Micros{0} : it->second;
}

// Succeeds whether or not the cue was preloaded. Taking it out of paused keeps a cue from being in
// both sets.
Task<EngineStatus> HomeFakeEngine::play(std::string cueId, PlayOptions) {
  record("play:" + cueId);
  playing.insert(cueId);
  paused.erase(cueId);
  publish(EngineEventType::playing, cueId);
  co_return EngineStatus::success();
}

Task<void> HomeFakeEngine::stop(std::string cueId, double fadeSeconds) {
  record("stop:" + cueId + ":" + num(fadeSeconds));
  // The sum makes both erases run, where a logical or could skip the second. Stopping an idle cue
  // is recorded but publishes no event.
  if (playing.erase(cueId) + paused.erase(cueId) > 0) publish(EngineEventType::stopped, cueId);
  co_return;
}

Task<void> HomeFakeEngine::fadeOutAll(double fadeSeconds) {
  record("fadeOutAll:" + num(fadeSeconds));
  // The ids are copied and both sets emptied before the first event, so a listener sees every cue
  // stopped and may start a new one without disturbing this loop. The fade is only recorded, not
  // waited for.
  std::set<std::string> all = playing;
  all.insert(paused.begin(), paused.end());
  playing.clear();
  paused.clear();
  for (const auto& id : all) publish(EngineEventType::stopped, id);
  co_return;
}

Task<void> HomeFakeEngine::panicStopAll() {
  record("panicStopAll");
  std::set<std::string> all = playing;
  all.insert(paused.begin(), paused.end());
  playing.clear();
  paused.clear();
  for (const auto& id : all) publish(EngineEventType::stopped, id);
  co_return;
}

Task<void> HomeFakeEngine::pause(std::string cueId) {
  record("pause:" + cueId);
  // Pausing a cue that is not playing is recorded but changes nothing and sends no event.
  if (playing.erase(cueId)) {
    paused.insert(cueId);
    publish(EngineEventType::paused, cueId);
  }
  co_return;
}

Task<void> HomeFakeEngine::forceUnload(std::string cueId) {
  record("unload:" + cueId);
  // Only the preload is forgotten; a playing or paused cue keeps its state.
  _preloaded.erase(cueId);
  co_return;
}

Task<void> HomeFakeEngine::togglePause(std::string cueId) {
  record("togglePause:" + cueId);
  // A cue in neither set is left alone, so a toggle never starts an idle cue.
  if (playing.erase(cueId)) {
    paused.insert(cueId);
    publish(EngineEventType::paused, cueId);
  } else if (paused.erase(cueId)) {
    playing.insert(cueId);
    publish(EngineEventType::playing, cueId);
  }
  co_return;
}

Task<EngineResult<bool>> HomeFakeEngine::finishLoop(std::string cueId) {
  record("finishLoop:" + cueId);
  // Reports whether the cue is playing and leaves it playing; the test ends it with complete. A
  // paused cue gives false.
  co_return EngineResult<bool>::of(playing.contains(cueId));
}

Task<void> HomeFakeEngine::setMasterVolume(double volume) {
  record("master:" + num(volume));
  co_return;
}

void HomeFakeEngine::noteMasterVolumeTarget(double target) {
  record("noteTarget:" + num(target));
}

std::optional<Micros> HomeFakeEngine::cachedDuration(const std::string& cueId) const {
  // A paused cue is not in playing, so its duration is withheld too.
  if (durationsOnlyWhilePlaying && !playing.contains(cueId)) return std::nullopt;
  const auto it = durations.find(cueId);
  return it == durations.end() ? std::nullopt : std::optional<Micros>(it->second);
}

std::optional<Micros> HomeFakeEngine::knownPosition(const std::string& cueId) const {
  const auto it = positions.find(cueId);
  return it == positions.end() ? std::nullopt : std::optional<Micros>(it->second);
}

Task<std::vector<std::string>> HomeFakeEngine::playingCueIds() {
  // Paused cues are left out, and the ids come in sorted order because playing is a set.
  co_return std::vector<std::string>(playing.begin(), playing.end());
}

// --- FakeCueDispatcher ---

FakeCueDispatcher::~FakeCueDispatcher() {
  // Settles the gates of dispatches still held, so none is left waiting on a dispatcher that is
  // gone.
  releaseAll();
}

std::vector<std::string> FakeCueDispatcher::ids() const {
  std::vector<std::string> out;
  for (const auto& d : dispatched) out.push_back(d.cueId);
  return out;
}

std::size_t FakeCueDispatcher::count(const std::string& cueId) const {
  return static_cast<std::size_t>(
      std::count_if(dispatched.begin(), dispatched.end(), [&](const Dispatched& d) { return d.cueId == cueId; }));
}

void FakeCueDispatcher::releaseAll() {
  while (!_holds.empty()) {
    _holds.front().settle(true);
    _holds.pop_front();
  }
}

// Records first, so even a dispatch that throws is counted. After that come the throw, the hold,
// the script, the fixed result and finally completed. A cue that is held and scripted therefore
// waits first and runs its script after release.
Task<CueActionResult> FakeCueDispatcher::dispatch(SimpleCue cue, int index, CueExecutionHost& host) {
  dispatched.push_back({cue.id(), index, _loop.now(), cue.fadeIn()});
  if (throwOnDispatch) throw std::runtime_error("dispatcher exploded");
  if (held.contains(cue.id())) {
    OneShot<bool> gate(_loop);
    // The queue keeps a copy of the gate, and settling that copy must wake the wait on this one.
    _holds.push_back(gate);
    Task<bool> waiting = gate.wait();
    co_await std::move(waiting);
  }
  if (const auto it = scripts.find(cue.id()); it != scripts.end()) {
    // The script is called in place in the map, so its entry must stay there until the task ends
    // if the script uses captures.
    Task<CueActionResult> scripted = it->second(cue, index, host);
    CueActionResult result = co_await std::move(scripted);
    co_return result;
  }
  if (const auto it = results.find(cue.id()); it != results.end()) co_return it->second;
  co_return CueActionResult::completed();
}

Task<void> FakeCueDispatcher::stopAllModules(CueExecutionHost&) {
  ++stopAllModulesCount;
  co_return;
}

// --- FakeShowNavigation ---

std::optional<std::string> FakeShowNavigation::nextPlaylistId(const std::string& currentId) const {
  if (throwOnNext) throw std::runtime_error("show library unreadable");
  const auto it = std::find(order.begin(), order.end(), currentId);
  // With the order a, b, asking for a gives b, while b and an unknown id both give nullopt. The
  // end test comes first because an end iterator must not be advanced.
  if (it == order.end() || it + 1 == order.end()) return std::nullopt;
  return *(it + 1);
}

Task<std::optional<SimpleCue>> FakeShowNavigation::firstCueOfNextPlaylist(std::string currentId) {
  // Noted before the lookup, so asks that find nothing or throw are recorded as well.
  firstCueAsks.push_back(currentId);
  const auto next = nextPlaylistId(currentId);
  if (!next) co_return std::nullopt;
  const auto it = firstCues.find(*next);
  if (it == firstCues.end()) co_return std::nullopt;
  co_return it->second;
}

// --- FakePlaylistRepository ---

FakePlaylistRepository::~FakePlaylistRepository() {
  releaseLoads();
}

void FakePlaylistRepository::releaseLoads() {
  while (!_heldLoads.empty()) {
    _heldLoads.front().settle(true);
    _heldLoads.pop_front();
  }
}

// Lets loads finish out of order: with pl1 and then pl2 held, pl2 completes while pl1 still waits.
void FakePlaylistRepository::releaseNewestLoad() {
  if (_heldLoads.empty()) return;
  _heldLoads.back().settle(true);
  _heldLoads.pop_back();
}

Task<std::optional<PlaylistIndex>> FakePlaylistRepository::loadPlaylistIndex() {
  co_return std::nullopt;
}

Task<void> FakePlaylistRepository::savePlaylistIndex(std::optional<std::string>, PlaylistNames) {
  co_return;
}

Task<std::optional<std::vector<SimpleCue>>> FakePlaylistRepository::loadPlaylist(std::string id) {
  loads.push_back(id);
  if (holdLoads) {
    OneShot<bool> gate(_loop);
    _heldLoads.push_back(gate);
    Task<bool> waiting = gate.wait();
    co_await std::move(waiting);
  }
  // Looked up after the gate, so changes made while a load is held are seen. Unreadable and
  // unknown lists both give nullopt; a stored empty list gives an empty vector.
  if (unreadable.contains(id)) co_return std::nullopt;
  const auto it = playlists.find(id);
  if (it == playlists.end()) co_return std::nullopt;
  co_return it->second;
}

Task<void> FakePlaylistRepository::savePlaylist(std::string id, std::vector<SimpleCue> cues) {
  // Thrown before anything is recorded, so saves holds successful saves only. A save leaves
  // revisions as it is; only the test moves it on.
  if (failSaves) throw std::runtime_error("disk full");
  saves.emplace_back(id, _loop.now());
  playlists[id] = std::move(cues);
  co_return;
}

Task<std::optional<LoadedPlaylist>> FakePlaylistRepository::openPlaylist(std::string id) {
  // Goes through loadPlaylist, so holding, unreadable ids and the loads record apply here too.
  Task<std::optional<std::vector<SimpleCue>>> loading = loadPlaylist(id);
  std::optional<std::vector<SimpleCue>> cues = co_await std::move(loading);
  if (!cues) co_return std::nullopt;
  // Worked out before the list is moved away below. An empty list counts as saved empty only when
  // the test put its id in savedEmpty.
  const bool empty = cues->empty() && savedEmpty.contains(id);
  co_return LoadedPlaylist{std::move(*cues), revisions[id], empty};
}

Task<void> FakePlaylistRepository::saveEditedPlaylist(std::string id, std::vector<SimpleCue> cues,
                                                      PlaylistRevision basedOn) {
  // An id without an entry gets a default revision here, just as in openPlaylist, so the two match
  // until the test changes one. A mismatch throws before anything is stored.
  if (!(revisions[id] == basedOn)) throw PlaylistChangedElsewhereError("changed elsewhere: " + id);
  Task<void> saving = savePlaylist(std::move(id), std::move(cues));
  co_await std::move(saving);
}

Task<std::string> FakePlaylistRepository::keepRefusedList(std::string id, std::vector<SimpleCue> cues) {
  if (failKeeps) throw std::runtime_error("disk full");
  kept.emplace_back(id, std::move(cues));
  // The number is the total kept so far over all playlists: pl1 refused first gets 1, pl2 refused
  // next gets 2.
  co_return "/CorvaneData/Backups/" + id + "_refused_" + std::to_string(kept.size()) + ".json";
}

Task<std::string> FakePlaylistRepository::playlistDirectory(std::string id) {
  co_return directoryRoot + "/" + id;
}

Task<std::string> FakePlaylistRepository::playlistsDirectory() {
  co_return "/playlists";
}

Task<std::string> FakePlaylistRepository::resolveAudioPath(std::string path) {
  co_return path;
}

// --- FakeRosterStore ---

void FakeRosterStore::updateModuleRoster(int controlId, int typeCode, int moduleIndex, std::optional<int> previous) {
  updates.push_back(std::to_string(controlId) + ":" + std::to_string(typeCode) + ":" + std::to_string(moduleIndex) +
                    ":" + (previous ? std::to_string(*previous) : "-"));
  // Packs type and index into one number: type 2 with index 3 gives 2003. The long long factor
  // keeps the product out of int range limits.
  roster.set(controlId, moduleIndex + 1000LL * typeCode);
  if (previous) roster.remove(*previous);
}

// --- FakeListView ---

double FakeListView::maxScrollExtent() const {
  // Never below zero: 20 rows of 50 in a viewport of 500 scroll by 500, while 4 rows fit and give
  // 0.
  return std::max(0.0, rows * rowHeight - viewport);
}

std::optional<RowGeometry> FakeListView::rowGeometry(int index) const {
  if (builtRange && (index < builtRange->first || index > builtRange->second)) return std::nullopt;
  // Measured from the top of the viewport: row 12 at height 50 with offset 200 gives 400, and rows
  // scrolled past give negative values.
  return RowGeometry{index * rowHeight - offset, rowHeight};
}

std::optional<int> FakeListView::firstBuiltRow() const {
  if (builtRange) return builtRange->first;
  return rows > 0 ? std::optional<int>(0) : std::nullopt;
}

void FakeListView::jumpTo(double to) {
  // Taken as given without clamping to the extents, so a test sees exactly the position that was
  // asked for.
  offset = to;
  moves.push_back("jump:" + num(to));
}

void FakeListView::animateTo(double to, Millis duration, ScrollCurve) {
  // Lands on the target at once; the duration appears only in the recorded move.
  offset = to;
  moves.push_back("animate:" + num(to) + ":" + std::to_string(duration));
}

}  // namespace corvane
