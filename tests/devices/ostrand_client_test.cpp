/*
 * Runs an OstrandClient against a fake central and a hand-driven loop, so time passes only when a
 * test advances it. A test sends commands through probes, turns the loop, then compares the probed
 * results with the frames recorded in `central->writes` and the results heard in `emitted`. Tests
 * that skip `connect()` rely on commands without a link ending as deliveryFailed. Those that call
 * it start with sequence 1 spent and an empty write record. `ackPolicy` decides how the fake
 * answers each later command.
 */
#include "app/devices/ostrand_client.h"

#include <gtest/gtest.h>

#include "tests/devices/fake_central.h"
#include "tests/devices/task_probe.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

using State = CorvaneModuleCommandState;
using Command = CorvaneModuleCommand;

OstrandControlRecord control(int id, int moduleIndex, OstrandModuleType type = OstrandModuleType::pluma) {
  OstrandControlRecord r;
  r.controlId = id;
  r.moduleIndex = moduleIndex;
  r.moduleType = type;
  r.present = true;
  r.online = true;
  return r;
}

ModuleCommandArgs withPin(std::optional<int> pin) {
  ModuleCommandArgs a;
  a.pin = pin;
  return a;
}

ModuleCommandArgs withPower(int power) {
  ModuleCommandArgs a;
  a.power = power;
  return a;
}

class OstrandClientTest : public ::testing::Test {
 protected:
  // Declared first because central and client are built from it; members are destroyed in reverse
  // order, so the loop outlives both.
  ManualLoop loop;
  std::shared_ptr<FakeCentral> central = std::make_shared<FakeCentral>(loop);
  std::vector<std::string> logs;
  std::unique_ptr<OstrandClient> client = std::make_unique<OstrandClient>(
      loop, central, nullptr, nullptr, [this](const std::string& line) { logs.push_back(line); });
  std::vector<CorvaneModuleCommandResult> emitted;

  void SetUp() override {
    // Collects results in the order the client announces them, which the separate probes cannot
    // show.
    client->addResultListener([this](const CorvaneModuleCommandResult& r) { emitted.push_back(r); });
  }

  // Links to hub-1 and drops the frames written on the way, so a test counts only its own. The
  // control list request among them has already used sequence 1, so the next command takes 2.
  void connect() {
    auto connecting = probe(client->connectToDevice("hub-1", OstrandDeviceKind::central));
    loop.runUntilIdle();
    ASSERT_TRUE(connecting.done());
    ASSERT_TRUE(connecting.value());
    central->writes.clear();
  }

  // Starts the command without turning the loop. The probe is done on return only if the client
  // decides at once, as with a rejected pin; otherwise the caller has to run or advance the loop
  // before reading the value.
  Probe<CorvaneModuleCommandResult> send(Command command, OstrandControlRecord target, ModuleCommandArgs args = {}) {
    return probe(client->sendModuleCommand(command, target, args));
  }
};

TEST_F(OstrandClientTest, WithoutAnAdapterEveryCommandFailsDeliveryAndNothingIsWritten) {
  central->available = BluetoothLeAvailability::noAdapter;
  auto connecting = probe(client->connectToDevice("hub-1", OstrandDeviceKind::central));
  loop.runUntilIdle();
  EXPECT_FALSE(connecting.value());
  EXPECT_EQ(client->unavailableReason(), "no adapter");
  EXPECT_EQ(client->connectionState(), OstrandConnectionState::disconnected);
  EXPECT_FALSE(client->isHubConnected());

  auto drive = send(Command::drive, control(1, 1), withPower(500));
  loop.runUntilIdle();
  ASSERT_TRUE(drive.done());
  EXPECT_EQ(drive.value().state, State::deliveryFailed);
  EXPECT_TRUE(central->writes.empty());

  // A client built with no central at all must answer like one whose machine lacks an adapter,
  // rather than dereference the null pointer.
  OstrandClient noCentral(loop, nullptr);
  EXPECT_EQ(noCentral.unavailableReason(), "no adapter");
  auto alone = probe(noCentral.sendModuleCommand(Command::coast, control(1, 1), {}));
  loop.runUntilIdle();
  EXPECT_EQ(alone.value().state, State::deliveryFailed);
}

TEST_F(OstrandClientTest, ServoCommandsWithoutAValidPinAreRejectedAtOnceAndTakeNoSequence) {
  // No pin, 255 and -1 are all refused; 255 would still fit in an unsigned byte, so the check has
  // to be more than a size test.
  for (std::optional<int> pin : {std::optional<int>{}, std::optional<int>{255}, std::optional<int>{-1}}) {
    auto move = send(Command::servoMove, control(3, 2, OstrandModuleType::servo), withPin(pin));
    ASSERT_TRUE(move.done());  // no loop turn needed
    EXPECT_EQ(move.value().state, State::rejected);
  }
  // A rejection reaches the listeners too, one for each of the three pins.
  EXPECT_EQ(emitted.size(), 3u);
  // Getting 1 proves that the rejected moves used no number. The call itself takes 1.
  EXPECT_EQ(client->nextFrameSequence(), 1);
  // A stop needs no pin: it gets past the argument check and fails only because there is no link.
  auto stop = send(Command::servoStop, control(3, 2, OstrandModuleType::servo), withPin(std::nullopt));
  loop.runUntilIdle();
  EXPECT_EQ(stop.value().state, State::deliveryFailed);
}

TEST_F(OstrandClientTest, AStopOvertakesQueuedCommandsOfItsModuleOnly) {
  // All three are sent before the loop turns, so the first drive is still queued when the coast
  // for module 1 arrives. Module 2's drive must not be superseded, and ends as deliveryFailed
  // simply because nothing is connected.
  auto drive = send(Command::drive, control(1, 1), withPower(400));
  auto other = send(Command::drive, control(2, 2), withPower(400));
  auto coast = send(Command::coast, control(1, 1));
  loop.runUntilIdle();
  EXPECT_EQ(drive.value().state, State::supersededByStop);
  EXPECT_EQ(other.value().state, State::deliveryFailed);
  EXPECT_EQ(coast.value().state, State::deliveryFailed);
  // The coast was written (its result emitted) before the queued drive's turn came.
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_EQ(emitted[0].command, Command::coast);
}

TEST_F(OstrandClientTest, SequenceNumbersWrapToOneAndSkipPendingCommands) {
  connect();
  central->ackPolicy = FakeCentral::AckPolicy::drop;
  auto pending = send(Command::drive, control(1, 1), withPower(100));  // takes sequence 2 (1 went to the list)
  loop.runUntilIdle();
  ASSERT_FALSE(pending.done());
  // Takes 3 to 65535, the rest of the 16-bit range. The next number is then 1, not 0, and the one
  // after it jumps over 2, because reusing the number of a command still waiting would make its
  // acknowledgement ambiguous.
  for (int i = 3; i <= 65535; ++i) (void)client->nextFrameSequence();
  EXPECT_EQ(client->nextFrameSequence(), 1);
  EXPECT_EQ(client->nextFrameSequence(), 3);  // 2 is still pending
  // The dropped acknowledgement never comes, so only the expiry time ends the command.
  loop.advance(OstrandClient::kCommandExpiryMs);
  EXPECT_EQ(pending.value().state, State::expired);
}

TEST_F(OstrandClientTest, ConnectedCommandsAreWrittenInOrderAndConfirmedByTheModule) {
  // Set before connecting, so that the client has two controls to list once the link is up.
  central->controlNotifications = {{0x82, 4, 1, 1, 0x07, 90}, {0x82, 5, 2, 2, 0x03, 0}};
  // Connects by hand because `connect()` would clear the list request that is checked below.
  auto connecting = probe(client->connectToDevice("hub-1", OstrandDeviceKind::central));
  loop.runUntilIdle();
  ASSERT_TRUE(connecting.value());
  EXPECT_TRUE(client->isHubConnected());
  ASSERT_EQ(client->controls().size(), 2u);
  EXPECT_EQ(client->controls()[0].batteryPercent, 90);
  ASSERT_EQ(central->writes.size(), 1u);  // the control list request
  EXPECT_EQ(central->writes[0].bytes, encodeOstrandCommand(OstrandCommand::requestControlList, 1));
  EXPECT_EQ(central->writes[0].characteristic, kOstrandCommandCharacteristicUuid);

  central->ackDelayMs = 50;
  auto first = send(Command::drive, client->controls()[0], withPower(0));
  auto second = send(Command::setRampRates, client->controls()[0], withPower(20));
  // 200 ms covers both 50 ms acknowledgement delays, even if the second command is written only
  // after the first is confirmed (100 ms).
  loop.advance(200);
  EXPECT_EQ(first.value().state, State::confirmedByModule);
  EXPECT_EQ(second.value().state, State::confirmedByModule);
  ASSERT_EQ(central->writes.size(), 3u);
  // In a written frame, index 9 holds the command and, for a drive, index 11 holds the power as a
  // signed byte.
  EXPECT_EQ(central->writes[1].bytes[9], static_cast<std::uint8_t>(Command::drive));
  EXPECT_EQ(static_cast<std::int8_t>(central->writes[1].bytes[11]), 50);  // drive power 0 scales to 50
  EXPECT_EQ(central->writes[2].bytes[9], static_cast<std::uint8_t>(Command::setRampRates));
}

TEST_F(OstrandClientTest, NotificationsDroppedCorruptedRejectedSplitOrReordered) {
  connect();
  const auto target = control(1, 1);
  struct Case {
    FakeCentral::AckPolicy policy;
    State expected;
  };
  // The same drive is sent under each policy. A corrupted answer counts as none, so it ends like a
  // dropped one, while an answer split into pieces must be put together again and confirm.
  for (const Case c : {Case{FakeCentral::AckPolicy::drop, State::expired},
                       Case{FakeCentral::AckPolicy::corrupt, State::expired},
                       Case{FakeCentral::AckPolicy::reject, State::rejected},
                       Case{FakeCentral::AckPolicy::split, State::confirmedByModule}}) {
    central->ackPolicy = c.policy;
    auto result = send(Command::drive, target, withPower(300));
    // Waits beyond the expiry in every case, so each command has ended before the next is sent and
    // none queues behind an older one.
    loop.advance(OstrandClient::kCommandExpiryMs + 100);
    ASSERT_TRUE(result.done());
    EXPECT_EQ(result.value().state, c.expected) << static_cast<int>(c.policy);
  }
  EXPECT_FALSE(logs.empty());  // the corrupted notification was refused and logged

  // Two acknowledgements arriving in the opposite order still confirm their own commands: a
  // stop of another module goes past the queue while a drive waits for its answer.
  central->ackPolicy = FakeCentral::AckPolicy::hold;
  auto a = send(Command::drive, target, withPower(300));
  // Lets the drive be written first, so it is already waiting for its answer when the stop is
  // sent.
  loop.runUntilIdle();
  auto b = send(Command::servoStop, control(3, 3, OstrandModuleType::servo), withPin(1));
  loop.runUntilIdle();
  // Two held answers show that the stop was written without waiting for the drive to be confirmed.
  ASSERT_EQ(central->heldAcks.size(), 2u);
  central->releaseHeldReversed("hub-1");
  loop.runUntilIdle();
  EXPECT_EQ(a.value().state, State::confirmedByModule);
  EXPECT_EQ(b.value().state, State::confirmedByModule);
  EXPECT_EQ(a.value().command, Command::drive);
  EXPECT_EQ(b.value().command, Command::servoStop);
}

TEST_F(OstrandClientTest, LosingTheLinkFailsPendingCommandsAndForgetsTheControls) {
  central->controlNotifications = {{0x82, 4, 1, 1, 0x07, 90}};
  connect();
  loop.runUntilIdle();
  ASSERT_EQ(client->controls().size(), 1u);
  // With the answer dropped, the drive is still pending when the link goes.
  central->ackPolicy = FakeCentral::AckPolicy::drop;
  auto pending = send(Command::drive, client->controls()[0], withPower(300));
  loop.runUntilIdle();
  central->dropLink("hub-1");
  // No time is advanced here, so the failure comes from the lost link and not from expiry.
  loop.runUntilIdle();
  EXPECT_EQ(pending.value().state, State::deliveryFailed);
  EXPECT_TRUE(client->controls().empty());
  EXPECT_EQ(client->connectionState(), OstrandConnectionState::disconnected);
}

TEST_F(OstrandClientTest, StateChangesNotifyAndDisconnectKeepsOrResetsTheKind) {
  int notified = 0;
  client->addListener([&] { ++notified; });
  client->setConnectionState(OstrandConnectionState::idle);
  EXPECT_EQ(notified, 1);

  connect();
  // With both flags false the link stays up and the kind is forgotten; the call without arguments
  // further down does the reverse, ending the link and keeping the kind.
  client->disconnect(false, false);
  EXPECT_EQ(client->connectionState(), OstrandConnectionState::connected);
  EXPECT_EQ(client->deviceKind(), OstrandDeviceKind::unknown);
  EXPECT_FALSE(client->isHubConnected());  // linked, but of no known kind
  // Connecting again restores the central kind, so the next disconnect has a kind to keep.
  connect();
  client->disconnect();
  EXPECT_EQ(client->connectionState(), OstrandConnectionState::disconnected);
  EXPECT_EQ(client->deviceKind(), OstrandDeviceKind::central);
  EXPECT_EQ(central->calls.back(), "disconnect:hub-1");
}

TEST_F(OstrandClientTest, KeepAliveWritesAnEmptyFrameOnlyWhenTheLinkIsIdle) {
  connect();
  client->setSessionWanted(true);
  // `connect()` left the write record empty, so the single frame counted here is the keep-alive.
  // Its 10 bytes end before index 11, where a drive carries its power.
  loop.advance(OstrandClient::kKeepAliveMs);
  ASSERT_EQ(central->writes.size(), 1u);
  EXPECT_EQ(central->writes[0].bytes.size(), 10u);
  EXPECT_EQ(central->writes[0].bytes[8], 0);
}

TEST_F(OstrandClientTest, DestroyingTheClientEndsItsWaitingCommands) {
  connect();
  central->ackPolicy = FakeCentral::AckPolicy::drop;
  auto pending = send(Command::drive, control(1, 1), withPower(300));
  // The second drive for the same module waits behind the unanswered first, so destruction meets
  // both a pending and a queued command. Both must get a result, or whoever awaits them would wait
  // forever.
  auto queued = send(Command::drive, control(1, 1), withPower(300));
  loop.runUntilIdle();
  client.reset();
  // Runs what the loop still holds after the client is gone, so leftover timers get their turn
  // too.
  loop.advanceUntilIdle();
  EXPECT_EQ(pending.value().state, State::deliveryFailed);
  EXPECT_EQ(queued.value().state, State::deliveryFailed);
}

}  // namespace
}  // namespace corvane
