// Construction, tear-down and the small shared helpers of the home screen's state object.
#include <algorithm>
#include <stdexcept>

#include "app/audio/audio_foreground_service.h"
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/foundation/event_logger.h"
#include "app/devices/api/ostrand_client.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// Checks a pointer inside the initializer list, before a reference is bound to it. A null loop
// throws std::invalid_argument with "CorvaneHomePageState needs a loop".
template <typename T>
T& required(T* p, const char* what) {
  if (!p) throw std::invalid_argument(std::string("CorvaneHomePageState needs ") + what);
  return *p;
}

}  // namespace

std::string toString(NotificationType type) {
  switch (type) {
    case NotificationType::info:
      return "NotificationType.info";
    case NotificationType::success:
      return "NotificationType.success";
    case NotificationType::error:
      return "NotificationType.error";
    case NotificationType::urgent:
      return "NotificationType.urgent";
  }
  // Reached only by a value outside the enumerators; it reads as info.
  return "NotificationType.info";
}

std::string toString(HomeCommandFlashType type) {
  switch (type) {
    case HomeCommandFlashType::go:
      return "HomeCommandFlashType.go";
    case HomeCommandFlashType::stop:
      return "HomeCommandFlashType.stop";
    case HomeCommandFlashType::back:
      return "HomeCommandFlashType.back";
  }
  return "HomeCommandFlashType.go";
}

// Members are initialised in the order the class declares them, not the order written here. The
// references taken from deps have to come before _deps, which moves it, and _deps before _notices,
// which reads its event log.
CorvaneHomePageState::CorvaneHomePageState(HomeDependencies deps)
    : _loop(required(deps.loop, "a loop")),
      _audio(required(deps.audio, "an audio engine")),
      _guardian(required(deps.guardian, "a show guardian")),
      _ostrand(required(deps.ostrand, "a controller client")),
      _mirror(required(deps.soundMirror, "a sound mirror")),
      _lamp(required(deps.lamp, "a lamp service")),
      _deps(std::move(deps)),
      _transport(_loop),
      _notices(
          _loop, _deps.eventLog, [this] { requestRebuild(); }, [this] { return _mounted; }, [this] { return texts(); }),
      _doc(_loop,
           [this] {
             // The bool is dropped because savePlaylist() logs its own refusals and failures, so
             // nobody has to wait for the result.
             Task<bool> saving = savePlaylist();
             spawn(discarding(std::move(saving)));
           }),
      _timers(_loop, [this] { requestRebuild(); }, [this] { return _mounted; }),
      _editingHost(makeEditingHost(*this)),
      _editing(_loop, *_editingHost),
      _physicalStatus(_loop) {
  // Both checks stand ahead of the listeners below: a constructor that throws runs no destructor,
  // so nothing would cancel those explicitly.
  if (!_deps.playlistBloc) throw std::invalid_argument("CorvaneHomePageState needs a playlist state holder");
  if (!_deps.audioPlayerBloc) throw std::invalid_argument("CorvaneHomePageState needs an audio-player state holder");
  _dispatcher = _deps.dispatcher ? std::move(_deps.dispatcher) : std::make_unique<CueDispatcherAdapter>(_loop);
  _vision = _deps.vision ? _deps.vision : std::make_shared<NullVisionLiveControl>();
  // The live overlay draws the hold progress and the heat pause.
  _visionChanges = _vision->listen([this] { requestRebuild(); });
  _guardian.attach(_audio);
  _engineEvents = _audio.events().listen([this](const EngineEvent& e) { onEngineEvent(e); });
  _audioOutputEvents = _audio.onOutputEvent([this](const AudioOutputEvent& e) { onAudioOutputEvent(e); });
  // An output that never opened at start was reported before this screen listened.
  if (auto problem = _audio.outputProblem()) onAudioOutputEvent(*problem);
}

// _mounted goes false first, so whatever the steps below set off can no longer post a redraw. The
// listeners hold a bare this and are cancelled here. Killing _alive makes the posted callbacks,
// timers and waiting coroutines that hold a token stop at their next check.
CorvaneHomePageState::~CorvaneHomePageState() {
  _mounted = false;
  _engineEvents.cancel();
  _audioOutputEvents.cancel();
  _visionChanges.cancel();
  if (_vision->isRunning()) _vision->stopThermalGovernor();
  _notices.cancelTimers();
  _doc.cancelPendingSave();
  _timers.close();
  _alive.kill();
}

void CorvaneHomePageState::setGridMode(bool on) {
  if (_f.gridMode == on) return;
  _f.gridMode = on;
  requestRebuild();
}

void CorvaneHomePageState::requestRebuild() {
  // Three changes in one turn post one callback: the first sets _rebuildPosted, the other two
  // return here, and _rebuildCount rises by one.
  if (!_mounted || _rebuildPosted) return;
  // Posted, and once however many changes this turn makes: the turn that handles a GO sends
  // the play to the mixer first, and the screen redraws what changed after it.
  _rebuildPosted = true;
  _loop.post([this, alive = _alive.token()] {
    if (!alive) return;
    // Cleared before notify(), so a change made by a listener during the redraw posts another one
    // instead of being lost.
    _rebuildPosted = false;
    // The screen may have been unmounted between the post and this turn.
    if (!_mounted) return;
    ++_rebuildCount;
    _rebuilds.notify();
  });
}

void CorvaneHomePageState::refresh() {
  requestRebuild();
}

std::unique_ptr<AppLocalizations> CorvaneHomePageState::texts() const {
  if (_deps.texts) {
    // A null from the injected function is accepted and falls through to the current language, so
    // callers need not handle it.
    if (auto t = _deps.texts()) return t;
  }
  return AppLocalizations::current();
}

std::optional<int> CorvaneHomePageState::indexOfCue(const std::string& cueId) const {
  return _doc.indexOf(cueId);
}

// The timer may fire after this object is gone; fn runs only if the token still holds.
Timer CorvaneHomePageState::afterAlive(Millis delay, std::function<void()> fn) {
  return _loop.after(delay, [alive = _alive.token(), fn = std::move(fn)] {
    if (alive) fn();
  });
}

int CorvaneHomePageState::findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) const {
  return home_rules::findInstantChainEnd(cues, index);
}

// Joins the local player's ids with those the companion reports active, without duplicates: local
// {a} and reports for a and b give {a, b}. Local ids come first, then the rest in document order.
// togglePanelAudio() ignores a cue missing from this list, and wakelockInUse() tests whether it is
// empty.
std::vector<std::string> CorvaneHomePageState::activeAudioCueIds() const {
  std::vector<std::string> ids = _deps.audioPlayerBloc->state().activeAudioIds();
  // Reports are read only while the companion is alive, so the last report of a lost one does not
  // keep a cue active.
  if (_mirror.isCompanionAlive()) {
    for (const auto& cue : _doc.cues()) {
      if (cue.type() != CueType::audio) continue;
      const auto report = _mirror.lastPlaybackReport(cue.id());
      if (report && report->active && std::find(ids.begin(), ids.end(), cue.id()) == ids.end()) ids.push_back(cue.id());
    }
  }
  return ids;
}

// Built on first use. Its callbacks hold this, which is sound because the controller belongs to
// this object, and isInUse asks wakelockInUse() afresh at each call instead of keeping a copy of
// the answer.
WakelockController& CorvaneHomePageState::wakelock() {
  if (!_wakelock) {
    WakelockController::Options options;
    options.isInUse = [this] { return wakelockInUse(); };
    options.toggle = _deps.wakelockToggle;
    options.log = [this](const std::string& line) { logI("WAKELOCK", line); };
    _wakelock = std::make_unique<WakelockController>(_loop, std::move(options));
  }
  return *_wakelock;
}

// One reason is enough: with no sound active, an enabled proximity setting alone gives true. What
// changes one of these should be followed by refreshWakelock().
bool CorvaneHomePageState::wakelockInUse() const {
  return !activeAudioCueIds().empty() || _f.settings.proximityEnabled || _ostrand.isHubConnected() || _mirror.hasCompanion();
}

void CorvaneHomePageState::refreshWakelock() {
  wakelock().refresh();
}

}  // namespace corvane
