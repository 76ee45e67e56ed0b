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

// MIDI input over JACK, kept by a thread of its own: the client is opened, its sources
// listed, connected and closed there, each call inside the sound server's turn
// (SoundServerTurn), never on the loop. The loop hears the results as posted steps. A client
// whose server died is forgotten unclosed and a new one is opened once a server answers
// again; the source asked for is connected again as soon as it is listed.
//
// Its own thread rather than the shared pool: it may sit inside the library for as long as a
// frozen server stays frozen, and a pool thread stuck there would starve everyone else's work.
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
  // How long the destructor waits for the thread to close the client.
  static constexpr std::chrono::milliseconds kCloseBound{300};

  JackMidiSupervisor(Loop& loop, Hooks hooks);
  // Returns within kCloseBound; a thread held by a frozen server is left to it.
  ~JackMidiSupervisor();
  JackMidiSupervisor(const JackMidiSupervisor&) = delete;
  JackMidiSupervisor& operator=(const JackMidiSupervisor&) = delete;

  // The source to connect (none: disconnect); takes effect on the thread.
  void want(std::optional<std::string> source);
  // A fresh list now rather than at the next poll.
  void pollNow();

 private:
  struct State;
  struct Client;
  static void run(std::shared_ptr<State> state);
  std::shared_ptr<Hooks> _hooks;
  std::shared_ptr<State> _state;
};

}  // namespace corvane
