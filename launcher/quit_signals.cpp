#include "launcher/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/shell_window.h"

namespace corvane::launcher {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = static_cast<int>(sizeof kQuitSignals / sizeof kQuitSignals[0]);

// The pipe lives as long as the process: a handler still running on another thread while the
// handling is given back must never write into a descriptor that has been closed and reused.
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[kSignalCount];
bool gTaken[kSignalCount] = {};
bool gInstalled = false;

// Runs on whatever thread the kernel picked, between any two instructions of it: one write,
// errno kept for the code it interrupted. A full pipe already holds a quit that is on its way.
void onQuitSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

bool openPipe() {
  if (gPipe[0] >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gPipe[0] = fds[0];
  gPipe[1] = fds[1];
  return true;
}

}  // namespace

QuitSignals::QuitSignals(ShellWindow& window) : _window(&window) {
  if (gInstalled) {
    std::fprintf(stderr, "corvane8: the quit signals are already taken in this process\n");
    return;
  }
  if (!openPipe()) {
    std::fprintf(stderr, "corvane8: no pipe for the quit signals (%s); they end the process at once\n",
                 std::strerror(errno));
    return;
  }
  _notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction previous {};
    if (::sigaction(kQuitSignals[i], nullptr, &previous) != 0) continue;
    // Started under nohup, the application outlives the terminal, as its starter asked. The
    // SIGINT that a shell without job control ignores for its background jobs is no such
    // request: a script's `kill -INT` still closes.
    if (kQuitSignals[i] == SIGHUP && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    // The other threads' blocking calls go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    if (::sigaction(kQuitSignals[i], &action, &gPrevious[i]) == 0) gTaken[i] = true;
  }
  gInstalled = true;
  _installed = true;
}

QuitSignals::~QuitSignals() {
  if (!_installed) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (gTaken[i]) ::sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    gTaken[i] = false;
  }
  gInstalled = false;
}

void QuitSignals::readSignals() {
  unsigned char bytes[16];
  int last = 0;
  for (ssize_t n; (n = ::read(gPipe[0], bytes, sizeof bytes)) > 0;) last = bytes[n - 1];
  if (last == 0) return;
  const char* name = last == SIGTERM ? "SIGTERM" : last == SIGINT ? "SIGINT" : last == SIGHUP ? "SIGHUP" : "a signal";
  std::fprintf(stderr, "corvane8: %s: closing\n", name);
  // The window's own close holds the quit until the last saves are out and the sounds have
  // stopped; a second signal while it runs changes nothing. Without a window there is
  // nothing to hold, and the loop just ends.
  if (_window && _window->isCreated()) {
    _window->close();
    return;
  }
  QCoreApplication::quit();
}

}  // namespace corvane::launcher
