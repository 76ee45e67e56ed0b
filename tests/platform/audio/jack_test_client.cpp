// corvane_jack_test_client: the tests' own JACK clients, each in a process of its own, so that
// the test programs never keep a client of a dead server themselves (libjack's per-process
// state would make the next one a silent client and stall the server's graph under ours).
// Speaks over fd 3 as the sound host does (platform/audio/sound_host_link.h).
//   capture <port> <seconds> <file>: records the port's frames (32-bit float) into the file,
//     then says "done <rate> <frames>" (or "fail <why>").
//   pedal <client name>: a MIDI source; says "ready <port>", sends "note <status> <d1> <d2>"
//     in its next cycle, says "dead" when its server shuts down.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/sound_host_link.h"
#include "platform/audio/sound_host_ring.h"

namespace {

using corvane::kSoundHostControlFd;
using corvane::readSoundHostMessage;
using corvane::sendSoundHostMessage;

struct Capture {
  jack_port_t* port = nullptr;
  std::vector<float> frames;
  std::atomic<std::size_t> filled{0};
  std::atomic<bool> dead{false};
  static int process(jack_nframes_t n, void* self) {
    auto* c = static_cast<Capture*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port, n));
    std::size_t at = c->filled.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n && at < c->frames.size(); ++i) c->frames[at++] = in[i];
    c->filled.store(at, std::memory_order_release);
    return 0;
  }
};

struct Pedal {
  jack_port_t* port = nullptr;
  std::atomic<std::uint32_t> pending{0};
  std::atomic<bool> dead{false};
  static int process(jack_nframes_t n, void* self) {
    auto* p = static_cast<Pedal*>(self);
    void* buffer = jack_port_get_buffer(p->port, n);
    jack_midi_clear_buffer(buffer);
    const std::uint32_t note = p->pending.exchange(0);
    if (note & (1u << 24)) {
      const jack_midi_data_t bytes[3] = {static_cast<jack_midi_data_t>(note & 0xFF),
                                         static_cast<jack_midi_data_t>((note >> 8) & 0xFF),
                                         static_cast<jack_midi_data_t>((note >> 16) & 0xFF)};
      jack_midi_event_write(buffer, 0, bytes, 3);
    }
    return 0;
  }
};

template <typename T>
void markDead(void* self) {
  static_cast<T*>(self)->dead.store(true);
}

void quiet(const char*) {}

int refuse(const std::string& why) {
  sendSoundHostMessage(kSoundHostControlFd, {"fail", why});
  return 0;
}

int capture(const std::string& source, double seconds, const std::string& file) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("corvane-capture", JackNoStartServer, &status);
  if (!client) return refuse("no server");
  static Capture c;
  const jack_nframes_t rate = jack_get_sample_rate(client);
  c.frames.assign(static_cast<std::size_t>(seconds * rate), 0.0f);
  c.port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, &Capture::process, &c);
  jack_on_shutdown(client, &markDead<Capture>, &c);
  if (!c.port || jack_activate(client) != 0 || jack_connect(client, source.c_str(), jack_port_name(c.port)) != 0) {
    return refuse("cannot connect to " + source);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 5);
  while (c.filled.load() < c.frames.size() && !c.dead.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::size_t got = c.filled.load();
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(c.frames.data(), sizeof(float), got, out);
    std::fclose(out);
  }
  // Closed while its server lives: a process that ends with a client open keeps a share of
  // libjack's shared lock region for good.
  if (!c.dead.load()) jack_client_close(client);
  sendSoundHostMessage(kSoundHostControlFd, {"done", std::to_string(rate), std::to_string(got)});
  return 0;
}

int pedal(const std::string& name) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!client) return refuse("no server");
  static Pedal p;
  p.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client, &Pedal::process, &p);
  jack_on_shutdown(client, &markDead<Pedal>, &p);
  if (!p.port || jack_activate(client) != 0) return refuse("no port");
  sendSoundHostMessage(kSoundHostControlFd, {"ready", jack_port_name(p.port)});
  for (;;) {
    if (p.dead.load()) {
      sendSoundHostMessage(kSoundHostControlFd, {"dead"});
      return 0;
    }
    pollfd fd{kSoundHostControlFd, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    auto message = readSoundHostMessage(kSoundHostControlFd);
    if (!message) {
      if (!p.dead.load()) jack_client_close(client);
      return 0;
    }
    if ((*message)[0] == "note" && message->size() == 4) {
      p.pending.store(static_cast<std::uint32_t>(std::stoi((*message)[1])) |
                      (static_cast<std::uint32_t>(std::stoi((*message)[2])) << 8) |
                      (static_cast<std::uint32_t>(std::stoi((*message)[3])) << 16) | (1u << 24));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  jack_set_error_function(&quiet);
  jack_set_info_function(&quiet);
  const std::string mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if (mode == "capture" && argc == 5) status = capture(argv[2], std::stod(argv[3]), argv[4]);
  if (mode == "pedal" && argc == 3) status = pedal(argv[2]);
  ::_exit(status);
}
