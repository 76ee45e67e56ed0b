#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/loop.h"

namespace corvane {

// MIDI input over JACK, kept by a thread of its own: the JACK client lives in a sound host
// (platform/audio/sound_host_link.h) of one server life, which this thread starts, talks to
// and ends, never on the loop. The loop hears the results as posted steps. A host whose
// server died ends with it and a new one is started once a server answers again; the source
// asked for is connected again as soon as it is listed.
//
// Its own thread rather than the shared pool: it waits on the host's socket.
class JackMidiSupervisor {
 public:
  struct Hooks {
    // Whether a server answered: after the first open (false: refused), and again each
    // time a client opens after a refused try. The thread asks on whatever it hears: a
    // server that is not there yet, or that refused one open under load, may answer later.
    std::function<void(bool answered)> answered;
    // The full names of the MIDI sources the server lists, after every change.
    std::function<void(std::vector<std::string> sources)> sources;
    // Every message from a connected source.
    std::function<void(std::vector<std::uint8_t> bytes)> message;
  };
  static constexpr std::chrono::milliseconds kPollInterval{1000};
  // How long the destructor waits for the thread to end the host.
  static constexpr std::chrono::milliseconds kCloseBound{300};

  JackMidiSupervisor(Loop& loop, Hooks hooks);
  // Returns within kCloseBound.
  ~JackMidiSupervisor();
  JackMidiSupervisor(const JackMidiSupervisor&) = delete;
  JackMidiSupervisor& operator=(const JackMidiSupervisor&) = delete;

  // The source to connect (none: disconnect); takes effect on the thread.
  void want(std::optional<std::string> source);
  // A fresh list now rather than at the next poll.
  void pollNow();

 private:
  struct State;
  static void run(std::shared_ptr<State> state);
  std::shared_ptr<Hooks> _hooks;
  std::shared_ptr<State> _state;
};

}  // namespace corvane
