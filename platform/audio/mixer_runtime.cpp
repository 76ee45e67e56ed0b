#include "platform/audio/mixer_runtime.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/main_loop.h"
#include "platform/audio/portaudio_device.h"

namespace corvane {

namespace {
constexpr Millis kPumpInterval = 10;
}

// Where an open on its own thread sends its result: the loop while the runtime lives.
struct MixerRuntime::Mailbox {
  std::mutex mutex;
  Loop* loop = nullptr;
  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (!loop) return false;
    loop->postFromAnyThread(std::move(fn));
    return true;
  }
  void close() {
    std::lock_guard lock(mutex);
    loop = nullptr;
  }
};

// One open of an output on a thread of its own. Whoever started it may stop waiting for it;
// a device that opens after that is closed again on the opening thread.
struct MixerRuntime::Opening {
  std::mutex mutex;
  bool abandoned = false;
  std::unique_ptr<OutputDevice> device;
  std::string error;
};

MixerRuntime::MixerRuntime(Options options)
    : _options(std::move(options)),
      _loop(_options.loop),
      _resolver(_options.assetsFolder),
      _mixer(_options.sampleRate),
      _workers(_options.decodeThreads),
      _mailbox(std::make_shared<Mailbox>()) {
  if (!_options.openDevice) _options.openDevice = &openOutputDevice;
}

MixerRuntime::~MixerRuntime() {
  _mailbox->close();
  abandonOpening();
  _pumpTimer.cancel();
  _watchTimer.cancel();
  _reopenTimer.cancel();
  _overdueTimer.cancel();
  // Nothing may render while the streams below are freed. A driver that does not let go
  // within OutputDevice::kStopBound keeps its stream: the application still ends.
  stopDevice();
}

Loop& MixerRuntime::loop() {
  if (!_loop) _loop = &mainLoop();
  return *_loop;
}

bool MixerRuntime::hasVoices() const {
  return std::any_of(_use.begin(), _use.end(), [](SlotUse u) { return u != SlotUse::free; });
}

void MixerRuntime::replaceDevice(std::shared_ptr<AudioDevice> device) {
  stopDevice();
  _device = std::move(device);
  _starvedAtOpen = _mixer.starvedBuffers();
}

void MixerRuntime::stopDevice() {
  _watchTimer.cancel();
  if (_device) _device->stop();
  _device.reset();
  _output.reset();
}

std::shared_ptr<MixerRuntime::Opening> MixerRuntime::startOpening(std::vector<std::string> names) {
  auto opening = std::make_shared<Opening>();
  AudioDeviceSettings settings = _wanted;
  settings.sampleRate = _mixer.sampleRate();
  std::shared_ptr<Mailbox> mailbox = _mailbox;
  {
    std::lock_guard lock(mailbox->mutex);
    mailbox->loop = &loop();
  }
  std::weak_ptr<MixerRuntime> weak = weak_from_this();
  std::thread([opening, settings, names = std::move(names), open = _options.openDevice, mailbox, weak]() mutable {
    std::unique_ptr<OutputDevice> device;
    std::string error;
    for (const auto& name : names) {
      settings.deviceName = name;
      std::string why;
      device = open(settings, &why);
      if (device) break;
      if (!error.empty()) error += "; ";
      error += why;
    }
    {
      std::lock_guard lock(opening->mutex);
      if (!opening->abandoned) {
        opening->device = std::move(device);
        opening->error = std::move(error);
      }
    }
    // Not wanted any more: closed here, off the loop.
    device.reset();
    if (!mailbox->post([weak, opening] {
          if (auto self = weak.lock()) self->openFinished(opening);
        })) {
      std::lock_guard lock(opening->mutex);
      opening->device.reset();
    }
  }).detach();
  return opening;
}

void MixerRuntime::abandonOpening() {
  _overdueTimer.cancel();
  _firstAnswer = FirstAnswer::none;
  if (!_opening) return;
  std::unique_lock lock(_opening->mutex);
  _opening->abandoned = true;
  auto device = std::move(_opening->device);
  lock.unlock();
  _opening.reset();
  // An output that opened meanwhile but was never used.
  if (device) device->stopWithin(std::chrono::milliseconds(0));
}

void MixerRuntime::adoptOutput(std::shared_ptr<OutputDevice> device) {
  // Whatever drove the mixer stops before the output starts feeding on it.
  replaceDevice(device);
  _output = std::move(device);
  _output->connect(_mixer);
  _watchedCallbacks = _output->callbacks();
  _lastCallbackSeen = std::chrono::steady_clock::now();
  _settleUntil = {};
  std::weak_ptr<MixerRuntime> weak = weak_from_this();
  _watchTimer = loop().every(kWatchInterval, [weak] {
    if (auto self = weak.lock()) self->watchOutput();
  });
}

void MixerRuntime::tellOutput(AudioOutputEvent event) {
  if (event.kind == AudioOutputEvent::Kind::back) {
    _problem.reset();
  } else {
    _problem = event;
  }
  _outputEvents.notify(event);
}

bool MixerRuntime::openOutput(const AudioDeviceSettings& settings, std::string* error) {
  const int rate = settings.sampleRate > 0 ? settings.sampleRate : 48000;
  if (rate != _mixer.sampleRate() && hasVoices()) {
    // Loaded sounds are decoded at the running rate; they would play at the wrong pitch.
    if (error) *error = "the sample rate cannot change while sounds are loaded";
    return false;
  }
  abandonOpening();
  _reopenTimer.cancel();
  _reopenTries = 0;
  _reopenName.clear();
  stopDevice();
  _mixer.setSampleRate(rate);
  _wantOutput = true;
  _wanted = settings;
  _wanted.sampleRate = rate;
  _options.framesPerBuffer = settings.framesPerBuffer > 0 ? settings.framesPerBuffer : 256;
  // A frozen sound server holds its caller for as long as it stays frozen, so the loop never
  // waits for the drivers: the show keeps its timing on the silent clock and a GO made
  // meanwhile is heard from the moment the output comes.
  replaceDevice(std::make_shared<SilentAudioDevice>(_mixer, _options.framesPerBuffer));
  _opening = startOpening({settings.deviceName});
  _firstAnswer = FirstAnswer::due;
  std::weak_ptr<MixerRuntime> weak = weak_from_this();
  _overdueTimer = loop().after(static_cast<Millis>(kOpenBound.count()), [weak] {
    if (auto self = weak.lock()) self->openOverdue();
  });
  if (error) error->clear();
  return true;
}

void MixerRuntime::openOverdue() {
  if (_firstAnswer != FirstAnswer::due || !_opening) return;
  // The operator hears of it now; the open goes on, and its output is taken when it comes.
  _firstAnswer = FirstAnswer::overdue;
  tellOutput({AudioOutputEvent::Kind::missing, _wanted.deviceName,
              "the audio output did not answer within " + std::to_string(kOpenBound.count() / 1000) + " s"});
}

void MixerRuntime::useOutput(std::shared_ptr<OutputDevice> device, bool reopen) {
  abandonOpening();
  _reopenTimer.cancel();
  _reopenTries = 0;
  _reopenName.clear();
  _wantOutput = reopen;
  _wanted = AudioDeviceSettings{};
  _wanted.sampleRate = _mixer.sampleRate();
  const bool hadProblem = _problem.has_value();
  const std::string name = device->description();
  adoptOutput(std::move(device));
  if (hadProblem) tellOutput({AudioOutputEvent::Kind::back, name, {}});
}

void MixerRuntime::watchOutput() {
  if (!_output) {
    _watchTimer.cancel();
    return;
  }
  std::optional<std::string> reason = _output->failure();
  const auto now = std::chrono::steady_clock::now();
  const auto callbacks = _output->callbacks();
  if (callbacks != _watchedCallbacks) {
    _watchedCallbacks = callbacks;
    _lastCallbackSeen = now;
  } else if (!reason) {
    // Measured on the clock the card plays by: a loop that was busy meanwhile finds the
    // count moved on. A stall soon after a reopen is given longer before it counts: a stream
    // that is still alive resumes within it, and its cues play on.
    const bool settling = _lastCallbackSeen < _settleUntil;
    if (now - _lastCallbackSeen > (settling ? kSettleStallBound : kStallBound)) reason = "it stopped asking for sound";
  }
  if (reason) outputLost(*reason);
}

void MixerRuntime::outputLost(const std::string& reason) {
  std::shared_ptr<OutputDevice> lost = std::move(_output);
  _watchTimer.cancel();
  const std::string name = lost->description();
  _reopenName = lost->reopenName();
  // Known dead: its close runs on its own and the loop does not wait for it.
  lost->stopWithin(std::chrono::milliseconds(0));
  _device.reset();
  lost.reset();
  // The show keeps its timing in silence until an output is back.
  replaceDevice(std::make_shared<SilentAudioDevice>(_mixer, _options.framesPerBuffer));
  const std::string message = "audio output lost: " + name + " (" + reason + ")";
  std::vector<std::shared_ptr<VoiceListener>> owners;
  for (std::size_t i = 0; i < _use.size(); ++i) {
    if (_use[i] != SlotUse::used) continue;
    if (auto owner = _owners[i].lock()) owners.push_back(std::move(owner));
  }
  for (auto& owner : owners) owner->outputLost(message);
  tellOutput({AudioOutputEvent::Kind::lost, name, reason});
  _reopenTries = 0;
  scheduleReopen();  // only when an output is wanted
}

void MixerRuntime::scheduleReopen() {
  if (!_wantOutput) return;
  const Millis wait = _reopenTries < kReopenBackoff.size() ? kReopenBackoff[_reopenTries] : kReopenEvery;
  ++_reopenTries;
  std::weak_ptr<MixerRuntime> weak = weak_from_this();
  _reopenTimer = loop().after(wait, [weak] {
    if (auto self = weak.lock()) self->tryReopen();
  });
}

void MixerRuntime::tryReopen() {
  if (!_wantOutput || _output || _opening) return;
  // The output that went away, then the one asked for, then the system's default.
  std::vector<std::string> names;
  if (!_reopenName.empty()) names.push_back(_reopenName);
  for (const std::string& name : {_wanted.deviceName, std::string()}) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  _opening = startOpening(std::move(names));
}

void MixerRuntime::openFinished(const std::shared_ptr<Opening>& opening) {
  if (opening != _opening) return;  // overtaken by an openOutput, which closed it
  _opening.reset();
  _overdueTimer.cancel();
  const FirstAnswer first = std::exchange(_firstAnswer, FirstAnswer::none);
  std::unique_lock lock(opening->mutex);
  std::unique_ptr<OutputDevice> device = std::move(opening->device);
  const std::string error = opening->error;
  lock.unlock();
  if (!_wantOutput || _output) {
    if (device) device->stopWithin(std::chrono::milliseconds(0));
    return;
  }
  if (!device) {
    // An overdue open was told as missing already; a reopen's refusal changes nothing told.
    if (first == FirstAnswer::due) tellOutput({AudioOutputEvent::Kind::missing, _wanted.deviceName, error});
    scheduleReopen();
    return;
  }
  const bool hadProblem = _problem.has_value();
  const std::string name = device->description();
  adoptOutput(std::move(device));
  _reopenTries = 0;
  if (!hadProblem) return;
  // Back after a loss or a late first answer: the server's graph may still be settling.
  _settleUntil = _lastCallbackSeen + kSettleWindow;
  tellOutput({AudioOutputEvent::Kind::back, name, {}});
}

std::shared_ptr<OfflineAudioDevice> MixerRuntime::openOffline(int sampleRate, int framesPerBuffer) {
  abandonOpening();
  _reopenTimer.cancel();
  _wantOutput = false;
  _problem.reset();
  stopDevice();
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
