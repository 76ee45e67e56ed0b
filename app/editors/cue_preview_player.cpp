/*
 * Runs every operation on one audio player strictly one after another. The public methods hand the
 * shared Core to static coroutines, which take its mutex, refuse to go on once it is disposed,
 * call the player and, except during disposal, turn a failed status into an exception. In the
 * other direction, the player's position and completion callbacks feed the listeners in Core.
 * Reading isPlaying or loadedDuration skips the queue.
 */
#include "app/editors/cue_preview_player.h"

#include <stdexcept>
#include <utility>

#include "base/async.h"

namespace corvane {

// Each running coroutine holds a shared_ptr to this, so it can outlive the CuePreviewPlayer.
// Members are destroyed in reverse order, which puts the subscriptions before the player.
struct CuePreviewPlayer::Core {
  Core(Loop& l, std::unique_ptr<PlatformAudioPlayer> p) : mutex(l), player(std::move(p)) {}
  AsyncMutex mutex;
  std::unique_ptr<PlatformAudioPlayer> player;
  std::optional<Micros> loadedDuration;
  bool disposed = false;
  Listeners<Micros> positions;
  Subscription positionSub;
  Subscription completeSub;
};

namespace {

void check(const PlayerStatus& status) {
  if (!status.ok) throw std::runtime_error(status.error.empty() ? "audio player failure" : status.error);
}

// Gives setClip a finished task to return, so both of its branches have the same type.
Task<PlayerStatus> successNow() { co_return PlayerStatus::success(); }

}  // namespace

CuePreviewPlayer::CuePreviewPlayer(Loop& loop, std::unique_ptr<PlatformAudioPlayer> player)
    : _core(std::make_shared<Core>(loop, std::move(player))) {
  // Without a player the core starts out disposed. That one flag makes later operations throw
  // before they touch the null pointer.
  if (!_core->player) {
    _core->disposed = true;
    return;
  }
  // The player belongs to the core, so a callback holding the core strongly would form a cycle and
  // keep both alive.
  std::weak_ptr<Core> weak = _core;
  _core->positionSub = _core->player->onPosition([weak](Micros p) {
    if (auto core = weak.lock()) core->positions.notify(p);
  });
  _core->completeSub = _core->player->onComplete([weak] {
    if (auto core = weak.lock(); core && core->loadedDuration) core->positions.notify(*core->loadedDuration);
  });
}

CuePreviewPlayer::~CuePreviewPlayer() {
  // An owner that did not dispose still must not leave a voice behind.
  if (_core && !_core->disposed) spawn(dispose());
}

Task<std::optional<Micros>> CuePreviewPlayer::load(std::shared_ptr<Core> core, AudioSource source) {
  Task<AsyncMutex::Guard> locking = core->mutex.lock();
  // The guard lives until the coroutine ends, so no other operation can slip in between the pause,
  // the new source and the duration query.
  AsyncMutex::Guard guard = co_await std::move(locking);
  // Tested after the wait, because a dispose queued earlier may have run in the meantime.
  if (core->disposed) throw std::runtime_error("preview player disposed");
  Task<PlayerStatus> pausing = core->player->pause();
  (void)co_await std::move(pausing);  // a player without a source refuses; that is fine
  Task<PlayerStatus> mode = core->player->setReleaseMode(ReleaseMode::stop);
  PlayerStatus modeStatus = co_await std::move(mode);
  check(modeStatus);
  Task<PlayerStatus> setting = core->player->setSource(std::move(source));
  PlayerStatus setStatus = co_await std::move(setting);
  check(setStatus);
  Task<std::optional<Micros>> asking = core->player->getDuration();
  std::optional<Micros> duration = co_await std::move(asking);
  // Stored even when empty, so the previous sound's duration does not stay behind for the new one.
  core->loadedDuration = duration;
  co_return duration;
}

template <typename Op>
Task<void> CuePreviewPlayer::run(std::shared_ptr<Core> core, Op op) {
  Task<AsyncMutex::Guard> locking = core->mutex.lock();
  AsyncMutex::Guard guard = co_await std::move(locking);
  if (core->disposed) throw std::runtime_error("preview player disposed");
  Task<PlayerStatus> doing = op(*core->player);
  PlayerStatus status = co_await std::move(doing);
  check(status);
}

Task<std::optional<Micros>> CuePreviewPlayer::loadFile(std::string path) {
  return load(_core, AudioSource{AudioSource::Kind::File, std::move(path)});
}

Task<std::optional<Micros>> CuePreviewPlayer::loadAsset(std::string path) {
  // The platform resolves asset keys as they are stored ("assets/..."); the key keeps its
  // prefix.
  return load(_core, AudioSource{AudioSource::Kind::Asset, std::move(path)});
}

Task<std::optional<Micros>> CuePreviewPlayer::askDuration() { return askCore(_core); }

Task<std::optional<Micros>> CuePreviewPlayer::askCore(std::shared_ptr<Core> core) {
  Task<AsyncMutex::Guard> locking = core->mutex.lock();
  AsyncMutex::Guard guard = co_await std::move(locking);
  if (core->disposed) throw std::runtime_error("preview player disposed");
  Task<std::optional<Micros>> asking = core->player->getDuration();
  std::optional<Micros> duration = co_await std::move(asking);
  // Unlike a load, an unknown answer leaves the stored duration alone, since the source is still
  // the same.
  if (duration) core->loadedDuration = duration;
  co_return duration;
}

Task<void> CuePreviewPlayer::resume() {
  return run(_core, [](PlatformAudioPlayer& p) { return p.resume(); });
}
Task<void> CuePreviewPlayer::pause() {
  return run(_core, [](PlatformAudioPlayer& p) { return p.pause(); });
}
Task<void> CuePreviewPlayer::seek(Micros position) {
  // A negative position is raised to 0.
  return run(_core, [position](PlatformAudioPlayer& p) { return p.seek(position < 0 ? 0 : position); });
}
Task<void> CuePreviewPlayer::setVolume(double volume) {
  return run(_core, [volume](PlatformAudioPlayer& p) { return p.setVolume(volume); });
}
Task<void> CuePreviewPlayer::setBalance(double balance) {
  return run(_core, [balance](PlatformAudioPlayer& p) { return p.setBalance(balance); });
}

Task<void> CuePreviewPlayer::setClip(double startSeconds, double endSeconds) {
  return run(_core, [startSeconds, endSeconds](PlatformAudioPlayer& p) -> Task<PlayerStatus> {
    // Asked when the operation's turn comes, after the disposed check.
    if (!p.endsRegions()) return successNow();
    return p.setRegion(PlaybackRegion{startSeconds, endSeconds, 1});
  });
}

Task<void> CuePreviewPlayer::dispose() { return disposeCore(_core); }

Task<void> CuePreviewPlayer::disposeCore(std::shared_ptr<Core> core) {
  Task<AsyncMutex::Guard> locking = core->mutex.lock();
  AsyncMutex::Guard guard = co_await std::move(locking);
  // A second dispose ends quietly here, as does one for a core that never had a player.
  if (core->disposed) co_return;
  core->disposed = true;
  // The callbacks and listeners go before the stop, so nothing the player reports while stopping
  // reaches the editor. The status of the stop is ignored so that a failure reported there does
  // not prevent the release.
  core->positionSub.cancel();
  core->completeSub.cancel();
  core->positions.clear();
  Task<PlayerStatus> stopping = core->player->stop();
  (void)co_await std::move(stopping);
  Task<PlayerStatus> disposing = core->player->dispose();
  (void)co_await std::move(disposing);
}

Subscription CuePreviewPlayer::onPosition(std::function<void(Micros)> fn) { return _core->positions.add(std::move(fn)); }

// Reports the player's state right now; a resume still waiting in the queue does not count yet.
bool CuePreviewPlayer::isPlaying() const {
  return !_core->disposed && _core->player && _core->player->state() == PlayerState::playing;
}

std::optional<Micros> CuePreviewPlayer::loadedDuration() const { return _core->loadedDuration; }

}  // namespace corvane
