#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/state_holder.h"

namespace corvane {

// One MIDI input device as the platform lists it. The id stays the same while the device
// stays plugged in, whatever else comes and goes (the port's name, not its number).
struct MidiDevice {
  std::string id;
  std::string name;
  bool operator==(const MidiDevice&) const = default;
};

// The machine's MIDI input: the device list, one connected device at a time, its messages and
// the changes of the set-up. Messages and set-up changes are delivered on the loop thread.
// Loop thread only.
class MidiInput {
 public:
  virtual ~MidiInput() = default;

  // False when the machine has no MIDI (no ALSA sequencer, no JACK server); then the list is
  // empty, connecting fails and nothing is ever delivered. An input still waiting for its
  // server's first answer is available with an empty list, and tells a set-up change when
  // its devices come.
  virtual bool available() const = 0;
  // Why MIDI is missing; empty when available.
  virtual std::string unavailableReason() const = 0;

  // Throws std::runtime_error when the list cannot be read.
  virtual std::vector<MidiDevice> devices() = 0;
  // Makes the device the connected one (dropping any other); throws std::runtime_error when
  // it cannot be opened.
  virtual void connect(const MidiDevice& device) = 0;
  virtual void disconnect(const MidiDevice& device) = 0;

  // Every received message, as its bytes.
  virtual Subscription onMessage(std::function<void(const std::vector<std::uint8_t>&)> fn) = 0;
  // Called after the device list changed.
  virtual Subscription onSetupChanged(std::function<void()> fn) = 0;
};

}  // namespace corvane
