#include "platform/midi/jack_midi_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio/sound_host_link.h"

namespace corvane {

namespace {

// How long a host may take to end when asked before it is killed.
constexpr auto kHostStopBound = std::chrono::milliseconds(200);

std::vector<std::uint8_t> unhex(const std::string& text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
  }
  return out;
}

}  // namespace

// What the loop and the thread share.
struct JackMidiSupervisor::State {
  State(Loop& l, std::weak_ptr<Hooks> h) : loop(&l), hooks(std::move(h)) {
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
  }
  ~State() {
    for (int fd : wake) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Any thread.
  void nudge() noexcept {
    const char one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake[1], &one, 1);
  }

  // The thread: posts `fn` to the loop while the supervisor lives.
  void post(std::function<void(Hooks&)> fn) {
    std::lock_guard lock(mutex);
    if (!loop) return;
    loop->postFromAnyThread([weak = hooks, fn = std::move(fn)] {
      if (auto h = weak.lock()) fn(*h);
    });
  }

  int wake[2] = {-1, -1};
  std::mutex mutex;
  std::condition_variable finished;
  Loop* loop;  // null once the supervisor is gone
  std::weak_ptr<Hooks> hooks;
  bool stopping = false;
  bool done = false;
  bool pollRequested = false;
  std::optional<std::string> wanted;
};

JackMidiSupervisor::JackMidiSupervisor(Loop& loop, Hooks hooks)
    : _hooks(std::make_shared<Hooks>(std::move(hooks))), _state(std::make_shared<State>(loop, _hooks)) {
  std::thread([state = _state] { run(state); }).detach();
}

JackMidiSupervisor::~JackMidiSupervisor() {
  std::unique_lock lock(_state->mutex);
  _state->stopping = true;
  _state->loop = nullptr;
  _state->nudge();
  _state->finished.wait_for(lock, kCloseBound, [this] { return _state->done; });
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
  // One host per server life: it ends with its server, and the next life gets a new one.
  std::unique_ptr<SoundHostProcess> host;
  std::vector<std::string> sources;
  bool answered = false;  // the first open was tried
  bool opened = false;    // the last host that answered got a client
  bool ready = false;     // the current host's client runs
  std::string sentWanted;
  auto nextSpawn = Clock::now();

  auto publish = [&](std::vector<std::string> now) {
    if (now == sources) return;
    sources = std::move(now);
    state->post([list = sources](Hooks& h) {
      if (h.sources) h.sources(list);
    });
  };
  auto tellAnswer = [&](bool ok) {
    if (!answered || (ok && !opened)) {
      state->post([ok](Hooks& h) {
        if (h.answered) h.answered(ok);
      });
    }
    answered = true;
    opened = ok;
  };
  auto lose = [&](bool refused) {
    host.reset();  // killed if it still runs, and reaped
    ready = false;
    sentWanted.clear();
    publish({});
    if (refused) tellAnswer(false);
    nextSpawn = Clock::now() + kPollInterval;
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
    // A request does not hurry a new host: the next try waits its turn, so a screen that asks
    // often cannot start a process per ask while no server answers.
    if (!host && Clock::now() >= nextSpawn) {
      std::string why;
      host = SoundHostProcess::spawn({"midi"}, -1, &why);
      if (!host) {
        tellAnswer(false);
        nextSpawn = Clock::now() + kPollInterval;
      }
    }
    if (host && ready) {
      const std::string target = wanted.value_or(std::string());
      if (target != sentWanted && host->send({"want", target})) sentWanted = target;
      if (pollAsked) host->send({"poll"});
    }
    // Until the host says something, a request comes, or the next try is due.
    pollfd p[2] = {{state->wake[0], POLLIN, 0}, {host ? host->fd() : -1, POLLIN, 0}};
    const auto wait = host ? std::chrono::milliseconds(1000)
                           : std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::max(Clock::duration::zero(), nextSpawn - Clock::now()));
    if (::poll(p, 2, static_cast<int>(wait.count())) <= 0) continue;
    if (p[0].revents) {
      char drain[64];
      while (::read(state->wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (!host || !p[1].revents) continue;
    auto message = readSoundHostMessage(host->fd());
    if (!message) {
      lose(!ready);
      continue;
    }
    const std::string& kind = (*message)[0];
    if (kind == "ready") {
      ready = true;
      tellAnswer(true);
    } else if (kind == "fail") {
      lose(true);
    } else if (kind == "gone") {
      lose(false);
    } else if (kind == "sources") {
      publish(std::vector<std::string>(message->begin() + 1, message->end()));
    } else if (kind == "midi" && message->size() > 1) {
      state->post([bytes = unhex((*message)[1])](Hooks& h) {
        if (h.message) h.message(bytes);
      });
    }
  }
  if (host) host->stop(kHostStopBound);
  std::lock_guard lock(state->mutex);
  state->done = true;
  state->finished.notify_all();
}

}  // namespace corvane
