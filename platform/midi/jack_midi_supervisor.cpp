#include "platform/midi/jack_midi_supervisor.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio/sound_server.h"
#include "platform/audio/spsc_queue.h"

namespace corvane {

namespace {

constexpr const char* kClientName = "corvane-midi-in";
// How long the thread waits for the turn before it looks at its messages again: a press
// that arrives while the output's reopen holds the turn waits no longer than this.
constexpr auto kTurnWait = std::chrono::milliseconds(50);

// One message as the process callback copies it; longer ones (system exclusive) name no
// input and are dropped there.
struct MidiBytes {
  std::uint8_t size = 0;
  std::uint8_t bytes[15] = {};
};

}  // namespace

// What the loop and the thread share. The thread's clients keep it alive: a client left
// unclosed may still call back into it.
struct JackMidiSupervisor::State {
  State(Loop& l, std::weak_ptr<Hooks> h) : loop(&l), hooks(std::move(h)) {
    sem_init(&wake, 0, 0);
  }
  ~State() { sem_destroy(&wake); }

  // Any thread; the process and shutdown callbacks too (sem_post neither locks nor waits).
  void nudge() noexcept { sem_post(&wake); }

  // The thread: posts `fn` to the loop while the supervisor lives.
  void post(std::function<void(Hooks&)> fn) {
    std::lock_guard lock(mutex);
    if (!loop) return;
    loop->postFromAnyThread([weak = hooks, fn = std::move(fn)] {
      if (auto h = weak.lock()) fn(*h);
    });
  }

  sem_t wake;
  std::mutex mutex;
  std::condition_variable finished;
  Loop* loop;  // null once the supervisor is gone
  std::weak_ptr<Hooks> hooks;
  bool stopping = false;
  bool done = false;
  bool pollRequested = false;
  std::optional<std::string> wanted;
};

// One client of one server, with what its process thread touches.
struct JackMidiSupervisor::Client {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  std::uint64_t deathsAtOpen = 0;
  std::atomic<bool> dead{false};
  SpscQueue<MidiBytes> queue{512};
  std::shared_ptr<State> state;

  static int process(jack_nframes_t frames, void* self) {
    auto* c = static_cast<Client*>(self);
    void* buffer = jack_port_get_buffer(c->port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0) continue;
      if (event.size == 0 || event.size > sizeof(MidiBytes::bytes)) continue;
      MidiBytes item;
      item.size = static_cast<std::uint8_t>(event.size);
      std::memcpy(item.bytes, event.buffer, event.size);
      any = c->queue.push(item) || any;
    }
    if (any) c->state->nudge();
    return 0;
  }
  static void shutdown(void* self) {
    auto* c = static_cast<Client*>(self);
    noteSoundServerDied();
    c->dead.store(true, std::memory_order_release);
    c->state->nudge();
  }
  bool ofDeadServer() const {
    return dead.load(std::memory_order_acquire) || soundServerDeaths() != deathsAtOpen;
  }
};

namespace {

// Clients of servers that died: libjack's close of one reads the dead server's memory.
void keepUnclosed(std::shared_ptr<void> client) {
  static auto* mutex = new std::mutex();
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  std::lock_guard lock(*mutex);
  kept->push_back(std::move(client));
}

}  // namespace

JackMidiSupervisor::JackMidiSupervisor(Loop& loop, Hooks hooks)
    : _hooks(std::make_shared<Hooks>(std::move(hooks))), _state(std::make_shared<State>(loop, _hooks)) {
  std::thread([state = _state] { run(state); }).detach();
}

JackMidiSupervisor::~JackMidiSupervisor() {
  std::unique_lock lock(_state->mutex);
  _state->stopping = true;
  _state->loop = nullptr;
  _state->nudge();
  // In slices: a thread held inside a frozen server's call will not come back within the
  // bound either, and is left to it at once.
  const auto until = std::chrono::steady_clock::now() + kCloseBound;
  while (!_state->done && std::chrono::steady_clock::now() < until) {
    _state->finished.wait_for(lock, std::chrono::milliseconds(25), [this] { return _state->done; });
    if (SoundServerTurn::heldLongerThan(SoundServerTurn::kStuckBound)) break;
  }
}

void JackMidiSupervisor::want(std::optional<std::string> source) {
  std::lock_guard lock(_state->mutex);
  _state->wanted = std::move(source);
  _state->pollRequested = true;
  _state->nudge();
}

void JackMidiSupervisor::pollNow() {
  std::lock_guard lock(_state->mutex);
  _state->pollRequested = true;
  _state->nudge();
}

void JackMidiSupervisor::run(std::shared_ptr<State> state) {
  using Clock = std::chrono::steady_clock;
  std::shared_ptr<Client> client;
  std::vector<std::string> sources;
  std::string connected;  // the source our port is connected to
  bool answered = false;  // the first open was tried
  bool opened = false;    // the last open got a client
  auto nextPoll = Clock::now();

  // Inside the turn.
  auto open = [&]() -> std::shared_ptr<Client> {
    silenceJack();
    auto c = std::make_shared<Client>();
    c->state = state;
    c->deathsAtOpen = soundServerDeaths();
    jack_status_t status{};
    c->client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (!c->client) return nullptr;
    c->port = jack_port_register(c->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(c->client, &Client::process, c.get());
    jack_on_shutdown(c->client, &Client::shutdown, c.get());
    if (!c->port || jack_activate(c->client) != 0) {
      if (c->ofDeadServer()) {
        keepUnclosed(c);
      } else {
        jack_client_close(c->client);
      }
      return nullptr;
    }
    return c;
  };
  auto list = [&](Client& c) {
    std::vector<std::string> out;
    const char** ports = jack_get_ports(c.client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p) out.emplace_back(*p);
    if (ports) jack_free(ports);
    return out;
  };
  auto publish = [&](std::vector<std::string> now) {
    if (now == sources) return;
    sources = std::move(now);
    state->post([list = sources](Hooks& h) {
      if (h.sources) h.sources(list);
    });
  };

  for (;;) {
    std::optional<std::string> wanted;
    bool pollAsked = false;
    {
      std::lock_guard lock(state->mutex);
      if (state->stopping) break;
      wanted = state->wanted;
      pollAsked = std::exchange(state->pollRequested, false);
    }
    // Messages first: a press waits for no listing.
    if (client) {
      std::vector<std::vector<std::uint8_t>> batch;
      MidiBytes item;
      while (client->queue.pop(item)) batch.emplace_back(item.bytes, item.bytes + item.size);
      if (!batch.empty()) {
        state->post([batch = std::move(batch)](Hooks& h) {
          for (const auto& bytes : batch) {
            if (h.message) h.message(bytes);
          }
        });
      }
      if (client->ofDeadServer()) {
        keepUnclosed(std::move(client));
        client.reset();
        connected.clear();
        publish({});
        nextPoll = Clock::now() + kPollInterval;
      }
    }
    if (pollAsked || Clock::now() >= nextPoll) {
      auto turn = SoundServerTurn::take(kTurnWait);
      if (turn.owns_lock()) {
        if (!client) {
          client = open();
          const bool ok = client != nullptr;
          if (!answered || (ok && !opened)) {
            state->post([ok](Hooks& h) {
              if (h.answered) h.answered(ok);
            });
          }
          answered = true;
          opened = ok;
        }
        if (client && !client->ofDeadServer()) {
          publish(list(*client));
          if (std::find(sources.begin(), sources.end(), connected) == sources.end()) connected.clear();
          const std::string target = wanted.value_or(std::string());
          if (target != connected) {
            const std::string mine = jack_port_name(client->port);
            if (!connected.empty()) jack_disconnect(client->client, connected.c_str(), mine.c_str());
            connected.clear();
            if (!target.empty() && std::find(sources.begin(), sources.end(), target) != sources.end()) {
              const int rc = jack_connect(client->client, target.c_str(), mine.c_str());
              if (rc == 0 || rc == EEXIST) connected = target;
            }
          }
        }
        nextPoll = Clock::now() + kPollInterval;
      } else {
        nextPoll = Clock::now() + kTurnWait;
      }
    }
    // Until the next poll, a message or a request, whichever comes first.
    const auto wait = std::max(Clock::duration::zero(), nextPoll - Clock::now());
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() + until.tv_nsec;
    until.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    sem_clockwait(&state->wake, CLOCK_MONOTONIC, &until);
    while (sem_trywait(&state->wake) == 0) {
    }
  }
  // Closed on the way out while its server lives; a stop that the server holds up is left
  // to it (the supervisor stopped waiting after kCloseBound).
  if (client) {
    if (client->ofDeadServer()) {
      keepUnclosed(std::move(client));
    } else {
      auto turn = SoundServerTurn::takeWhenFree();
      if (client->ofDeadServer()) {
        keepUnclosed(std::move(client));
      } else {
        jack_client_close(client->client);
      }
    }
  }
  std::lock_guard lock(state->mutex);
  state->done = true;
  state->finished.notify_all();
}

}  // namespace corvane
