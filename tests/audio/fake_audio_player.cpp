/*
 * Imitates platform audio players without any sound, so that the engine can be tested in virtual
 * time. Each asynchronous call first goes through enter, which records its name, waits on the loop
 * and may answer with a configured failure before the player changes any state. While a player is
 * playing, its position is computed from the loop's clock, and a repeating timer handles region
 * ends, passes and completion. The plugin keeps a shared record for each player it creates, so
 * tests can read calls, volumes and flags after the player itself is gone.
 */
#include "tests/audio/fake_audio_player.h"

#include <algorithm>
#include <cmath>
#include <coroutine>

#include "base/async.h"

namespace corvane::testing {

namespace {

// Completes on the loop's next step, as a platform call answered by another thread would.
struct PostHop {
  Loop& loop;
  bool await_ready() const noexcept { return false; }
  // Resuming from a posted step instead of inline guarantees that a call never completes inside
  // the statement that started it, so code that relies on an immediate answer shows up in tests.
  void await_suspend(std::coroutine_handle<> h) {
    loop.post([h] { h.resume(); });
  }
  void await_resume() const noexcept {}
};

// Rounds to the nearest microsecond instead of cutting off, so a binary fraction just below the
// intended value doesn't lose one.
Micros toMicros(double seconds) {
  return static_cast<Micros>(std::llround(seconds * 1'000'000.0));
}

}  // namespace

int FakePlayerRecord::count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

FakeAudioPlayer::FakeAudioPlayer(FakeAudioWorld& world, std::shared_ptr<FakePlayerRecord> record)
    : _world(world), _record(std::move(record)) {
  _record->live = this;
}

// The timers call back into this object, so they are cancelled first. The record outlives the
// player: live must not dangle, and destroyed is kept apart from disposed because a player can be
// dropped without being disposed.
FakeAudioPlayer::~FakeAudioPlayer() {
  _ticker.cancel();
  _programTimer.cancel();
  _record->live = nullptr;
  _record->destroyed = true;
}

Task<std::optional<std::string>> FakeAudioPlayer::enter(const char* op) {
  const std::string name = op;
  _record->calls.push_back(name);
  Millis delay = -1;
  // A latency set on this player's record wins over the world's for the same call, even when it is
  // 0. Zero or no latency still costs one loop step.
  if (auto it = _record->latency.find(name); it != _record->latency.end()) {
    delay = it->second;
  } else if (auto w = _world.latency.find(name); w != _world.latency.end()) {
    delay = w->second;
  }
  if (delay > 0) {
    co_await sleepFor(_world.loop, delay);
  } else {
    PostHop hop{_world.loop};
    co_await hop;
  }
  // Checked after the wait, so a call that was in flight when the player was disposed fails too.
  // dispose itself is exempt and may be repeated.
  if (_state == PlayerState::disposed && name != "dispose") co_return std::string("player disposed");
  if (auto it = _record->failures.find(name); it != _record->failures.end()) co_return it->second;
  if (auto w = _world.failures.find(name); w != _world.failures.end()) co_return w->second;
  co_return std::nullopt;
}

Micros FakeAudioPlayer::duration() const {
  if (!_source) return 0;
  if (auto it = _world.durations.find(_source->path); it != _world.durations.end()) return it->second;
  return _world.defaultDuration;
}

Micros FakeAudioPlayer::settle() const {
  if (_state != PlayerState::playing) return _position;
  // The clock counts milliseconds and positions are microseconds: 500 ms since the last tick adds
  // 500'000. The result may run past the end until the next tick deals with it.
  return _position + (_world.loop.now() - _tickedAt) * 1000;
}

Micros FakeAudioPlayer::position() const {
  return settle();
}

void FakeAudioPlayer::startTicking() {
  _ticker.cancel();
  _tickedAt = _world.loop.now();
  _ticker = _world.loop.every(_world.positionIntervalMs, [this] { tick(); });
}

void FakeAudioPlayer::stopTicking() {
  // settle adds the elapsed time only in the playing state, so callers must stop the ticking
  // before they change _state, or the time since the last tick is lost.
  _position = settle();
  _ticker.cancel();
  _ticker = {};
}

void FakeAudioPlayer::tick() {
  Micros pos = settle();
  _tickedAt = _world.loop.now();
  const bool region = _world.enforceRegion;
  Micros end = duration();
  if (region && _region.endSeconds > 0) end = std::min(end, toMicros(_region.endSeconds));
  const Micros start = region ? toMicros(_region.startSeconds) : 0;
  // A loop, because one tick may span several passes of a short region.
  while (pos >= end) {
    // passes 0 repeats without limit; otherwise the count includes the pass being played. With 3
    // passes it wraps twice, reporting 2 and then 1 left, and the third end completes.
    const bool wrapRegion = region && (_region.passes == 0 || _passesLeft > 1);
    // Requiring end > start keeps an empty region from wrapping forever; it completes instead.
    if ((wrapRegion || _mode == ReleaseMode::loop) && end > start) {
      if (wrapRegion && _region.passes != 0) --_passesLeft;
      // The overshoot carries over: with a region from 2 s to 5 s, a position of 5.3 s becomes 2.3
      // s.
      pos = start + (pos - end);
      // A voice that plays the passes reports each one, as our mixer does.
      if (region) _passListeners.notify(_mode == ReleaseMode::loop || _region.passes == 0 ? 0 : _passesLeft);
      continue;
    }
    // Position and state are final before the listeners hear of the completion, so what they read
    // back is already the ended player.
    _position = end;
    _state = PlayerState::completed;
    _ticker.cancel();
    _ticker = {};
    _completeListeners.notify();
    return;
  }
  _position = pos;
  if (_world.positionEvents) _positionListeners.notify(pos);
}

Task<PlayerStatus> FakeAudioPlayer::setSource(AudioSource source) {
  const auto err = co_await enter("setSource");
  if (err) co_return PlayerStatus::failure(*err);
  _source = std::move(source);
  _state = PlayerState::stopped;
  _position = 0;
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::setVolume(double volume) {
  const auto err = co_await enter("setVolume");
  if (err) co_return PlayerStatus::failure(*err);
  // Steps already due are recorded before the new volume, which keeps the record in the order
  // heard. landProgram may arm the timer again, so the cancel has to come after it.
  landProgram();
  _program.clear();
  _programTimer.cancel();
  _record->volumes.push_back(volume);
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::setVolumeProgram(std::vector<VolumeStep> steps) {
  const auto err = co_await enter("setVolumeProgram");
  if (err) co_return PlayerStatus::failure(*err);
  if (steps.empty()) co_return PlayerStatus::failure("empty program");
  landProgram();
  _program.clear();
  _nextStep = 0;
  const Millis now = _world.loop.now();
  // Step times are microseconds from the moment the program is accepted, after any latency: a step
  // at 20'000 lands 20 ms from now.
  for (const auto& step : steps) _program.emplace_back(now + step.at / 1000, step.volume);
  // Records a step at time 0 straight away and arms the timer for the next one.
  landProgram();
  co_return PlayerStatus::success();
}

void FakeAudioPlayer::landProgram() {
  _programTimer.cancel();
  const Millis now = _world.loop.now();
  // Stops at the first step not yet due, so the steps must come in ascending time. Several overdue
  // steps are all recorded in one go.
  while (_nextStep < _program.size() && _program[_nextStep].first <= now)
    _record->volumes.push_back(_program[_nextStep++].second);
  if (_nextStep < _program.size())
    _programTimer = _world.loop.after(_program[_nextStep].first - now, [this] { landProgram(); });
}

Task<PlayerStatus> FakeAudioPlayer::setBalance(double) {
  const auto err = co_await enter("setBalance");
  if (err) co_return PlayerStatus::failure(*err);
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::setReleaseMode(ReleaseMode mode) {
  const auto err = co_await enter("setReleaseMode");
  if (err) co_return PlayerStatus::failure(*err);
  _mode = mode;
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::setRegion(PlaybackRegion region) {
  const auto err = co_await enter("setRegion");
  if (err) co_return PlayerStatus::failure(*err);
  _region = region;
  // Setting a region starts its pass count afresh, even if it is the same region.
  _passesLeft = region.passes;
  _record->regions.push_back(region);
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::resume() {
  const auto err = co_await enter("resume");
  if (err) co_return PlayerStatus::failure(*err);
  if (!_source) co_return PlayerStatus::failure("no source");
  _state = PlayerState::playing;
  startTicking();
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::pause() {
  const auto err = co_await enter("pause");
  if (err) co_return PlayerStatus::failure(*err);
  stopTicking();
  if (_state == PlayerState::playing) _state = PlayerState::paused;
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::stop() {
  const auto err = co_await enter("stop");
  if (err) co_return PlayerStatus::failure(*err);
  stopTicking();
  _state = PlayerState::stopped;
  _position = 0;
  co_return PlayerStatus::success();
}

// Not a call from the engine, so it skips enter: it acts at once and leaves nothing in the call
// list. The player is already stopped at 0 when the error listeners run.
void FakeAudioPlayer::loseOutput(const std::string& why) {
  if (_state != PlayerState::playing) return;
  stopTicking();
  _state = PlayerState::stopped;
  _position = 0;
  _errorListeners.notify(why);
}

Task<PlayerStatus> FakeAudioPlayer::release() {
  const auto err = co_await enter("release");
  if (err) co_return PlayerStatus::failure(*err);
  stopTicking();
  _state = PlayerState::stopped;
  // Unlike stop, the position is kept.
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::dispose() {
  const auto err = co_await enter("dispose");
  if (err) co_return PlayerStatus::failure(*err);
  stopTicking();
  // Must come before the program is cleared, or steps due by now would be missing from the record.
  landProgram();  // what was due has been heard; nothing more will be
  _program.clear();
  _programTimer.cancel();
  _state = PlayerState::disposed;
  _record->disposed = true;
  co_return PlayerStatus::success();
}

Task<PlayerStatus> FakeAudioPlayer::seek(Micros position) {
  const auto err = co_await enter("seek");
  if (err) co_return PlayerStatus::failure(*err);
  _record->seeks.push_back(position);
  _position = position;
  // Restarts the elapsed time at the new position; otherwise the time played before the seek would
  // be added on top of it.
  _tickedAt = _world.loop.now();
  co_return PlayerStatus::success();
}

Task<std::optional<Micros>> FakeAudioPlayer::getDuration() {
  const auto err = co_await enter("getDuration");
  if (err) co_return std::nullopt;
  if (!_source) co_return std::nullopt;
  const auto& unknown = _world.unknownDuration;
  // Lets a test have a file that loads and plays although its length can't be told. A failed call
  // gives the same empty answer.
  if (std::find(unknown.begin(), unknown.end(), _source->path) != unknown.end()) co_return std::nullopt;
  co_return duration();
}

Task<std::optional<Micros>> FakeAudioPlayer::getCurrentPosition() {
  const auto err = co_await enter("getCurrentPosition");
  if (err) co_return std::nullopt;
  co_return settle();
}

std::unique_ptr<PlatformAudioPlayer> FakeAudioPlugin::createPlayer() {
  // A refusal leaves no record, so a record's index always matches its place in records.
  if (refuseCreate) return nullptr;
  auto record = std::make_shared<FakePlayerRecord>();
  record->index = static_cast<int>(records.size());
  records.push_back(record);
  return std::make_unique<FakeAudioPlayer>(world, record);
}

std::size_t FakeAudioPlugin::liveCount() const {
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const auto& r) { return r->live && !r->disposed; }));
}

}  // namespace corvane::testing
