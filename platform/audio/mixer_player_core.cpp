/*
 * Turns a player's calls into numbered commands for one mixer voice, and the voice's reports into
 * player state and listener calls. Volume, balance, release mode and region are stored even
 * without a voice, and setSource() sends them to each new voice after its attach. The voice
 * publishes the number of the last command it applied; comparing it with the numbers kept here
 * tells whether its position can be believed yet and when an old volume program may be freed. Slow
 * decoding runs on the workers, so whatever waits for it checks _loadGeneration afterwards,
 * because the loop may have replaced or released the sound meanwhile.
 */
#include "platform/audio/mixer_player_core.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
// Shortest gap between two position reports, in milliseconds. The runtime pumps every 10 ms, so a
// playing sound reports at about every second tick.
constexpr Millis kPositionInterval = 20;

PlayerStatus disposedFailure() { return PlayerStatus::failure("The player was disposed"); }
PlayerStatus noSoundFailure() { return PlayerStatus::failure("No sound loaded"); }
}  // namespace

// What the worker brings back from opening a sound. A null stream means the open failed, and
// `error` then holds the reason.
struct MixerPlayerCore::Load {
  std::shared_ptr<SoundStream> stream;
  std::string error;
};

MixerPlayerCore::~MixerPlayerCore() { detachVoice(); }

// An empty result means the call may go on; otherwise the caller returns the failure it holds.
std::optional<PlayerStatus> MixerPlayerCore::refuse() const {
  if (_disposed) return disposedFailure();
  return std::nullopt;
}

// Rounds to the nearest frame at the mixer's rate: 1.5 s at 48000 Hz is 72000. Zero, negative and
// non-finite times all become 0.
std::int64_t MixerPlayerCore::toFrames(double seconds) const {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(seconds * _rt->mixer().sampleRate()));
}

// Frames count at the stream's rate, so that rate converts them back; the mixer's serves only
// while no sound is loaded. 72000 frames at 48000 Hz give 1500000.
Micros MixerPlayerCore::toMicros(std::int64_t frames) const {
  const int rate = _stream ? _stream->sampleRate() : _rt->mixer().sampleRate();
  return static_cast<Micros>(std::llround(static_cast<double>(frames) * 1e6 / rate));
}

// Needs a voice: _slot is read without a test, so callers check it first. Slots are reused, and
// the generation tells this use of one from the others.
MixerCommand MixerPlayerCore::command(MixerCommand::Type type) const {
  MixerCommand c;
  c.type = type;
  c.slot = _slot->index;
  c.generation = _slot->generation;
  return c;
}

// Puts the player on the runtime's list for pumpTick() or takes it off. Calling it with the
// current value does nothing.
void MixerPlayerCore::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  _rt->setActive(this, weak_from_this(), active);
  // The workers follow a playing sound from the start on, not from its first rendered
  // buffer. They find out at their next look; the start does not wait to tell them.
  if (_stream) _stream->setPlayingHint(active);
}

// Gives up the voice without waiting for the mixer. The render may still be reading the stream and
// the programs, so both move to the runtime, which holds them until the voice is reported retired.
void MixerPlayerCore::detachVoice() {
  if (_slot) {
    std::vector<std::shared_ptr<const VolumeProgram>> programs;
    for (auto& held : _programs) programs.push_back(std::move(held.program));
    _rt->retireVoice(*_slot, std::move(_stream), std::move(programs));
    _slot.reset();
  }
  _programs.clear();
  _stream.reset();
  if (_active) {
    _active = false;
    // The entry is found by the raw pointer, so no weak one is needed. This also works from the
    // destructor, where weak_from_this() has already expired.
    _rt->setActive(this, {}, false);
  }
}

// A plain volume also ends any program in force. Without a voice the value just waits in _volume.
void MixerPlayerCore::sendVolume() {
  if (!_slot) return;
  auto c = command(MixerCommand::Type::volume);
  c.volume = static_cast<float>(_volume);
  supersedePrograms(_rt->send(c));
}

void MixerPlayerCore::sendBalance() {
  if (!_slot) return;
  auto c = command(MixerCommand::Type::balance);
  balanceGains(1.0, _balance, &c.balanceLeft, &c.balanceRight);
  _rt->send(c);
}

// A program marked earlier keeps its first number, so it can go sooner: superseded by 12, it is
// not held longer because another volume follows as 15.
void MixerPlayerCore::supersedePrograms(std::uint64_t seq) {
  for (auto& held : _programs) {
    if (held.supersededBy == 0) held.supersededBy = seq;
  }
  dropUnusedPrograms();
}

void MixerPlayerCore::dropUnusedPrograms() {
  if (!_slot || _programs.empty()) return;
  const auto& status = _rt->mixer().status(_slot->index);
  // Until the attach is applied, the status may still describe the slot's former voice and says
  // nothing about these programs.
  if (status.generation.load(std::memory_order_relaxed) != _slot->generation) return;
  // Commands apply in order at the top of a render, before any voice reads its program:
  // once the superseding one is applied, the old program is never read again.
  const auto applied = status.appliedSeq.load(std::memory_order_acquire);
  std::erase_if(_programs, [applied](const HeldProgram& held) {
    return held.supersededBy != 0 && held.supersededBy <= applied;
  });
}

// `previousStart` is the start point, in frames, that the voice was last given. It decides whether
// a waiting voice counts as moved.
void MixerPlayerCore::sendRegion(std::int64_t previousStart) {
  if (!_slot) return;
  auto c = command(MixerCommand::Type::region);
  c.frame = toFrames(_region.startSeconds);
  c.endFrame = toFrames(_region.endSeconds);
  c.passes = _region.passes;
  // The voice moves along when it waits at the old start point; so does what we report.
  const bool moves = _state != PlayerState::playing && currentFrame() == previousStart;
  // Sent only after `moves` is settled: the render could apply the region at once and shift the
  // position being compared.
  _regionSeq = _rt->send(c);
  // With a sound stopped at 0 and a new start of 2 s at 48000 Hz, position() answers from frame
  // 96000 straight away. A sound paused elsewhere keeps its place.
  if (moves) {
    _lastPositionalSeq = _regionSeq;
    _expectedFrame = c.frame;
  }
  updateHints();
}

void MixerPlayerCore::updateHints() {
  if (!_stream) return;
  const auto start = toFrames(_region.startSeconds);
  // An end of 0 stands for the end of the sound.
  const auto end = _region.endSeconds > 0 ? toFrames(_region.endSeconds) : _stream->lengthFrames();
  _stream->setStartHint(start);
  _stream->setLoopHint(start, end, _mode == ReleaseMode::loop || _region.passes != 1);
}

// The old sound is gone from the first step on, even if the new one fails to load. `self` is held
// by value so that the player outlives the wait. A slot is taken only after the load, so a running
// load occupies none.
Task<PlayerStatus> MixerPlayerCore::setSource(std::shared_ptr<MixerPlayerCore> self, AudioSource source) {
  if (auto r = self->refuse()) co_return *r;
  self->detachVoice();
  self->_source.reset();
  self->_state = PlayerState::stopped;
  self->_restartOnResume = false;
  // If A loads as 1 and B is set as 2 before A is back, A finds 2 here and gives its stream away.
  const auto generation = ++self->_loadGeneration;

  // With no output open, a silent device drives the mixer, so that the commands below get applied.
  self->_rt->ensureDevice();
  const int rate = self->_rt->mixer().sampleRate();
  const std::int64_t start = self->toFrames(self->_region.startSeconds);
  const auto* epoch = &self->_rt->mixer().renderEpoch();
  // The path is resolved on the worker too: its file tests can take as long as a sleeping
  // disk, and the loop must stay free for the next GO or STOP meanwhile.
  std::function<Load()> open = [resolver = self->_rt->resolver(), source, rate, start, epoch]() -> Load {
    const auto resolved = resolver.resolve(source);
    if (!resolved.ok()) return {nullptr, resolved.error};
    std::string error;
    auto decoder = AudioDecoder::open(resolved.path, rate, &error);
    if (!decoder) return {nullptr, error};
    auto stream = std::make_shared<SoundStream>(std::move(decoder), epoch);
    stream->setStartHint(start);
    // The decode mutex is held around ensureResident(), here as in the fills of setRegion() and
    // seek().
    std::lock_guard lock(stream->decodeMutex());
    // The head from the start point: a GO on this sound plays from memory.
    stream->ensureResident(start, SoundStream::headFrames(rate));
    return {std::move(stream), {}};
  };
  Load load = co_await self->_rt->workers().run<Load>(self->_rt->loop(), std::move(open));
  if (self->_disposed || generation != self->_loadGeneration) {
    if (load.stream) self->_rt->workers().remove(std::move(load.stream));
    co_return PlayerStatus::failure(self->_disposed ? "The player was disposed" : "Another sound was set meanwhile");
  }
  if (!load.stream) co_return PlayerStatus::failure(load.error);
  // A retiring slot is not free until the pump has seen its report, so quick changes of sound can
  // use up slots for a moment.
  auto slot = self->_rt->allocateVoice(self->weak_from_this());
  if (!slot) {
    self->_rt->workers().remove(std::move(load.stream));
    co_return PlayerStatus::failure("Too many sounds loaded at once");
  }
  self->_slot = slot;
  self->_stream = load.stream;
  self->_rt->workers().add(load.stream);
  // The attach goes first, as the settings after it are meant for the voice it sets up.
  auto attach = self->command(MixerCommand::Type::attach);
  attach.stream = load.stream.get();
  attach.frame = start;
  self->_lastPositionalSeq = self->_rt->send(attach);
  self->_expectedFrame = start;
  self->sendVolume();
  self->sendBalance();
  // `start` was taken before the load. If setRegion() ran meanwhile, the voice sits at the old
  // start, and passing that value lets it move to the new one.
  self->sendRegion(start);
  auto mode = self->command(MixerCommand::Type::releaseMode);
  mode.releaseMode = static_cast<std::uint8_t>(self->_mode);
  self->_rt->send(mode);
  self->_source = std::move(source);
  co_return PlayerStatus::success();
}

// Finite values outside 0 to 1 are clamped, so 1.4 becomes 1; only non-finite ones are refused.
PlayerStatus MixerPlayerCore::setVolume(double volume) {
  if (auto r = refuse()) return *r;
  if (!std::isfinite(volume)) return PlayerStatus::failure("Invalid volume");
  _volume = std::clamp(volume, 0.0, 1.0);
  sendVolume();
  return PlayerStatus::success();
}

// Step times are microseconds from now and may repeat but not go back; a negative first one is
// refused too. Everything is checked before anything is sent, so a refused program leaves the
// running one alone. Unlike setVolume(), this needs a loaded sound.
PlayerStatus MixerPlayerCore::setVolumeProgram(const std::vector<VolumeStep>& steps) {
  if (auto r = refuse()) return *r;
  if (!_slot) return noSoundFailure();
  if (steps.empty() || steps.size() > kMaxVolumeSteps) return PlayerStatus::failure("Invalid volume program");
  Micros previous = 0;
  for (const auto& step : steps) {
    if (!std::isfinite(step.volume) || step.at < previous) return PlayerStatus::failure("Invalid volume program");
    previous = step.at;
  }
  // Laid on the mixer's clock from the frame the next buffer starts with: the steps keep
  // their spacing to the frame whenever the loop gets to run.
  const auto anchor = static_cast<std::int64_t>(_rt->mixer().renderedFrames());
  const double rate = _rt->mixer().sampleRate();
  auto program = std::make_shared<VolumeProgram>();
  program->steps.reserve(steps.size());
  for (const auto& step : steps) {
    // At 48000 Hz a step at 250000 lies 12000 frames after the anchor; with the anchor at 480000
    // it falls on frame 492000.
    const auto offset = static_cast<std::int64_t>(std::llround(static_cast<double>(step.at) * rate / 1e6));
    program->steps.push_back({anchor + offset, static_cast<float>(std::clamp(step.volume, 0.0, 1.0))});
  }
  _volume = std::clamp(steps.back().volume, 0.0, 1.0);  // where the voice ends up
  auto c = command(MixerCommand::Type::program);
  // The voice gets a bare pointer; the entry in _programs keeps the program alive.
  c.program = program.get();
  const auto seq = _rt->send(c);
  // Must come before the push_back: otherwise the new program would be marked with its own number
  // and freed while the voice reads it.
  supersedePrograms(seq);
  _programs.push_back({std::move(program), 0});
  return PlayerStatus::success();
}

PlayerStatus MixerPlayerCore::setBalance(double balance) {
  if (auto r = refuse()) return *r;
  if (!std::isfinite(balance)) return PlayerStatus::failure("Invalid balance");
  _balance = std::clamp(balance, -1.0, 1.0);
  sendBalance();
  return PlayerStatus::success();
}

PlayerStatus MixerPlayerCore::setReleaseMode(ReleaseMode mode) {
  if (auto r = refuse()) return *r;
  _mode = mode;
  if (_slot) {
    auto c = command(MixerCommand::Type::releaseMode);
    c.releaseMode = static_cast<std::uint8_t>(mode);
    _rt->send(c);
    // The loop hint depends on the mode.
    updateHints();
  }
  return PlayerStatus::success();
}

// The region is in force as soon as it is sent; the wait is only for the sound at the new start to
// be decoded. A failure after the wait therefore does not undo the stored region.
Task<PlayerStatus> MixerPlayerCore::setRegion(std::shared_ptr<MixerPlayerCore> self, PlaybackRegion region) {
  if (auto r = self->refuse()) co_return *r;
  if (!std::isfinite(region.startSeconds) || !std::isfinite(region.endSeconds) || region.startSeconds < 0 ||
      region.endSeconds < 0 || region.passes < 0) {
    co_return PlayerStatus::failure("Invalid playback region");
  }
  // Start 5 with end 0 passes, since it runs to the end of the sound; start 5 with end 5 is
  // refused.
  if (region.endSeconds > 0 && region.endSeconds <= region.startSeconds) {
    co_return PlayerStatus::failure("The region ends before it starts");
  }
  // Taken before _region is overwritten, as sendRegion() compares the voice's place with the old
  // start.
  const auto previousStart = self->toFrames(self->_region.startSeconds);
  self->_region = region;
  self->sendRegion(previousStart);
  auto stream = self->_stream;
  if (!stream) co_return PlayerStatus::success();  // applied when a sound is set
  const auto start = self->toFrames(region.startSeconds);
  const auto head = SoundStream::headFrames(stream->sampleRate());
  if (!stream->isResident(start, SoundStream::startFrames(stream->sampleRate()))) {
    const auto generation = self->_loadGeneration;
    // The lambda shares the stream, which stays alive even if the player lets go of it meanwhile.
    std::function<bool()> fill = [stream, start, head] {
      std::lock_guard lock(stream->decodeMutex());
      return stream->ensureResident(start, head);
    };
    co_await self->_rt->workers().run<bool>(self->_rt->loop(), std::move(fill));
    if (self->_disposed) co_return disposedFailure();
    if (generation != self->_loadGeneration) co_return PlayerStatus::failure("Another sound was set meanwhile");
  }
  co_return PlayerStatus::success();
}

// The command goes out only after the wait for decoding, so until then the voice carries on from
// where it was. A negative position becomes 0, and one past the end becomes the length if that is
// known. 2500000 at 44100 Hz is frame 110250.
Task<PlayerStatus> MixerPlayerCore::seek(std::shared_ptr<MixerPlayerCore> self, Micros position) {
  if (auto r = self->refuse()) co_return *r;
  auto stream = self->_stream;
  if (!stream) co_return noSoundFailure();
  const auto rate = stream->sampleRate();
  std::int64_t frame = std::max<std::int64_t>(0, static_cast<std::int64_t>(
                                                       std::llround(static_cast<double>(position) * rate / 1e6)));
  const auto length = stream->lengthFrames();
  if (length >= 0) frame = std::min(frame, length);
  stream->setSeekHint(frame);
  const auto head = SoundStream::headFrames(rate);
  if (!stream->isResident(frame, SoundStream::startFrames(rate))) {
    const auto generation = self->_loadGeneration;
    std::function<bool()> fill = [stream, frame, head] {
      std::lock_guard lock(stream->decodeMutex());
      return stream->ensureResident(frame, head);
    };
    co_await self->_rt->workers().run<bool>(self->_rt->loop(), std::move(fill));
    if (self->_disposed) co_return disposedFailure();
    if (generation != self->_loadGeneration || !self->_slot) co_return PlayerStatus::failure("Another sound was set meanwhile");
  }
  auto c = self->command(MixerCommand::Type::seek);
  c.frame = frame;
  self->_lastPositionalSeq = self->_rt->send(c);
  self->_expectedFrame = frame;
  // A finished sound that was moved plays from the new place, not from its start.
  self->_restartOnResume = false;
  co_return PlayerStatus::success();
}

// On a playing sound this sends nothing, so _lastPlaySeq still names the start whose completion is
// awaited.
PlayerStatus MixerPlayerCore::resume() {
  if (auto r = refuse()) return *r;
  if (!_slot) return noSoundFailure();
  if (_state == PlayerState::playing) return PlayerStatus::success();
  _lastPlaySeq = _rt->send(command(MixerCommand::Type::play));
  if (_restartOnResume) {
    // A finished sound plays again from its start.
    _expectedFrame = toFrames(_region.startSeconds);
    // This play also moves the voice, so position() answers with the start until it has been
    // applied.
    _lastPositionalSeq = _lastPlaySeq;
    _restartOnResume = false;
  }
  _state = PlayerState::playing;
  // Lets the first tick report at once instead of waiting out the interval.
  _positionEmitted = false;
  setActive(true);
  return PlayerStatus::success();
}

PlayerStatus MixerPlayerCore::pause() {
  if (auto r = refuse()) return *r;
  if (_state != PlayerState::playing) return PlayerStatus::success();
  if (_slot) _rt->send(command(MixerCommand::Type::pause));
  _state = PlayerState::paused;
  setActive(false);
  return PlayerStatus::success();
}

// Sent in any state, so a paused or finished sound goes back to its start as well.
PlayerStatus MixerPlayerCore::stop() {
  if (auto r = refuse()) return *r;
  if (_slot) {
    _lastPositionalSeq = _rt->send(command(MixerCommand::Type::stop));
    _expectedFrame = toFrames(_region.startSeconds);
    _restartOnResume = false;
  }
  _state = PlayerState::stopped;
  setActive(false);
  return PlayerStatus::success();
}

// Volume, balance, mode and region are kept for the next sound.
PlayerStatus MixerPlayerCore::release() {
  if (auto r = refuse()) return *r;
  ++_loadGeneration;  // a load still running is not wanted any more
  detachVoice();
  _source.reset();
  _state = PlayerState::stopped;
  return PlayerStatus::success();
}

PlayerStatus MixerPlayerCore::dispose() {
  if (_disposed) return PlayerStatus::success();
  ++_loadGeneration;
  detachVoice();
  _source.reset();
  _state = PlayerState::disposed;
  _disposed = true;
  _complete.clear();
  _position.clear();
  _pass.clear();
  _error.clear();
  return PlayerStatus::success();
}

std::optional<Micros> MixerPlayerCore::duration() const {
  if (!_stream) return std::nullopt;
  const auto frames = _stream->lengthFrames();
  if (frames < 0) return std::nullopt;
  return toMicros(frames);
}

// The voice's own position counts only once it has applied the last command that moved it. After a
// seek sent as 40, a voice at 39 still shows the old place, so the target is returned until 40 is
// reached.
std::int64_t MixerPlayerCore::currentFrame() const {
  if (!_slot) return 0;
  const auto& status = _rt->mixer().status(_slot->index);
  if (status.generation.load(std::memory_order_relaxed) == _slot->generation &&
      status.appliedSeq.load(std::memory_order_acquire) >= _lastPositionalSeq) {
    return status.position.load(std::memory_order_acquire);
  }
  return _expectedFrame;  // the voice has not taken the last move yet
}

std::optional<Micros> MixerPlayerCore::position() const {
  if (!_stream) return std::nullopt;
  return toMicros(currentFrame());
}

// The number drops a report from an earlier start. A paused player still completes: its sound may
// have ended before the pause reached the voice.
void MixerPlayerCore::voiceCompleted(std::uint64_t playSeq) {
  if (_disposed || playSeq != _lastPlaySeq || _state == PlayerState::stopped) return;
  // State is settled before the listeners run, so one of them may call resume() and start the
  // sound again.
  _state = PlayerState::completed;
  _restartOnResume = true;
  setActive(false);
  auto keep = shared_from_this();  // a listener may drop the last player reference
  _complete.notify();
}

// A report made under an earlier region is dropped, as its count of passes left belongs to that
// region.
void MixerPlayerCore::voiceWrapped(std::uint64_t regionSeq, int passesLeft) {
  if (_disposed || regionSeq != _regionSeq || _state != PlayerState::playing) return;
  auto keep = shared_from_this();
  _pass.notify(passesLeft);
}

// Only playing sounds are stopped and told; a paused one keeps its place.
void MixerPlayerCore::outputLost(const std::string& reason) {
  if (_disposed || _state != PlayerState::playing) return;
  // Stopped as by stop(): back at the start, so that a new start plays the sound whole.
  stop();
  auto keep = shared_from_this();
  _error.notify(reason);
}

void MixerPlayerCore::pumpTick(Millis now) {
  dropUnusedPrograms();
  if (_state != PlayerState::playing) return;
  // After a report at 100, a tick at 110 is skipped and one at 120 reports.
  if (_positionEmitted && now - _lastPositionEmit < kPositionInterval) return;
  _positionEmitted = true;
  _lastPositionEmit = now;
  auto keep = shared_from_this();
  _position.notify(toMicros(currentFrame()));
}

}  // namespace corvane
