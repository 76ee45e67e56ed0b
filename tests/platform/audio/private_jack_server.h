#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/jack_device.h"

namespace corvane::audiotest {

// A JACK server of this process's own, on the dummy driver and under a name no other test
// uses while it lives, so that it can be killed and started again while the shared one serves
// the rest. This process's JACK clients (ours and PortAudio's) find it through
// JACK_DEFAULT_SERVER.
//
// The names come from a small pool, each held by a file lock for the server's life. JACK keeps
// its servers in a registry of eight places and gives back the place of a killed server only
// to a later server of the same name: a new name for every killed server would fill the
// registry within a few runs, and then no server, the shared one included, could start.
class PrivateJackServer {
 public:
  PrivateJackServer() : _name(takeName()) {
    _had = std::getenv("JACK_DEFAULT_SERVER") ? std::optional<std::string>(std::getenv("JACK_DEFAULT_SERVER")) : std::nullopt;
    ::setenv("JACK_DEFAULT_SERVER", _name.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
  }
  ~PrivateJackServer() {
    stop(SIGTERM);
    if (_lock >= 0) ::close(_lock);
    if (_had) {
      ::setenv("JACK_DEFAULT_SERVER", _had->c_str(), 1);
    } else {
      ::unsetenv("JACK_DEFAULT_SERVER");
    }
  }
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  static bool installed() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }
  const std::string& name() const { return _name; }

  // Starts it at `rate` and waits (at most `bound`) until it answers. What jackd said is
  // kept for a failure's message (said()).
  bool start(std::chrono::milliseconds bound = std::chrono::milliseconds(10000), int rate = 48000) {
    stop(SIGTERM);
    const std::string rateText = std::to_string(rate);
    const std::string log = logPath();
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
      // It goes with this process, however that ends: a server left behind by a crashed test
      // holds up every server started after it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int said = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (said >= 0) {
        ::dup2(said, 1);
        ::dup2(said, 2);
      }
      ::execlp("jackd", "jackd", "-n", _name.c_str(), "--no-realtime", "-d", "dummy", "-r", rateText.c_str(), "-p",
               "256", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (_pid < 0) return false;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      if (jackServerAnswers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Every caller's failure then says why, not only that the server did not answer.
    std::fprintf(stderr, "%s\n", said().c_str());
    return false;
  }
  // What jackd printed since its last start: why it did not start, when it did not (JACK keeps
  // eight server names per machine, and a killed server's name stays taken).
  std::string said() const {
    std::string text;
    if (FILE* in = std::fopen(logPath().c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
      std::fclose(in);
    }
    return "jackd -n " + _name + " said:\n" + text;
  }
  // Kills it as a crash or an unplugged interface would end it.
  void kill() { stop(SIGKILL); }
  // Freezes it (SIGSTOP) as a server that no longer answers, and lets it go on again.
  void freeze() {
    if (_pid > 0) ::kill(_pid, SIGSTOP);
  }
  void thaw() {
    if (_pid > 0) ::kill(_pid, SIGCONT);
  }

 private:
  static constexpr int kNames = 4;

  // The first free name of the pool; waits for one while every name serves another test.
  std::string takeName() {
    for (;;) {
      for (int n = 0; n < kNames; ++n) {
        const std::string path = "/tmp/corvane-private-jack-" + std::to_string(n) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
          _lock = fd;
          return "corvane-private-" + std::to_string(n);
        }
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  std::string logPath() const { return "/tmp/" + _name + ".log"; }
  void stop(int signal) {
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    ::kill(_pid, SIGCONT);  // a frozen server takes its TERM only once it runs
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

  int _lock = -1;  // before _name: taking the name sets it
  std::string _name;
  std::optional<std::string> _had;
  pid_t _pid = -1;
};

}  // namespace corvane::audiotest
