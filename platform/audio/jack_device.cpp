#include "platform/audio/jack_device.h"

#include <jack/jack.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/audio/sound_server.h"

namespace corvane {

namespace {

// The largest buffer rendered in one go; a longer period is rendered in pieces.
constexpr jack_nframes_t kScratchFrames = 4096;

std::string escapeRegex(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Everything the process thread touches, owned apart from the device so that a close left
// running keeps it alive.
struct JackAudioDevice::Client {
  jack_client_t* client = nullptr;
  // The server's deaths before this client opened: one more and it belongs to a dead server.
  std::uint64_t deathsAtOpen = 0;
  jack_port_t* ports[2] = {nullptr, nullptr};
  std::shared_ptr<RenderGate> gate;
  std::vector<float> scratch = std::vector<float>(static_cast<std::size_t>(kScratchFrames) * 2);

  static int process(jack_nframes_t frames, void* self) {
    static_cast<Client*>(self)->run(frames);
    return 0;
  }
  static int xrun(void* self) {
    static_cast<Client*>(self)->gate->noteLate();
    return 0;
  }
  static void shutdown(void* self) {
    noteSoundServerDied();
    static_cast<Client*>(self)->gate->fail("the JACK server shut down");
  }

  void run(jack_nframes_t frames) noexcept {
    auto* left = static_cast<float*>(jack_port_get_buffer(ports[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(ports[1], frames));
    for (jack_nframes_t done = 0; done < frames;) {
      const jack_nframes_t n = std::min(kScratchFrames, frames - done);
      gate->render(scratch.data(), static_cast<int>(n), false);
      for (jack_nframes_t i = 0; i < n; ++i) {
        left[done + i] = scratch[2 * i];
        right[done + i] = scratch[2 * i + 1];
      }
      done += n;
    }
  }
};

std::unique_ptr<JackAudioDevice> JackAudioDevice::open(const std::string& target, const std::string& label,
                                                       std::string* error) {
  silenceJack();
  std::unique_ptr<JackAudioDevice> device;
  auto fail = [&](std::string text) -> std::unique_ptr<JackAudioDevice> {
    if (error) *error = label + ": " + std::move(text);
    // Closed here, inside the turn this thread holds: a close handed to a thread of its own
    // would wait for that same turn.
    if (device) closeOrKeep(std::move(device->_client));
    return nullptr;
  };
  // Called inside the output's open, which holds the turn already; any other caller waits.
  auto turn = SoundServerTurn::take(std::chrono::milliseconds(3000));
  if (!turn.owns_lock()) return fail("the JACK server is busy with another of our clients");
  auto client = std::make_shared<Client>();
  client->deathsAtOpen = soundServerDeaths();
  jack_status_t status{};
  client->client = jack_client_open("Corvane", JackNoStartServer, &status);
  if (!client->client) return fail("the JACK server does not answer");
  // From here on the client is closed by whoever owns it last.
  device.reset(new JackAudioDevice(label, target, client));
  client->gate = device->_gate;
  device->_rate = static_cast<int>(jack_get_sample_rate(client->client));
  device->_period = static_cast<int>(jack_get_buffer_size(client->client));
  if (device->_rate <= 0) return fail("the JACK server named no sample rate");
  client->ports[0] = jack_port_register(client->client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  client->ports[1] = jack_port_register(client->client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  if (!client->ports[0] || !client->ports[1]) return fail("no JACK output ports could be made");
  jack_set_process_callback(client->client, &Client::process, client.get());
  jack_set_xrun_callback(client->client, &Client::xrun, client.get());
  jack_on_shutdown(client->client, &Client::shutdown, client.get());
  if (jack_activate(client->client) != 0) return fail("the JACK client could not be started");
  const std::string pattern = "^" + escapeRegex(target) + ":";
  const char** targets = jack_get_ports(client->client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  if (!targets || !targets[0]) {
    if (targets) jack_free(targets);
    return fail("no playback ports");
  }
  // A mono output takes both sides.
  const char* second = targets[1] ? targets[1] : targets[0];
  const bool connected = jack_connect(client->client, jack_port_name(client->ports[0]), targets[0]) == 0 &&
                         jack_connect(client->client, jack_port_name(client->ports[1]), second) == 0;
  jack_free(targets);
  if (!connected) return fail("its playback ports refused the connection");
  if (error) error->clear();
  return device;
}

JackAudioDevice::JackAudioDevice(std::string label, std::string target, std::shared_ptr<Client> client)
    : OutputDevice(std::move(label), std::move(target)), _client(std::move(client)) {}

JackAudioDevice::~JackAudioDevice() { stop(); }

std::function<void()> JackAudioDevice::takeCloser() {
  auto client = std::move(_client);
  if (!client || !client->client) return {};
  return [client] { closeOrKeep(client); };
}

void JackAudioDevice::closeOrKeep(std::shared_ptr<Client> client) {
  if (!client || !client->client) return;
  // On a thread of its own (OutputDevice::stopWithin) it may wait for the turn as long as
  // whoever is stuck inside the library stays stuck; inside an open the turn is its own.
  auto turn = SoundServerTurn::takeWhenFree();
  if (client->gate->failure() || soundServerDeaths() != client->deathsAtOpen) {
    // Closing a client whose server shut down races libjack's own teardown of it and can
    // crash the process; the client is kept instead, until the sound host ends with its
    // server a moment later.
    static auto* mutex = new std::mutex();
    static auto* kept = new std::vector<std::shared_ptr<Client>>();
    std::lock_guard lock(*mutex);
    kept->push_back(std::move(client));
    return;
  }
  jack_client_close(client->client);
  client->client = nullptr;
}

}  // namespace corvane
