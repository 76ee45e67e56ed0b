/*
 * Pins the byte layout of controller frames, the limits on what they carry, the normalisation of
 * module command arguments, and the reader that cuts frames out of a stream of notifications.
 * Expected frames are written as hex text and compared with what the builders return. The reader
 * tests feed built frames back split, joined or damaged and look at the items that next() yields.
 * The tests share no mutable state, so their order does not matter.
 */
#include "app/devices/controller_frame.h"

#include <gtest/gtest.h>

#include "app/devices/device_error.h"

namespace corvane {
namespace {

// Takes two digits at a time and skips spaces between pairs, so "51 44" gives 0x51 and 0x44. A
// single digit left at the end is dropped.
Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// 0xF4 is the well-known result of CRC-8 with polynomial 0x07 and initial value 0 over the digits
// 1 to 9. Empty input gives back that initial value.
TEST(Crc8, MatchesTheSmbusCheckValue) {
  const std::string digits = "123456789";
  const Bytes bytes(digits.begin(), digits.end());
  EXPECT_EQ(crc8(bytes), 0xF4);
  EXPECT_EQ(crc8({}), 0x00);
}

struct FrameCase {
  int sequence;
  Bytes payload;
  std::string expected;
};

// In the last row 0x1234 goes out as 34 12, then 01 is the payload length, 02 the payload and B3
// the CRC.
TEST(ControllerFrame, ByteTable) {
  const std::vector<FrameCase> cases = {
      {1, {}, "51 44 01 01 04 00 01 00 00 64"},
      {1, {0x02}, "51 44 01 01 04 00 01 00 01 02 20"},
      {0x1234, {0x02}, "51 44 01 01 04 00 34 12 01 02 B3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildControllerFrame(c.payload, c.sequence), hex(c.expected)) << c.expected;
  }
}

TEST(ControllerFrame, SequenceIsLittleEndianAndTheCrcCoversEverythingBeforeIt) {
  // 256 sets only the high byte and 65535 fills both, so swapped or truncated sequence bytes fail
  // here.
  for (int sequence : {0, 2, 256, 65535}) {
    for (std::size_t n = 0; n <= 10; ++n) {
      Bytes payload(n);
      // Distinct values from 0xA0 up make a moved or reordered payload byte visible.
      for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(0xA0 + i);
      const Bytes frame = buildControllerFrame(payload, sequence);
      // Ten bytes surround the payload: six fixed, two of sequence, one of length and the CRC at
      // the end.
      ASSERT_EQ(frame.size(), n + 10);
      EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), hex("51 44 01 01 04 00"));
      EXPECT_EQ(frame[6], sequence & 0xFF);
      EXPECT_EQ(frame[7], (sequence >> 8) & 0xFF);
      EXPECT_EQ(frame[8], n);
      EXPECT_EQ(Bytes(frame.begin() + 9, frame.end() - 1), payload);
      EXPECT_EQ(frame.back(), crc8(std::span(frame).first(frame.size() - 1)));
    }
  }
}

// One byte over the limit must throw rather than be cut to ten. The message is compared as exact
// text, so a change of wording fails here too.
TEST(ControllerFrame, RefusesAnElevenBytePayload) {
  const Bytes payload(11, 0);
  try {
    (void)buildControllerFrame(payload, 1);
    FAIL() << "accepted 11 bytes";
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.kind(), DeviceErrorKind::argument);
    EXPECT_EQ(error.name(), "payload.length");
    EXPECT_EQ(error.invalidValue(), 11);
    EXPECT_STREQ(error.what(), "O payload BLE nao pode ultrapassar 10 bytes.");
  }
}

// The command byte uses one of the ten payload bytes, which leaves nine: 9 + 1 + 10 bytes of
// framing make 20. With ten arguments the error reports 10, not the 11 payload bytes they would
// make.
TEST(ControllerFrame, HubCommandTakesAtMostNineArgumentBytes) {
  EXPECT_EQ(encodeOstrandCommand(OstrandCommand::requestControlList, 1), hex("51 44 01 01 04 00 01 00 01 02 20"));
  EXPECT_EQ(encodeOstrandCommand(OstrandCommand::requestControlList, 1, Bytes(9, 7)).size(), 20u);
  try {
    (void)encodeOstrandCommand(OstrandCommand::requestControlList, 1, Bytes(10, 7));
    FAIL() << "accepted 10 argument bytes";
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.name(), "arguments.length");
    EXPECT_EQ(error.invalidValue(), 10);
  }
}

// The rows fit 50 + |power| / 20, rounded, with |power| capped at 1000 and the sign put back: 9
// gives 50.45 and so 50, 10 gives 50.5 and so 51, -10 gives -51. Zero counts as positive and
// scales to 50.
TEST(DrivePower, ScaleTable) {
  const std::vector<std::pair<int, int>> table = {{0, 50},     {1, 50},      {9, 50},     {-1, -50},
                                                  {10, 51},    {-10, -51},   {500, 75},   {999, 100},
                                                  {1000, 100}, {2000, 100},  {-1000, -100}, {-5000, -100},
                                                  {5, 50},     {-5, -50},    {15, 51}};
  for (const auto& [power, scaled] : table) EXPECT_EQ(scaleDrivePower(power), scaled) << power;
}

// Sets only the fields a test names. The temporary builder lives to the end of the full
// expression, long enough for the call that takes its `a`.
struct ArgsBuilder {
  ModuleCommandArgs a;
  ArgsBuilder& power(int v) { a.power = v; return *this; }
  ArgsBuilder& position(int v) { a.positionPercent = v; return *this; }
  ArgsBuilder& speed(int v) { a.speedPercent = v; return *this; }
  ArgsBuilder& angle(int v) { a.angleDegrees = v; return *this; }
  ArgsBuilder& pin(int v) { a.pin = v; return *this; }
  ArgsBuilder& priority() { a.priority = true; return *this; }
};

TEST(ModuleArgs, NormalisationRules) {
  // Servo commands: position 0, speed 50 when absent, priority only for servoStop.
  NormalizedModuleArgs move = normalizeModuleArgs(CorvaneModuleCommand::servoMove, ArgsBuilder().pin(3).a);
  EXPECT_EQ(move.position, 0);
  EXPECT_EQ(move.speed, 50);
  EXPECT_EQ(move.pin, 3);
  EXPECT_FALSE(move.priority);
  NormalizedModuleArgs stop = normalizeModuleArgs(CorvaneModuleCommand::servoStop, ArgsBuilder().pin(300).a);
  EXPECT_EQ(stop.pin, 255);
  EXPECT_TRUE(stop.priority);
  // drive: scaled power, position -100..100; others: power clamped, position 0..100.
  NormalizedModuleArgs drive =
      normalizeModuleArgs(CorvaneModuleCommand::drive, ArgsBuilder().power(0).position(-150).speed(150).a);
  // Power 0 goes through the drive scale and comes out as 50, while the position and speed are cut
  // to their nearest limit.
  EXPECT_EQ(drive.power, 50);
  EXPECT_EQ(drive.position, -100);
  EXPECT_EQ(drive.speed, 100);
  NormalizedModuleArgs ramp = normalizeModuleArgs(CorvaneModuleCommand::setRampRates,
                                                  ArgsBuilder().power(400).position(-5).angle(9999).a);
  EXPECT_EQ(ramp.power, 100);
  EXPECT_EQ(ramp.position, 0);
  // An absent speed stays absent here, where the servo command above got 50.
  EXPECT_EQ(ramp.speed, std::nullopt);
  EXPECT_EQ(ramp.angle, 9999);
  EXPECT_TRUE(normalizeModuleArgs(CorvaneModuleCommand::coast, {}).priority);
  EXPECT_TRUE(normalizeModuleArgs(CorvaneModuleCommand::drive, ArgsBuilder().priority().a).priority);
}

TEST(ControllerFrameReader, ReassemblesSplitNotificationsAndSeparatesJoinedOnes) {
  const Bytes first = buildControllerFrame(hex("82 05 01 02 07 50"), 7);
  const Bytes second = buildControllerFrame(hex("90 07 00 00"), 8);
  ControllerFrameReader reader;
  // Four bytes stop short of the length field at index 8, so the reader has to wait and yields no
  // item, not even an error.
  reader.append(std::span(first).first(4));
  EXPECT_FALSE(reader.next());
  Bytes rest(first.begin() + 4, first.end());
  rest.insert(rest.end(), second.begin(), second.end());
  reader.append(rest);
  auto a = reader.next();
  ASSERT_TRUE(a && a->frame);
  EXPECT_EQ(a->frame->sequence, 7);
  const auto control = parseControlNotification(a->frame->payload);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->controlId, 5);
  EXPECT_EQ(control->moduleType, OstrandModuleType::servo);
  EXPECT_TRUE(control->present && control->online && control->batteryKnown);
  EXPECT_EQ(control->batteryPercent, 80);
  auto b = reader.next();
  ASSERT_TRUE(b && b->frame);
  // The acknowledgement carries the sequence it answers in its payload, here 7, while its own
  // frame has sequence 8.
  EXPECT_EQ(parseCommandAck(b->frame->payload)->sequence, 7);
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(ControllerFrameReader, RefusesBadFramesWithoutReadingPastTheBuffer) {
  ControllerFrameReader reader;
  // A length field of 200 with only a few bytes behind it.
  Bytes oversized = hex("51 44 01 01 04 00 01 00 C8 01 02");
  reader.append(oversized);
  // 200 is over the ten-byte limit, so the reader refuses it at once instead of waiting for the
  // missing bytes.
  auto refused = reader.next();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->frame);
  EXPECT_NE(refused->error.find("length"), std::string::npos);
  reader.clear();

  // A corrupted byte: the CRC refuses it, the good frame after it still comes through.
  Bytes corrupt = buildControllerFrame(hex("90 01 00 00"), 1);
  // Index 10 is the second payload byte, after nine header bytes and 0x90. 0x01 becomes 0x41 while
  // the CRC stays as computed.
  corrupt[10] ^= 0x40;
  const Bytes good = buildControllerFrame(hex("90 02 00 00"), 2);
  corrupt.insert(corrupt.end(), good.begin(), good.end());
  reader.append(corrupt);
  auto bad = reader.next();
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->error, "controller frame CRC mismatch");
  std::optional<ControllerFrameReader::Item> item;
  // Further refusals may come before the good frame, so they are skipped. An empty result also
  // ends the loop, and the assertion below then fails.
  while ((item = reader.next()) && !item->frame) {
  }
  ASSERT_TRUE(item && item->frame);
  EXPECT_EQ(item->frame->sequence, 2);

  // A frame longer than its length field: the extra bytes are garbage before the next frame.
  reader.clear();
  Bytes longer = buildControllerFrame(hex("90 03 00 00"), 3);
  longer.insert(longer.end(), {0x01, 0x02, 0x03});
  reader.append(longer);
  auto exact = reader.next();
  ASSERT_TRUE(exact && exact->frame);
  EXPECT_EQ(exact->frame->payload.size(), 4u);
  // The three leftover bytes yield neither a frame nor an error.
  EXPECT_FALSE(reader.next());
}

}  // namespace
}  // namespace corvane
