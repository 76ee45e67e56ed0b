#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvane {

// A device port that appeared or went away: a serial line, a HID device or a MIDI port.
struct DevicePortChange {
  enum class Kind { arrived, removed };
  enum class Port { serial, hid, midi };
  Kind kind = Kind::arrived;
  Port port = Port::serial;
  std::string name;  // the port's node name, e.g. "ttyUSB0", "hidraw1", "midiC1D0"
  bool operator==(const DevicePortChange&) const = default;
};

// Tells the application when device ports come and go. Loop thread only; the handler runs
// on the loop.
class DeviceNotifications {
 public:
  virtual ~DeviceNotifications() = default;
  virtual void setHandler(std::function<void(const DevicePortChange&)> handler) = 0;
  // The ports present now, by node name.
  virtual std::vector<std::string> presentPorts() const = 0;
};

}  // namespace corvane
