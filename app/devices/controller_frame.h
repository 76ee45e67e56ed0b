#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/devices/api/ostrand_client.h"

namespace corvane {

using Bytes = std::vector<std::uint8_t>;

// GATT identifiers of the controller's command characteristic.
inline constexpr std::string_view kOstrandServiceUuid = "7b6a1000-6c2d-4f8d-9b38-1f9d7d9e0001";
inline constexpr std::string_view kOstrandCommandCharacteristicUuid = "7b6a1004-6c2d-4f8d-9b38-1f9d7d9e0001";

inline constexpr std::size_t kControllerMaxPayload = 10;
inline constexpr std::size_t kControllerFrameOverhead = 10;

// CRC-8, polynomial 0x07, initial 0, no reflection, no final XOR.
std::uint8_t crc8(std::span<const std::uint8_t> bytes);

// "QD" 01 01 04 00, sequence (LE), length, payload, CRC-8. Throws an argument error
// ("payload.length") for a payload over 10 bytes.
Bytes buildControllerFrame(std::span<const std::uint8_t> payload, int sequence);

// Hub commands: the code is the byte written.
enum class OstrandCommand : std::uint8_t { requestControlList = 2 };

// The command's code followed by `arguments`; at most 9 argument bytes ("arguments.length").
Bytes encodeOstrandCommand(OstrandCommand command, int sequence, std::span<const std::uint8_t> arguments = {});

// Maps 0..1000 (either sign) onto 50..100; 0 counts as positive.
int scaleDrivePower(int power);

bool isServoCommand(CorvaneModuleCommand command);
// servoStop is a servo command, but the only one that may go without a pin.
bool needsValidPin(CorvaneModuleCommand command);

// A module command's arguments after the normalisation rules.
struct NormalizedModuleArgs {
  int power = 0;
  std::optional<int> position;
  std::optional<int> speed;
  int pin = 255;  // 255: none
  std::optional<int> angle;
  bool priority = false;

  bool pinValid() const { return pin >= 0 && pin <= 254; }
  bool operator==(const NormalizedModuleArgs&) const = default;
};
NormalizedModuleArgs normalizeModuleArgs(CorvaneModuleCommand command, const ModuleCommandArgs& args);

// Our layout of a module command's payload (9 bytes): code, control id, power (int8),
// position (int8, 0x7f absent), speed (0xff absent), pin, angle (int16 LE, 0x7fff absent),
// priority flag.
Bytes moduleCommandPayload(CorvaneModuleCommand command, int controlId, const NormalizedModuleArgs& args);

// One frame read back from the controller.
struct ControllerFrame {
  int sequence = 0;
  Bytes payload;
  bool operator==(const ControllerFrame&) const = default;
};

// Reassembles the controller's notifications: a frame may arrive split over packets, and
// several frames may share one. Garbage before a frame is skipped up to the next "QD";
// a frame with a bad CRC or a length over 10 is refused with an error and dropped. Never
// reads past what it holds.
class ControllerFrameReader {
 public:
  static constexpr std::size_t kMaxBuffered = 512;

  struct Item {
    std::optional<ControllerFrame> frame;
    std::string error;  // set when a frame was refused
  };

  void append(std::span<const std::uint8_t> packet);
  // The next complete frame or refusal; empty when more bytes are needed.
  std::optional<Item> next();
  std::size_t buffered() const { return _buffer.size(); }
  void clear() { _buffer.clear(); }

 private:
  Bytes _buffer;
};

// Notifications the controller sends (first payload byte).
enum class OstrandNotification : std::uint8_t { control = 0x82, commandResult = 0x90 };

// A control notification: id, module index, type, flags (1 present, 2 online, 4 battery
// known), battery. Empty for anything else.
std::optional<OstrandControlRecord> parseControlNotification(std::span<const std::uint8_t> payload);
// A command result: the sequence it answers and whether the module carried it out.
struct CommandAck {
  int sequence = 0;
  bool accepted = false;
};
std::optional<CommandAck> parseCommandAck(std::span<const std::uint8_t> payload);

}  // namespace corvane
