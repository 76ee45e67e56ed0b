/*
 * Starts a helper program as a child process, exchanges tab-separated packets with it over a Unix
 * socket pair, and sees that it ends and is reaped. The parent keeps one socket end and the pid;
 * the child gets the other end, and optionally a ring, on fixed descriptor numbers. Both sides
 * share the same send and read functions, which report a dead peer as a plain failure. An end goes
 * from a "quit" message to a bounded wait and then SIGKILL, with _reaped guarding against
 * signalling a pid that is no longer ours.
 */
#include "platform/audio/sound_host_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio/sound_host_ring.h"

extern char** environ;

namespace corvane {

namespace {

// The largest message: a source list of a busy server fits many times over.
constexpr std::size_t kMaxMessage = 64 * 1024;

std::string joinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    // A tab or a newline inside a field (a device name from outside) would split it.
    for (char c : fields[i]) out += (c == '\t' || c == '\n') ? ' ' : c;
  }
  return out;
}

// Starts with one empty field, so the result is never empty and empty fields keep their place:
// "a", tab, tab, "b" gives three fields, the middle one empty.
std::vector<std::string> splitFields(const char* data, std::size_t size) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\t') {
      out.emplace_back();
    } else {
      out.back() += data[i];
    }
  }
  return out;
}

// "/opt/x/app" gives "/opt/x"; a path without a slash, the empty one included, gives the current
// folder.
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Never blocks and never raises SIGPIPE: a full socket or a closed peer both come back as false.
bool sendSoundHostMessage(int fd, const std::vector<std::string>& fields) {
  const std::string text = joinFields(fields);
  if (text.size() > kMaxMessage) return false;
  for (;;) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A sequenced packet goes out whole or not at all, so there is no remainder to send.
    if (sent >= 0) return true;
    if (errno != EINTR) return false;
  }
}

std::optional<std::vector<std::string>> readSoundHostMessage(int fd) {
  std::string buffer(kMaxMessage, '\0');
  for (;;) {
    // The buffer is as large as the biggest message the sender lets through, so no packet from it
    // is cut. A result of 0 means the peer closed.
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got > 0) return splitFields(buffer.data(), static_cast<std::size_t>(got));
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

int soundHostNumber(const std::string& field) {
  try {
    // stoi stops at the first character that is no digit, so "480x" gives 480; text without a
    // number, or one too large for an int, throws and ends as 0.
    return std::stoi(field);
  } catch (...) {
    return 0;
  }
}

std::string SoundHostProcess::ownFolder() {
  std::array<char, 4096> self{};
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty path and so the folder ".".
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  return folderOf(n > 0 ? std::string(self.data(), static_cast<std::size_t>(n)) : std::string());
}

std::string SoundHostProcess::programPath() {
  // A variable that is set but empty counts as unset.
  if (const char* path = std::getenv("CORVANE_SOUND_HOST"); path && *path) return path;
  return ownFolder() + "/corvane-sound-host";
}

// The caller keeps ringFd: the child gets a duplicate. The program is taken as a path, without a
// search through PATH.
std::unique_ptr<SoundHostProcess> SoundHostProcess::spawnProgram(const std::string& program,
                                                                 const std::vector<std::string>& args, int ringFd,
                                                                 std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<SoundHostProcess> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    return fail(std::string("no socket for the sound host: ") + std::strerror(errno));
  }
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvText's strings, so argvText must be complete before this loop and
  // stay unchanged until the spawn.
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // dup2 onto the host's fixed numbers clears close-on-exec there; only these two pass. Both
  // are first moved above those numbers, so that one dup2 cannot overwrite the other's source.
  const int controlHigh = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  const int ringHigh = ringFd >= 0 ? ::fcntl(ringFd, F_DUPFD_CLOEXEC, 10) : -1;
  if (controlHigh < 0 || (ringFd >= 0 && ringHigh < 0)) {
    const std::string why = std::strerror(errno);
    for (int fd : {pair[0], pair[1], controlHigh, ringHigh}) {
      if (fd >= 0) ::close(fd);
    }
    return fail("the sound host's descriptors could not be passed: " + why);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, controlHigh, kSoundHostControlFd);
  if (ringHigh >= 0) posix_spawn_file_actions_adddup2(&actions, ringHigh, kSoundHostRingFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The host starts with default signal handling, whatever this process blocks or catches.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pair[1]);
  ::close(controlHigh);
  // The parent drops its copies of what the child received. If it kept the child's socket end, the
  // child's death would never show as a close on pair[0].
  if (ringHigh >= 0) ::close(ringHigh);
  // posix_spawn returns its error number rather than setting errno.
  if (rc != 0) {
    ::close(pair[0]);
    return fail("the sound host " + program + " could not be started: " + std::strerror(rc));
  }
  return std::unique_ptr<SoundHostProcess>(new SoundHostProcess(pid, pair[0]));
}

SoundHostProcess::~SoundHostProcess() {
  // Until it is reaped, the pid cannot pass to another process; afterwards it can, so no signal is
  // sent once _reaped is set.
  if (!_reaped) {
    ::kill(_pid, SIGKILL);
    reaped(std::chrono::milliseconds(-1));
  }
  ::close(_fd);
}

bool SoundHostProcess::send(const std::vector<std::string>& fields) { return sendSoundHostMessage(_fd, fields); }

SoundHostProcess::Got SoundHostProcess::receive(std::vector<std::string>& fields, std::chrono::milliseconds bound) {
  pollfd p{_fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(bound.count()));
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return Got::timeout;
  if (rc < 0) return Got::closed;
  // A hang-up ends the poll too; the read then finds the end of the stream and the caller gets
  // closed. `fields` changes only when a message arrives.
  auto message = readSoundHostMessage(_fd);
  if (!message) return Got::closed;
  fields = std::move(*message);
  return Got::message;
}

// A negative bound blocks in waitpid until the child ends; zero looks once; a positive one looks
// every 2 ms until the time is up.
bool SoundHostProcess::reaped(std::chrono::milliseconds bound) {
  if (_reaped) return true;
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(_pid, &status, bound.count() < 0 ? 0 : WNOHANG);
    // ECHILD means there is no such child left to wait for, so it counts as reaped; otherwise a
    // blocking call would loop for good.
    if (got == _pid || (got < 0 && errno == ECHILD)) {
      _reaped = true;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (bound.count() >= 0 && std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void SoundHostProcess::stop(std::chrono::milliseconds bound) {
  if (_reaped) return;
  // The result is not needed: if the message cannot be delivered, the wait below runs out and the
  // kill follows, or the host is already dead and is reaped.
  send({"quit"});
  if (reaped(bound)) return;
  ::kill(_pid, SIGKILL);
  reaped(std::chrono::milliseconds(-1));
}

}  // namespace corvane
