/*
 * Builds a show computer for tests, with its sockets, stores, network and clock all held in
 * memory. SetUp makes the host through makeHost, a test moves time by hand with settle, and
 * TearDown runs the host's shutdown on the same loop. The stores, hub and show belong to the
 * fixture, so a test can call makeHost again and the new host is given the same ones.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/remote/remote_host_controller.h"
#include "base/async.h"
#include "fake_show_control.h"
#include "fake_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {

// The address a show computer advertises in these tests; the in-memory sockets route by
// port alone, so a code naming it reaches the host.
class FixedNetwork : public NetworkInfo {
 public:
  explicit FixedNetwork(std::optional<std::string> address) : _address(std::move(address)) {}
  std::optional<std::string> wifiIPv4() override { return _address; }
  std::vector<InterfaceAddress> interfaceAddresses() override { return {}; }

 private:
  std::optional<std::string> _address;
};

// One show computer on a manual loop over in-memory sockets, and the second device's stores.
struct ScreenFixture : ::testing::Test {
  // Declared first, so it is destroyed last: the hub and the host are both built on this loop.
  ManualLoop loop;
  std::shared_ptr<FakeSocketHub> hub = std::make_shared<FakeSocketHub>(loop);
  std::shared_ptr<MemorySecretStore> hostSecrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemoryPreferenceStore> hostPrefs = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<MemorySecretStore> deviceSecrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<MemoryPreferenceStore> devicePrefs = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeShowControl> show = std::make_shared<FakeShowControl>();
  // Copied into the network when makeHost runs, so a later change needs another makeHost to reach
  // a host.
  std::optional<std::string> advertised = "192.168.1.7";
  std::unique_ptr<RemoteHostController> host;

  void SetUp() override { makeHost(); }
  void makeHost() {
    RemoteServerOptions options;
    options.port = 8765;
    host = std::make_unique<RemoteHostController>(loop, hub, hostSecrets, std::make_shared<FixedNetwork>(advertised),
                                                  hostPrefs, options);
    host->installShowControl(show);
    show->playlist.cues = {{"c1", "Intro", ""}, {"c2", "Storm", ""}, {"c3", "Bow", ""}};
    show->playlist.currentCueId = "c1";
    show->hangLoop = &loop;
  }
  void TearDown() override {
    if (host) {
      // Shutdown is asynchronous: spawn starts it, and the advance gives it 100 ms of loop time
      // before the members go.
      spawn(host->shutdown());
      loop.advance(100);
    }
  }
  void settle(Millis ms = 50) { loop.advance(ms); }
};

}  // namespace corvane
