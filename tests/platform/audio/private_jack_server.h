#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/jack_device.h"

namespace corvane::audiotest {

// A JACK server of this process's own, on the dummy driver and under a name no other test
// uses, so that it can be killed and started again while the shared one serves the rest.
// This process's JACK clients (ours and PortAudio's) find it through JACK_DEFAULT_SERVER.
class PrivateJackServer {
 public:
  PrivateJackServer() : _name("corvane-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)) {
    _had = std::getenv("JACK_DEFAULT_SERVER") ? std::optional<std::string>(std::getenv("JACK_DEFAULT_SERVER")) : std::nullopt;
    ::setenv("JACK_DEFAULT_SERVER", _name.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
  }
  ~PrivateJackServer() {
    stop(SIGTERM);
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

  // Starts it and waits (at most `bound`) until it answers.
  bool start(std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) {
    stop(SIGTERM);
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
      // It goes with this process, however that ends: a server left behind by a crashed test
      // holds up every server started after it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
      }
      ::execlp("jackd", "jackd", "-n", _name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (_pid < 0) return false;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
      if (jackServerAnswers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Kills it as a crash or an unplugged interface would end it.
  void kill() { stop(SIGKILL); }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  void stop(int signal) {
    if (_pid <= 0) return;
    ::kill(_pid, signal);
    ::waitpid(_pid, nullptr, 0);
    _pid = -1;
  }

  std::string _name;
  std::optional<std::string> _had;
  pid_t _pid = -1;
};

}  // namespace corvane::audiotest
