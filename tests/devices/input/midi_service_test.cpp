/*
 * Runs MidiService against a scripted platform input and checks the trigger keys, log lines,
 * connect calls and stored device id that result. The fake keeps the callbacks the service
 * subscribes, so a test plays a MIDI message or a set-up change by calling platform.message or
 * platform.setup; both are empty until the service has subscribed and again once the subscription
 * ends. The fixture builds the service on the first call of service(), which leaves room to seed
 * the prefs and the device list before it. The id of the chosen device outlasts an unplugging but
 * not an explicit disconnect.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "app/devices/input/midi_service.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

// The platform's MIDI input, scripted: a device list, a connect log and the two streams.
class FakeMidiInput final : public MidiInput {
 public:
  bool available() const override { return isAvailable; }
  std::string unavailableReason() const override { return isAvailable ? "" : "no MIDI"; }
  std::vector<MidiDevice> devices() override {
    if (failList) throw std::runtime_error("list failed");
    return listed;
  }
  // A failing connect throws before it records anything, so calls lists successful connections
  // only.
  void connect(const MidiDevice& d) override {
    if (failConnect) throw std::runtime_error("busy");
    calls.push_back("connect " + d.id);
  }
  void disconnect(const MidiDevice& d) override { calls.push_back("disconnect " + d.id); }
  // The counter is needed because a second subscription would replace the first callback and
  // otherwise go unnoticed.
  Subscription onMessage(std::function<void(const std::vector<std::uint8_t>&)> fn) override {
    ++messageSubscriptions;
    message = std::move(fn);
    // Ending the subscription empties the callback, which lets a test see that the service has let
    // go. The fake must outlive the subscription, as this lambda writes to it.
    return Subscription([this] { message = nullptr; });
  }
  Subscription onSetupChanged(std::function<void()> fn) override {
    setup = std::move(fn);
    return Subscription([this] { setup = nullptr; });
  }

  bool isAvailable = true;
  bool failList = false;
  bool failConnect = false;
  std::vector<MidiDevice> listed;
  std::vector<std::string> calls;
  int messageSubscriptions = 0;
  std::function<void(const std::vector<std::uint8_t>&)> message;
  std::function<void()> setup;
};

const MidiDevice kA{"a-id", "Pedal A"};
const MidiDevice kB{"b-id", "Keys B"};

class MidiServiceTest : public ::testing::Test {
 protected:
  // Repeated calls return the same object, so two calls of service().initialize() test one
  // instance initialised twice.
  MidiService& service() {
    if (!_service) {
      _service = std::make_unique<MidiService>(
          &platform, prefs, [this](const std::string& k) { keys.push_back(k); },
          [this](std::string_view, std::string_view m) { lines.emplace_back(m); });
    }
    return *_service;
  }
  bool logged(const std::string& m) const { return std::find(lines.begin(), lines.end(), m) != lines.end(); }

  // platform and prefs stand before _service so that they are destroyed after it: a subscription
  // released by the service still writes to the platform.
  FakeMidiInput platform;
  MemoryPreferenceStore prefs;
  std::vector<std::string> keys;
  std::vector<std::string> lines;
  std::unique_ptr<MidiService> _service;
};

TEST(MidiTriggerKeys, ComeFromTheFirstMessageOfAPacket) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    Bytes bytes;
    std::optional<std::string> key;
  };
  // The upper half of the first byte selects the kind and the lower half, the channel, is dropped:
  // 0x93 0x3C 0x64 gives "midi:NOTE:60". A note-on with velocity 0 counts as a release and gives
  // no key. A controller fires from 64 upwards, so 0x40 gives a key and 0x3F does not. Notes need
  // two data bytes and a program change needs one. In a packet with two notes the second is
  // ignored.
  for (const Case& c : std::vector<Case>{{{0x93, 0x3C, 0x64}, "midi:NOTE:60"},
                                         {{0x90, 0x3C, 0x00}, std::nullopt},
                                         {{0x80, 0x3C, 0x40}, std::nullopt},
                                         {{0xB0, 0x07, 0x40}, "midi:CC:7"},
                                         {{0xB0, 0x07, 0x3F}, std::nullopt},
                                         {{0xC5, 0x0A}, "midi:PC:10"},
                                         {{0xC0}, std::nullopt},
                                         {{0x90, 0x3C}, std::nullopt},
                                         {{0x3C, 0x64}, std::nullopt},
                                         {{0xE0, 0x00, 0x40}, std::nullopt},
                                         {{0xF8}, std::nullopt},
                                         {{0x90, 0x3C, 0x64, 0x90, 0x3E, 0x64}, "midi:NOTE:60"},
                                         {{}, std::nullopt}}) {
    EXPECT_EQ(MidiService::triggerKeyOf(c.bytes), c.key) << c.bytes.size();
  }
}

TEST_F(MidiServiceTest, MessagesBecomeKeysAndMalformedOnesAreLoggedNeverRun) {
  service().initialize();
  service().initialize();
  EXPECT_EQ(platform.messageSubscriptions, 1);
  platform.message({0x91, 60, 100});
  // A note-off is well formed: it gives no key and is not logged as malformed either, which the
  // count of 2 below confirms.
  platform.message({0x81, 60, 0});
  platform.message({0x90, 60});
  // This packet starts with a data byte instead of a status byte, so no kind can be read from it.
  platform.message({0x3C, 0x64, 0x00});
  EXPECT_EQ(keys, (std::vector<std::string>{"midi:NOTE:60"}));
  EXPECT_TRUE(logged("Mensagem MIDI malformada ignorada: 0x90 0x3C"));
  EXPECT_TRUE(logged("Mensagem MIDI malformada ignorada: 0x3C 0x64 0x00"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("malformada") != std::string::npos; }), 2);
}

TEST_F(MidiServiceTest, ASavedDevicePluggedInLaterConnectsOnTheSetUpChange) {
  prefs.setText("midi_selected_device_id", "a-id");
  // The device list is still empty, so the saved id matches nothing. It has to stay in the prefs
  // for the later reconnection.
  service().initialize();
  EXPECT_TRUE(logged("Dispositivo salvo (a-id) não encontrado — aguardando reconexão"));
  EXPECT_EQ(prefs.getText("midi_selected_device_id"), "a-id");
  // The saved device is listed second, so connecting to whatever comes first would be noticed.
  platform.listed = {kB, kA};
  platform.setup();
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"connect a-id"}));
  EXPECT_EQ(service().connectedDevice(), kA);
  EXPECT_TRUE(logged("Conectado: Pedal A (a-id)"));
}

TEST_F(MidiServiceTest, ASetUpChangeKeepsAConnectedListedDeviceAndForgetsAnUnpluggedOne) {
  platform.listed = {kA};
  service().initialize();
  service().connect(kA);
  // Clearing the log drops the first connect, so what follows is only the reaction to the set-up
  // change.
  platform.calls.clear();
  platform.listed = {kA, kB};
  platform.setup();
  EXPECT_TRUE(platform.calls.empty()) << "no disconnect and reconnect mid-show";

  // The connected device is gone and another is present. The service releases the old one and does
  // not switch to the newcomer.
  platform.listed = {kB};
  platform.setup();
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"disconnect a-id"}));
  EXPECT_FALSE(service().connectedDevice());
  EXPECT_EQ(prefs.getText("midi_selected_device_id"), "a-id") << "the choice is remembered";
  platform.listed = {kB, kA};
  platform.setup();
  EXPECT_EQ(platform.calls.back(), "connect a-id");
}

TEST_F(MidiServiceTest, ConnectingBDropsAAndDisconnectForgets) {
  platform.listed = {kA, kB};
  service().connect(kA);
  service().connect(kB);
  // The old device is released before the new one is opened, so the two are not connected at the
  // same time.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"connect a-id", "disconnect a-id", "connect b-id"}));
  EXPECT_EQ(prefs.getText("midi_selected_device_id"), "b-id");
  service().disconnect();
  EXPECT_FALSE(prefs.containsKey("midi_selected_device_id"));
  // The stored id is already gone, so only the write count could reveal a needless write.
  const int writes = prefs.writeCount();
  service().disconnect();
  EXPECT_EQ(prefs.writeCount(), writes) << "nothing connected: nothing written";

  // A connect that throws is logged instead of passed on, and leaves no device id stored.
  platform.failConnect = true;
  service().connect(kA);
  EXPECT_TRUE(logged("Erro ao conectar Pedal A: busy"));
  EXPECT_FALSE(prefs.containsKey("midi_selected_device_id"));
  platform.failList = true;
  EXPECT_TRUE(service().listDevices().empty());
  EXPECT_TRUE(logged("Erro ao listar dispositivos: list failed"));
}

TEST_F(MidiServiceTest, WithoutMidiNothingIsSubscribedAndDisposeEndsTheStreams) {
  platform.isAvailable = false;
  service().initialize();
  EXPECT_TRUE(logged("Sem MIDI: no MIDI"));
  EXPECT_FALSE(platform.message);
  EXPECT_TRUE(service().listDevices().empty());

  // Both callbacks are left empty, so connecting and disposing must work with nobody to log to.
  MidiService other(&platform, prefs, {}, {});
  platform.isAvailable = true;
  platform.listed = {kA};
  other.initialize();
  other.connect(kA);
  other.dispose();
  // This is checked while other still exists, so it is dispose() and not the destructor that ended
  // the streams.
  EXPECT_FALSE(platform.message);
  EXPECT_FALSE(platform.setup);
  EXPECT_EQ(platform.calls.back(), "disconnect a-id");
}

}  // namespace
}  // namespace corvane
