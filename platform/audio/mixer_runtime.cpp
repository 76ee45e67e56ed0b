#include "platform/audio/mixer_runtime.h"

#include <algorithm>

#include "base/main_loop.h"
#include "platform/audio/portaudio_device.h"

namespace corvane {

namespace {
constexpr Millis kPumpInterval = 10;
}

MixerRuntime::MixerRuntime(Options options)
    : _options(std::move(options)),
      _loop(_options.loop),
      _resolver(_options.assetsFolder),
      _mixer(_options.sampleRate),
      _workers(_options.decodeThreads) {}

MixerRuntime::~MixerRuntime() {
  _pumpTimer.cancel();
  // Nothing may render while the streams below are freed.
  if (_device) _device->stop();
  _device.reset();
}

Loop& MixerRuntime::loop() {
  if (!_loop) _loop = &mainLoop();
  return *_loop;
}

bool MixerRuntime::hasVoices() const {
  return std::any_of(_use.begin(), _use.end(), [](SlotUse u) { return u != SlotUse::free; });
}

void MixerRuntime::replaceDevice(std::shared_ptr<AudioDevice> device) {
  if (_device) _device->stop();
  _device = std::move(device);
  _starvedAtOpen = _mixer.starvedBuffers();
}

bool MixerRuntime::openOutput(const AudioDeviceSettings& settings, std::string* error) {
  const int rate = settings.sampleRate > 0 ? settings.sampleRate : 48000;
  if (rate != _mixer.sampleRate() && hasVoices()) {
    // Loaded sounds are decoded at the running rate; they would play at the wrong pitch.
    if (error) *error = "the sample rate cannot change while sounds are loaded";
    return false;
  }
  if (_device) _device->stop();
  _device.reset();
  _mixer.setSampleRate(rate);
  AudioDeviceSettings wanted = settings;
  wanted.sampleRate = rate;
  std::string reason;
  auto device = PortAudioDevice::open(_mixer, wanted, &reason);
  if (device) {
    replaceDevice(std::move(device));
    if (error) error->clear();
    return true;
  }
  // Play on into silence: the show keeps its timing, the operator sees the reason.
  _options.framesPerBuffer = settings.framesPerBuffer > 0 ? settings.framesPerBuffer : 256;
  replaceDevice(std::make_shared<SilentAudioDevice>(_mixer, _options.framesPerBuffer));
  if (error) *error = reason;
  return false;
}

std::shared_ptr<OfflineAudioDevice> MixerRuntime::openOffline(int sampleRate, int framesPerBuffer) {
  if (_device) _device->stop();
  _device.reset();
  if (!hasVoices()) _mixer.setSampleRate(sampleRate);
  auto device = std::make_shared<OfflineAudioDevice>(_mixer, std::max(1, framesPerBuffer));
  replaceDevice(device);
  return device;
}

void MixerRuntime::ensureDevice() {
  if (!_device) replaceDevice(std::make_shared<SilentAudioDevice>(_mixer, _options.framesPerBuffer));
}

std::uint64_t MixerRuntime::underrunCount() const {
  return (_mixer.starvedBuffers() - _starvedAtOpen) + (_device ? _device->lateBuffers() : 0);
}

std::optional<MixerRuntime::Slot> MixerRuntime::allocateVoice(std::weak_ptr<VoiceListener> owner) {
  for (std::size_t i = 0; i < _use.size(); ++i) {
    if (_use[i] != SlotUse::free) continue;
    _use[i] = SlotUse::used;
    _generation[i] = _nextGeneration++;
    _owners[i] = std::move(owner);
    return Slot{static_cast<std::uint16_t>(i), _generation[i]};
  }
  return std::nullopt;
}

void MixerRuntime::retireVoice(Slot slot, std::shared_ptr<SoundStream> stream,
                               std::vector<std::shared_ptr<const VolumeProgram>> programs) {
  if (slot.index >= _use.size() || _generation[slot.index] != slot.generation) return;
  MixerCommand c;
  c.type = MixerCommand::Type::retire;
  c.slot = slot.index;
  c.generation = slot.generation;
  send(c);
  _use[slot.index] = SlotUse::retiring;
  _owners[slot.index].reset();
  _retiring[slot.index] = std::move(stream);
  _retiringPrograms[slot.index] = std::move(programs);
  schedulePump();
}

std::uint64_t MixerRuntime::send(MixerCommand command) {
  command.seq = _nextSeq++;
  if (!_overflow.empty() || !_mixer.send(command)) {
    _overflow.push_back(command);
    schedulePump();
  }
  return command.seq;
}

void MixerRuntime::flushOverflow() {
  while (!_overflow.empty() && _mixer.send(_overflow.front())) _overflow.pop_front();
}

void MixerRuntime::setActive(VoiceListener* listener, std::weak_ptr<VoiceListener> weak, bool active) {
  auto it = std::find_if(_active.begin(), _active.end(), [listener](auto& e) { return e.first == listener; });
  if (active) {
    if (it == _active.end()) _active.emplace_back(listener, std::move(weak));
    schedulePump();
  } else if (it != _active.end()) {
    _active.erase(it);
  }
}

void MixerRuntime::schedulePump() {
  if (_pumpTimer.isActive()) return;
  std::weak_ptr<MixerRuntime> weak = weak_from_this();
  _pumpTimer = loop().every(kPumpInterval, [weak] {
    if (auto self = weak.lock()) self->pump();
  });
}

void MixerRuntime::pump() {
  flushOverflow();
  std::vector<std::pair<std::shared_ptr<VoiceListener>, MixerEvent>> reports;
  MixerEvent e;
  while (_mixer.nextEvent(e)) {
    if (e.slot >= _use.size() || _generation[e.slot] != e.generation) continue;
    if (e.type == MixerEvent::Type::retired) {
      if (_use[e.slot] == SlotUse::retiring) {
        _use[e.slot] = SlotUse::free;
        _workers.remove(std::move(_retiring[e.slot]));
        _retiring[e.slot].reset();
        _retiringPrograms[e.slot].clear();
      }
    } else if (auto owner = _owners[e.slot].lock()) {
      reports.emplace_back(std::move(owner), e);
    }
  }
  // Listeners run the players' callbacks, which may come back here: work on copies, in the
  // order the voices reported (a pass before the completion that follows it).
  for (auto& [owner, report] : reports) {
    if (report.type == MixerEvent::Type::wrapped) {
      owner->voiceWrapped(report.regionSeq, report.passesLeft);
    } else {
      owner->voiceCompleted(report.playSeq);
    }
  }
  const Millis now = loop().now();
  auto active = _active;
  for (auto& [raw, weak] : active) {
    if (auto owner = weak.lock()) owner->pumpTick(now);
  }
  std::erase_if(_active, [](auto& entry) { return entry.second.expired(); });
  const bool retiring = std::any_of(_use.begin(), _use.end(), [](SlotUse u) { return u == SlotUse::retiring; });
  if (_active.empty() && !retiring && _overflow.empty()) _pumpTimer.cancel();
}

}  // namespace corvane
