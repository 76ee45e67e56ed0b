#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvane::miditest {

// A MIDI source of the test's own on the JACK server JACK_DEFAULT_SERVER names: one output
// port that sends the note it is asked to send in its next process cycle. A sender whose
// server was killed is dropped unclosed (libjack's close of it reads the dead server's
// memory), as the application's own clients are.
class JackMidiSender {
 public:
  explicit JackMidiSender(const std::string& clientName) {
    jack_status_t status{};
    _client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!_client) return;
    _port = jack_port_register(_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(_client, &JackMidiSender::process, this);
    jack_on_shutdown(_client, &JackMidiSender::shutdown, this);
    if (!_port || jack_activate(_client) != 0) {
      jack_client_close(_client);
      _client = nullptr;
      return;
    }
    _name = jack_port_name(_port);
  }
  ~JackMidiSender() {
    if (_client && !_dead.load()) jack_client_close(_client);
  }
  JackMidiSender(const JackMidiSender&) = delete;
  JackMidiSender& operator=(const JackMidiSender&) = delete;

  bool ok() const { return _client != nullptr; }
  // Its server shut down (was killed).
  bool dead() const { return _dead.load(); }
  // The port's full name, as the input lists it.
  const std::string& portName() const { return _name; }
  // Sends status, data1, data2 in the next cycle.
  void send(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    _pending.store(static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(data1) << 8) |
                   (static_cast<std::uint32_t>(data2) << 16) | (1u << 24));
  }

 private:
  static int process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<JackMidiSender*>(self);
    void* buffer = jack_port_get_buffer(s->_port, frames);
    jack_midi_clear_buffer(buffer);
    const std::uint32_t note = s->_pending.exchange(0);
    if (note & (1u << 24)) {
      const jack_midi_data_t bytes[3] = {static_cast<jack_midi_data_t>(note & 0xFF),
                                         static_cast<jack_midi_data_t>((note >> 8) & 0xFF),
                                         static_cast<jack_midi_data_t>((note >> 16) & 0xFF)};
      jack_midi_event_write(buffer, 0, bytes, 3);
    }
    return 0;
  }
  static void shutdown(void* self) { static_cast<JackMidiSender*>(self)->_dead.store(true); }

  jack_client_t* _client = nullptr;
  jack_port_t* _port = nullptr;
  std::string _name;
  std::atomic<std::uint32_t> _pending{0};
  std::atomic<bool> _dead{false};
};

}  // namespace corvane::miditest
