#include "platform/midi/rtmidi_input.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <stdexcept>

#include "platform/midi/jack_midi_supervisor.h"

namespace corvane {

namespace {
constexpr const char* kClientName = "corvane-midi-in";
}  // namespace

// What RtMidi's thread reaches: the loop to post to and the message listeners, kept alive
// by the posted steps that still carry a message.
struct RtMidiInput::Shared {
  explicit Shared(Loop& l) : loop(l) {}
  Loop& loop;
  Listeners<std::vector<std::uint8_t>> messages;
};

RtMidiInput::RtMidiInput(Loop& loop, Backend backend)
    : _loop(loop),
      _backend(backend),
      _shared(std::make_shared<Shared>(loop)),
      _callbackData(std::make_unique<std::weak_ptr<Shared>>(_shared)) {
  if (backend == Backend::Alsa) {
    startAlsa();
    return;
  }
  // Asked on the supervisor's thread: a server that does not answer holds that thread, not
  // the window.
  startJack();
}

RtMidiInput::~RtMidiInput() {
  _poll.cancel();
  // Bounded: a client held by a frozen server is left to it.
  _jack.reset();
  if (_in) {
    try {
      _in->cancelCallback();
      _in->closePort();
    } catch (...) {
    }
  }
}

void RtMidiInput::startJack() {
  JackMidiSupervisor::Hooks hooks;
  hooks.answered = [this](bool answered) { jackAnswered(answered); };
  hooks.sources = [this](std::vector<std::string> sources) { jackSources(std::move(sources)); };
  hooks.message = [weak = std::weak_ptr<Shared>(_shared)](std::vector<std::uint8_t> bytes) {
    if (auto s = weak.lock()) s->messages.notify(bytes);
  };
  _jack = std::make_unique<JackMidiSupervisor>(_loop, std::move(hooks));
}

void RtMidiInput::jackAnswered(bool answered) {
  if (answered) {
    // The first answer needs no notice: whoever asked meanwhile found no devices either way,
    // and the list follows as its own change.
    const bool wasMissing = _state == State::Waiting || _state == State::None;
    _state = State::Jack;
    _backendName = "JACK";
    _reason.clear();
    if (wasMissing) _setupChanged.notify();
    return;
  }
  if (_state != State::Probing) return;
  // No JACK server: the sequencer then, where there is one. Whoever listed the (empty)
  // devices meanwhile hears of the change, and finds a remembered ALSA device now.
  auto jack = std::move(_jack);  // out of the way while the sequencer lists its ports
  if (_backend == Backend::Automatic && startAlsa()) {
    jack.reset();
    _setupChanged.notify();
    return;
  }
  _jack = std::move(jack);
  // Nothing else to take: one refused open must not leave the show without MIDI for the
  // rest of its run. The supervisor goes on asking, and its next open names the backend.
  _state = State::Waiting;
  _backendName.clear();
  _reason.clear();
}

void RtMidiInput::jackSources(std::vector<std::string> sources) {
  if (_state == State::Waiting) jackAnswered(true);
  if (sources == _jackSources) return;
  _jackSources = std::move(sources);
  _setupChanged.notify();
}

// False, with the input untouched, when there is no sequencer.
bool RtMidiInput::startAlsa() {
  try {
    auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
    (void)in->getPortCount();
    _in = std::move(in);
  } catch (const std::exception& e) {
    if (_backend == Backend::Alsa) noMidi(std::string("no MIDI: ") + e.what());
    return false;
  }
  _state = State::Alsa;
  _backendName = "ALSA";
  _reason.clear();
  _lastPorts.clear();
  for (const auto& d : devices()) _lastPorts.push_back(d.id);
  _poll = _loop.every(kPollIntervalMs, [this] { pollNow(); });
  return true;
}

void RtMidiInput::noMidi(std::string reason) {
  _state = State::None;
  _backendName.clear();
  _reason = reason.empty() ? std::string("no MIDI") : std::move(reason);
}

std::vector<MidiDevice> RtMidiInput::devices() {
  std::vector<MidiDevice> out;
  if (_jack) {
    for (const auto& name : _jackSources) out.push_back({name, name});
    return out;
  }
  if (!_in) return out;
  try {
    const unsigned count = _in->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string name = _in->getPortName(i);
      // Our own ports (an output we opened elsewhere) are not devices.
      if (name.empty()) continue;
      out.push_back({name, name});
    }
  } catch (const RtMidiError& e) {
    throw std::runtime_error(e.getMessage());
  }
  return out;
}

void RtMidiInput::connect(const MidiDevice& device) {
  if (_state == State::None) throw std::runtime_error(_reason);
  if (_jack) {
    if (std::find(_jackSources.begin(), _jackSources.end(), device.id) == _jackSources.end()) {
      throw std::runtime_error("device not found: " + device.id);
    }
    // Connected on the supervisor's thread, and again by it after the server comes back.
    _openPort = device.id;
    _jack->want(device.id);
    return;
  }
  if (!_in) throw std::runtime_error(_reason);
  try {
    const unsigned count = _in->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (_in->getPortName(i) != device.id) continue;
      if (_in->isPortOpen()) {
        _in->cancelCallback();
        _in->closePort();
      }
      _in->setCallback(&RtMidiInput::onRtMidiMessage, _callbackData.get());
      _in->openPort(i, kClientName);
      _openPort = device.id;
      return;
    }
  } catch (const RtMidiError& e) {
    throw std::runtime_error(e.getMessage());
  }
  throw std::runtime_error("device not found: " + device.id);
}

void RtMidiInput::disconnect(const MidiDevice& device) {
  if (_openPort != device.id) return;
  if (_jack) {
    _openPort.clear();
    _jack->want(std::nullopt);
    return;
  }
  if (!_in) return;
  try {
    _in->cancelCallback();
    _in->closePort();
  } catch (const RtMidiError& e) {
    throw std::runtime_error(e.getMessage());
  }
  _openPort.clear();
}

void RtMidiInput::onRtMidiMessage(double, std::vector<unsigned char>* message, void* user) {
  if (!message || !user) return;
  std::weak_ptr<Shared> weak = *static_cast<std::weak_ptr<Shared>*>(user);
  auto shared = weak.lock();
  if (!shared) return;
  std::vector<std::uint8_t> bytes(message->begin(), message->end());
  shared->loop.postFromAnyThread([weak, bytes = std::move(bytes)] {
    if (auto s = weak.lock()) s->messages.notify(bytes);
  });
}

Subscription RtMidiInput::onMessage(std::function<void(const std::vector<std::uint8_t>&)> fn) {
  return _shared->messages.add(std::move(fn));
}

Subscription RtMidiInput::onSetupChanged(std::function<void()> fn) { return _setupChanged.add(std::move(fn)); }

void RtMidiInput::pollNow() {
  if (_jack) {
    _jack->pollNow();
    return;
  }
  std::vector<std::string> ports;
  try {
    for (const auto& d : devices()) ports.push_back(d.id);
  } catch (...) {
    return;
  }
  if (ports == _lastPorts) return;
  _lastPorts = std::move(ports);
  _setupChanged.notify();
}

}  // namespace corvane
