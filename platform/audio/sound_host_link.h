#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One sound host: a small process of our own (corvane-sound-host) that holds the sound
// server's clients of one server life, so that no client of a dead server is ever left in
// the process that opens the next one. libjack keeps one table of wake-up primitives per
// process, indexed by client number, and connecting an entry that is still connected
// returns at once: a client kept unclosed after its server died (closing one races
// libjack's own teardown) would hand its stale primitive to the next server's client of the
// same number, which then never runs. A host ends with its server; the next life gets a
// fresh process. A host that hangs in a frozen server is killed, which a thread never can be.
//
// Messages are lines of tab-separated fields over a sequenced-packet socket, one message a
// packet. Not thread-safe: one owner thread (send() may also come from one other thread).
class SoundHostProcess {
 public:
  // Starts the host with `args` (its mode first). `ringFd`, when not -1, is handed to it as
  // its shared ring. Null with the reason when it could not be started.
  static std::unique_ptr<SoundHostProcess> spawn(const std::vector<std::string>& args, int ringFd,
                                                 std::string* error) {
    return spawnProgram(programPath(), args, ringFd, error);
  }
  // The same for another program that speaks over the same socket (a test's own client).
  static std::unique_ptr<SoundHostProcess> spawnProgram(const std::string& program, const std::vector<std::string>& args,
                                                        int ringFd, std::string* error);
  // Kills the host if it still runs, and reaps it.
  ~SoundHostProcess();
  SoundHostProcess(const SoundHostProcess&) = delete;
  SoundHostProcess& operator=(const SoundHostProcess&) = delete;

  // False when the host is gone (or its socket full: a host that reads nothing is stuck).
  bool send(const std::vector<std::string>& fields);
  enum class Got { message, timeout, closed };
  // Waits at most `bound` for one message.
  Got receive(std::vector<std::string>& fields, std::chrono::milliseconds bound);
  int fd() const { return _fd; }
  pid_t pid() const { return _pid; }
  // Asks the host to end, waits at most `bound` for it, then kills it; reaps it either way.
  void stop(std::chrono::milliseconds bound);

  // Where the host's program is: CORVANE_SOUND_HOST, else beside this program.
  static std::string programPath();
  // The folder this program runs from.
  static std::string ownFolder();

 private:
  SoundHostProcess(pid_t pid, int fd) : _pid(pid), _fd(fd) {}
  bool reaped(std::chrono::milliseconds bound);
  pid_t _pid;
  int _fd;
  bool _reaped = false;
};

// The host's side of the same socket.
bool sendSoundHostMessage(int fd, const std::vector<std::string>& fields);
// One message, split into its fields; none when the socket closed or failed.
std::optional<std::vector<std::string>> readSoundHostMessage(int fd);
// A field's whole number; 0 when it is none.
int soundHostNumber(const std::string& field);

}  // namespace corvane
