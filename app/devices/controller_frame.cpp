/*
 * Turns module and hub commands into checksummed byte frames and turns received bytes back into
 * frames, control records and command results. On the way out, arguments are normalised first,
 * then packed into a payload, then framed. On the way in, packets are appended to the reader,
 * next() is called until it returns empty, and each frame's payload goes to the two parsers, which
 * tell notifications apart by first byte and exact size. The reader's buffer is the only state
 * kept between calls.
 */
#include "app/devices/controller_frame.h"

#include <algorithm>
#include <cmath>

#include "app/devices/device_error.h"

namespace corvane {

namespace {

constexpr std::uint8_t kHeader[6] = {0x51, 0x44, 0x01, 0x01, 0x04, 0x00};

}  // namespace

std::uint8_t crc8(std::span<const std::uint8_t> bytes) {
  std::uint8_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit is tested before the shift pushes it out. For the single byte 0x01, seven
      // plain shifts give 0x80, and the eighth drops that bit and leaves 0x07.
      crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : static_cast<std::uint8_t>(crc << 1);
    }
  }
  return crc;
}

Bytes buildControllerFrame(std::span<const std::uint8_t> payload, int sequence) {
  if (payload.size() > kControllerMaxPayload) {
    throw DeviceError(DeviceErrorKind::argument, "O payload BLE nao pode ultrapassar 10 bytes.", "payload.length",
                      static_cast<std::int64_t>(payload.size()));
  }
  Bytes frame;
  frame.reserve(payload.size() + kControllerFrameOverhead);
  frame.insert(frame.end(), std::begin(kHeader), std::end(kHeader));
  // Only the low 16 bits travel, so 65536 goes out as 0. A command result carries 16 bits too, so
  // a larger number never compares equal to its answer.
  frame.push_back(static_cast<std::uint8_t>(sequence & 0xFF));
  frame.push_back(static_cast<std::uint8_t>((sequence >> 8) & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  // Must come last: the checksum covers header, sequence, length and payload, and the reader
  // checks the same span.
  frame.push_back(crc8(frame));
  return frame;
}

Bytes encodeOstrandCommand(OstrandCommand command, int sequence, std::span<const std::uint8_t> arguments) {
  // The limit is one below the frame's because the command code takes the first payload byte.
  if (arguments.size() >= kControllerMaxPayload) {
    throw DeviceError(DeviceErrorKind::argument, "", "arguments.length", static_cast<std::int64_t>(arguments.size()));
  }
  Bytes payload;
  payload.push_back(static_cast<std::uint8_t>(command));
  payload.insert(payload.end(), arguments.begin(), arguments.end());
  return buildControllerFrame(payload, sequence);
}

int scaleDrivePower(int power) {
  const int clamped = std::clamp(power, -1000, 1000);
  const double sign = clamped < 0 ? -1.0 : 1.0;
  // The sign is set aside so that both directions get the same offset of 50: 400 gives (200 + 500)
  // / 10 = 70, -1000 gives -100, and 10 gives 50.5, rounded to 51.
  const double magnitude = (std::abs(clamped) * 500.0 / 1000.0 + 500.0) / 10.0;
  return static_cast<int>(std::round(sign * magnitude));  // std::round: halves away from zero
}

bool isServoCommand(CorvaneModuleCommand command) {
  switch (command) {
    case CorvaneModuleCommand::servoMove:
    case CorvaneModuleCommand::servoSetZero:
    case CorvaneModuleCommand::servoStop:
    case CorvaneModuleCommand::servoSaveStrike:
    case CorvaneModuleCommand::servoStrike:
      return true;
    default:
      return false;
  }
}

bool needsValidPin(CorvaneModuleCommand command) {
  return isServoCommand(command) && command != CorvaneModuleCommand::servoStop;
}

NormalizedModuleArgs normalizeModuleArgs(CorvaneModuleCommand command, const ModuleCommandArgs& args) {
  NormalizedModuleArgs out;
  const bool servo = isServoCommand(command);
  const bool drive = command == CorvaneModuleCommand::drive;
  out.power = drive ? scaleDrivePower(args.power) : std::clamp(args.power, -100, 100);
  if (servo) {
    // A servo command drops the caller's positionPercent and sends 0; for other commands a missing
    // position stays empty and is packed as absent.
    out.position = 0;
  } else if (args.positionPercent) {
    out.position = drive ? std::clamp(*args.positionPercent, -100, 100) : std::clamp(*args.positionPercent, 0, 100);
  }
  if (servo) {
    out.speed = std::clamp(args.speedPercent.value_or(50), 0, 100);
  } else if (args.speedPercent) {
    out.speed = std::clamp(*args.speedPercent, 0, 100);
  }
  // An unusable pin is not an error here: it becomes 255, which pinValid() reports as false, so
  // needsValidPin() has to be consulted separately.
  out.pin = (args.pin && *args.pin >= 0 && *args.pin <= 254) ? *args.pin : 255;
  out.angle = args.angleDegrees;
  out.priority =
      args.priority || command == CorvaneModuleCommand::coast || command == CorvaneModuleCommand::servoStop;
  return out;
}

Bytes moduleCommandPayload(CorvaneModuleCommand command, int controlId, const NormalizedModuleArgs& args) {
  // The clamp stops at 32766 so that a real angle can't turn into the absent marker 0x7fff.
  // Negative angles go out in two's complement: -90 becomes the bytes A6 FF.
  const int angle = args.angle ? std::clamp(*args.angle, -32767, 32766) : 0x7fff;
  return {
      static_cast<std::uint8_t>(command),
      static_cast<std::uint8_t>(controlId & 0xFF),
      static_cast<std::uint8_t>(static_cast<std::int8_t>(args.power)),
      args.position ? static_cast<std::uint8_t>(static_cast<std::int8_t>(*args.position)) : std::uint8_t{0x7f},
      args.speed ? static_cast<std::uint8_t>(*args.speed) : std::uint8_t{0xff},
      static_cast<std::uint8_t>(args.pin),
      static_cast<std::uint8_t>(angle & 0xFF),
      static_cast<std::uint8_t>((angle >> 8) & 0xFF),
      static_cast<std::uint8_t>(args.priority ? 1 : 0),
  };
}

void ControllerFrameReader::append(std::span<const std::uint8_t> packet) {
  _buffer.insert(_buffer.end(), packet.begin(), packet.end());
  // A peer that never completes a frame cannot make us hold more than a few frames' worth.
  if (_buffer.size() > kMaxBuffered) _buffer.erase(_buffer.begin(), _buffer.end() - kMaxBuffered);
}

std::optional<ControllerFrameReader::Item> ControllerFrameReader::next() {
  // Skip to the first byte that can start a frame.
  std::size_t start = 0;
  while (start < _buffer.size()) {
    // A first header byte at the very end of the buffer is kept, since its partner may arrive with
    // the next packet.
    if (_buffer[start] == kHeader[0] && (start + 1 == _buffer.size() || _buffer[start + 1] == kHeader[1])) break;
    ++start;
  }
  _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(start));
  // Nine bytes are header, sequence and length; with fewer, reading the length at index 8 would
  // run past the buffer.
  if (_buffer.size() < 9) return std::nullopt;
  if (!std::equal(std::begin(kHeader), std::end(kHeader), _buffer.begin())) {
    _buffer.erase(_buffer.begin());  // "QD" with a foreign header: resynchronise after it
    return Item{std::nullopt, "controller frame header invalid"};
  }
  const std::size_t length = _buffer[8];
  // Checked before waiting for the rest, or a corrupt length of 255 would hold back valid frames
  // until 265 bytes had come in.
  if (length > kControllerMaxPayload) {
    _buffer.erase(_buffer.begin());
    return Item{std::nullopt, "controller frame length " + std::to_string(length) + " exceeds 10"};
  }
  const std::size_t total = length + kControllerFrameOverhead;
  if (_buffer.size() < total) return std::nullopt;
  const std::span<const std::uint8_t> frame(_buffer.data(), total);
  const std::uint8_t expected = crc8(frame.first(total - 1));
  if (frame[total - 1] != expected) {
    // Only one byte goes, not the whole supposed frame, because a genuine frame may begin inside
    // it; the next call searches from there.
    _buffer.erase(_buffer.begin());
    return Item{std::nullopt, "controller frame CRC mismatch"};
  }
  ControllerFrame out;
  out.sequence = frame[6] | (frame[7] << 8);
  // The payload is copied before the erase below, since `frame` only points into the buffer.
  out.payload.assign(frame.begin() + 9, frame.begin() + 9 + static_cast<std::ptrdiff_t>(length));
  _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(total));
  return Item{std::move(out), {}};
}

std::optional<OstrandControlRecord> parseControlNotification(std::span<const std::uint8_t> payload) {
  if (payload.size() != 6 || payload[0] != static_cast<std::uint8_t>(OstrandNotification::control)) {
    return std::nullopt;
  }
  OstrandControlRecord record;
  record.controlId = payload[1];
  record.moduleIndex = payload[2];
  // The cast relies on the enum's order, 0 to 3; higher codes become unknown and the record is
  // still delivered.
  record.moduleType = payload[3] <= 3 ? static_cast<OstrandModuleType>(payload[3]) : OstrandModuleType::unknown;
  record.present = (payload[4] & 1) != 0;
  record.online = (payload[4] & 2) != 0;
  record.batteryKnown = (payload[4] & 4) != 0;
  record.batteryPercent = std::min<int>(payload[5], 100);
  return record;
}

std::optional<CommandAck> parseCommandAck(std::span<const std::uint8_t> payload) {
  if (payload.size() != 4 || payload[0] != static_cast<std::uint8_t>(OstrandNotification::commandResult)) {
    return std::nullopt;
  }
  // The sequence is low byte first and a status of 0 means accepted: 90 05 01 00 answers sequence
  // 261 with success.
  return CommandAck{payload[1] | (payload[2] << 8), payload[3] == 0};
}

}  // namespace corvane
