/*
 * Relays MIDI from one JACK input port to the process at the other end of the control descriptor.
 * JACK's process callback copies short messages into a fixed queue and writes a byte to a pipe;
 * the loop in runMidiHost wakes on it, empties the queue and sends each message as hex. The same
 * loop lists the server's MIDI sources, brings the connection in step with the requested one and
 * reads commands. Callbacks and loop share one Shared object, whose port and pipe end are set
 * before the client is activated.
 */
#include "platform/midi/jack_midi_host.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/sound_host_link.h"
#include "platform/audio/sound_host_ring.h"
#include "platform/audio/sound_server.h"
#include "platform/audio/spsc_queue.h"

namespace corvane {

namespace {

constexpr const char* kClientName = "corvane-midi-in";
constexpr auto kListEvery = std::chrono::milliseconds(1000);

// One message as the process callback copies it; longer ones (system exclusive) name no
// input and are dropped there.
struct MidiBytes {
  std::uint8_t size = 0;
  std::uint8_t bytes[15] = {};
};

// What the process and shutdown callbacks reach: the queue, and a pipe that wakes the
// host's loop (a write neither locks nor waits: the pipe is non-blocking).
struct Shared {
  jack_port_t* port = nullptr;
  SpscQueue<MidiBytes> queue{512};
  int wakeWrite = -1;
  std::atomic<bool> dead{false};

  void wake() noexcept {
    const char one = 1;
    // A write that fails because the pipe is full loses nothing: bytes already waiting there wake
    // the loop anyway.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &one, 1);
  }
  static int process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<Shared*>(self);
    void* buffer = jack_port_get_buffer(s->port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0) continue;
      // The upper bound also keeps the memcpy below inside the 15-byte array.
      if (event.size == 0 || event.size > sizeof(MidiBytes::bytes)) continue;
      MidiBytes item;
      item.size = static_cast<std::uint8_t>(event.size);
      std::memcpy(item.bytes, event.buffer, event.size);
      // The push stands on the left so that it runs for each event; the other way round, || would
      // skip it after the first success.
      any = s->queue.push(item) || any;
    }
    if (any) s->wake();
    return 0;
  }
  static void shutdown(void* self) {
    auto* s = static_cast<Shared*>(self);
    s->dead.store(true, std::memory_order_release);
    s->wake();
  }
};

// Two lowercase digits per byte, high half first: 0x90 0x3c 0x40 becomes "903c40".
std::string hex(const MidiBytes& m) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t i = 0; i < m.size; ++i) {
    out += digits[m.bytes[i] >> 4];
    out += digits[m.bytes[i] & 15];
  }
  return out;
}

}  // namespace

int runMidiHost() {
  const int control = kSoundHostControlFd;
  silenceJack();
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    sendSoundHostMessage(control, {"fail", "no pipe for the MIDI input"});
    return 1;
  }
  static Shared shared;  // the callbacks may still run while the process ends
  shared.wakeWrite = wake[1];
  jack_status_t status{};
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
  if (!client) {
    sendSoundHostMessage(control, {"fail", "the JACK server does not answer"});
    return 0;
  }
  shared.port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, &Shared::process, &shared);
  jack_on_shutdown(client, &Shared::shutdown, &shared);
  if (!shared.port || jack_activate(client) != 0) {
    sendSoundHostMessage(control, {"fail", "the JACK MIDI input could not be started"});
    return 0;
  }
  sendSoundHostMessage(control, {"ready"});
  const std::string mine = jack_port_name(shared.port);
  std::vector<std::string> sources;
  bool listed = false;
  std::string wanted;
  std::string connected;
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    if (shared.dead.load(std::memory_order_acquire)) {
      sendSoundHostMessage(control, {"gone", "server"});
      return 0;
    }
    // Messages first: a press waits for no listing.
    MidiBytes item;
    while (shared.queue.pop(item)) sendSoundHostMessage(control, {"midi", hex(item)});
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      std::vector<std::string> now_listed;
      const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
      for (const char** p = ports; p && *p; ++p) now_listed.emplace_back(*p);
      if (ports) jack_free(ports);
      // The first list goes out even when empty, which a comparison with the initially empty
      // sources alone would hold back.
      if (!listed || now_listed != sources) {
        sources = std::move(now_listed);
        listed = true;
        std::vector<std::string> fields{"sources"};
        fields.insert(fields.end(), sources.begin(), sources.end());
        sendSoundHostMessage(control, fields);
      }
      // Forgetting a source that left the list makes it differ from the wanted one, so it is
      // connected again when its name returns.
      if (std::find(sources.begin(), sources.end(), connected) == sources.end()) connected.clear();
      if (wanted != connected) {
        if (!connected.empty()) jack_disconnect(client, connected.c_str(), mine.c_str());
        connected.clear();
        if (!wanted.empty() && std::find(sources.begin(), sources.end(), wanted) != sources.end()) {
          const int rc = jack_connect(client, wanted.c_str(), mine.c_str());
          // EEXIST means the two ports are already connected. After another error connected stays
          // empty, and the next listing tries again.
          if (rc == 0 || rc == EEXIST) connected = wanted;
        }
      }
      next = std::chrono::steady_clock::now() + kListEvery;
    }
    pollfd p[2] = {{control, POLLIN, 0}, {wake[0], POLLIN, 0}};
    // With 400 ms left poll waits up to 400; when the listing is 20 ms overdue, -20 becomes 0,
    // since a negative timeout would wait without end.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    const int rc = ::poll(p, 2, static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    if (rc <= 0) continue;
    if (p[1].revents) {
      char drain[64];
      // Empties the pipe before the next pass pops the queue, so a message pushed later leaves a
      // fresh byte. The non-blocking read ends the loop once nothing is left.
      while (::read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (p[0].revents) {
      auto message = readSoundHostMessage(control);
      if (!message || (*message)[0] == "quit") break;
      if ((*message)[0] == "want") {
        wanted = message->size() > 1 ? (*message)[1] : std::string();
        // Connecting happens only inside the listing step, so making that due now applies the wish
        // on the next pass.
        next = std::chrono::steady_clock::now();
      } else if ((*message)[0] == "poll") {
        next = std::chrono::steady_clock::now();
      }
    }
  }
  jack_client_close(client);
  return 0;
}

}  // namespace corvane
