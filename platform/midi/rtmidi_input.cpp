#include "platform/midi/rtmidi_input.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace corvane {

namespace {

constexpr const char* kClientName = "corvane-midi-in";

// Asks whether a JACK server runs, without starting one.
bool jackServerRuns() {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("corvane-midi-probe", JackNoStartServer, &status);
  if (!client) return false;
  jack_client_close(client);
  return true;
}

// RtMidi's JACK input closes its client when it is destroyed, and libjack's close of a client
// whose server has gone away reads freed memory: the input of a server that died is kept here,
// unclosed, for the rest of the process (a few bytes per server death) instead.
void keepUnclosed(std::unique_ptr<RtMidiIn> in) {
  static auto* kept = new std::vector<std::unique_ptr<RtMidiIn>>();
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  kept->push_back(std::move(in));
}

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
      _shared(std::make_shared<Shared>(loop)),
      _callbackData(std::make_unique<std::weak_ptr<Shared>>(_shared)) {
  std::vector<std::pair<RtMidi::Api, const char*>> tries;
  // RtMidi's JACK input does not fail without a server: it just lists nothing, so ask first.
  const bool jack = backend != Backend::Alsa && jackServerRuns();
  if (jack) tries.emplace_back(RtMidi::UNIX_JACK, "JACK");
  if (backend == Backend::Jack && !jack) _reason = "no MIDI: no JACK server";
  if (backend != Backend::Jack) tries.emplace_back(RtMidi::LINUX_ALSA, "ALSA");
  for (const auto& [api, name] : tries) {
    try {
      auto in = std::make_unique<RtMidiIn>(api, kClientName);
      // A JACK client that failed to open lists no ports and opens none; probe it once.
      (void)in->getPortCount();
      _in = std::move(in);
      _backendName = name;
      break;
    } catch (const std::exception& e) {
      _reason = std::string("no MIDI: ") + e.what();
    }
  }
  if (!_in) {
    if (_reason.empty()) _reason = "no MIDI";
    return;
  }
  _reason.clear();
  _lastPorts.clear();
  for (const auto& d : devices()) _lastPorts.push_back(d.id);
  _poll = _loop.every(kPollIntervalMs, [this] { pollNow(); });
}

RtMidiInput::~RtMidiInput() {
  _poll.cancel();
  if (_in && _backendName == std::string("JACK") && !jackServerRuns()) {
    keepUnclosed(std::move(_in));
    return;
  }
  if (_in) {
    try {
      _in->cancelCallback();
      _in->closePort();
    } catch (...) {
    }
  }
}

std::vector<MidiDevice> RtMidiInput::devices() {
  std::vector<MidiDevice> out;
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
  if (!_in || _openPort != device.id) return;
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
