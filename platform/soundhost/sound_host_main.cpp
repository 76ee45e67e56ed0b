// corvane-sound-host: holds the sound server's clients of one server life for the application
// (platform/audio/sound_host_link.h). `output <device> <rate> <frames>` plays the shared ring;
// `midi` takes MIDI from the server's sources.
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/output_host.h"
#include "platform/audio/sound_host_ring.h"
#include "platform/audio/sound_server.h"
#include "platform/midi/jack_midi_host.h"

int main(int argc, char** argv) {
  using namespace corvane;
  // The application gone (even killed) closes its end of the socket: the host ends with it,
  // also while it waits inside a frozen server's call.
  std::thread([] {
    for (;;) {
      pollfd p{kSoundHostControlFd, 0, 0};
      if (::poll(&p, 1, -1) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ::_exit(0);
    }
  }).detach();
  silenceJack();  // before PortAudio's JACK host first asks for a server that is not there
  const std::string mode = argc > 1 ? argv[1] : "";
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  int status = 2;
  if (mode == "output") {
    status = runOutputHost(args);
  } else if (mode == "midi") {
    status = runMidiHost();
  }
  // No teardown: a client of a dead server may still be inside libjack, and its static
  // state goes with the process.
  ::_exit(status);
}
