#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/async.h"
#include "app/shell/bluetooth_warmup_service.h"
#include "app/shell/cloud_core.h"
#include "app/shell/device_performance_service.h"
#include "app/shell/usage_analytics_service.h"
#include "app/shell/wakelock_controller.h"
#include "platform/api/keep_awake.h"
#include "platform/standins/standin_plugin.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

TEST(DevicePerformanceTest, EveryMachineIsUltraWithTheConstantLimits) {
  DevicePerformanceService service;
  const AdaptiveConfig before = service.adaptiveConfig();
  service.initialize();
  EXPECT_EQ(service.adaptiveConfig(), before);
  EXPECT_EQ(service.tier(), PerformanceTier::ultra);
  EXPECT_EQ(toString(*service.tier()), "PerformanceTier.ultra");
  const AdaptiveConfig c = service.adaptiveConfig();
  EXPECT_EQ(c.maxPlayers, 12);
  EXPECT_EQ(c.preloadTimeoutMs, 8000);
  EXPECT_TRUE(c.parallelPreload);
  EXPECT_EQ(c.lookAhead, 3);
  EXPECT_TRUE(c.visionEnabled);
  EXPECT_FALSE(c.aggressiveCleanup);
  EXPECT_EQ(service.deviceInfo()->totalRamMb, 16384);
}

TEST(DevicePerformanceTest, FailedDetectionIsHighAndTheFirstResultStays) {
  int calls = 0;
  DevicePerformanceService service([&]() -> DeviceInfo {
    ++calls;
    throw std::runtime_error("no sysinfo");
  });
  service.initialize();
  service.initialize();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(service.initialized());
  EXPECT_EQ(service.tier(), PerformanceTier::high);
  EXPECT_EQ(service.adaptiveConfig(), AdaptiveConfig{});
}

TEST(DevicePerformanceTest, TheTuningInitializesAndSaysTheTierTheHomeScreenLogs) {
  DevicePerformanceService detected;
  DevicePerformanceService failed([]() -> DeviceInfo { throw std::runtime_error("no sysinfo"); });
  for (auto [service, summary] : {std::pair{&detected, "Tier: PerformanceTier.ultra, MaxPlayers: 12, Vision: true"},
                                  std::pair{&failed, "Tier: PerformanceTier.high, MaxPlayers: 12, Vision: true"}}) {
    const MachineTuning tuning = service->tuneToMachine();
    EXPECT_TRUE(service->initialized());
    EXPECT_EQ(tuning.summary, summary);
    EXPECT_EQ(tuning.config, service->adaptiveConfig());
    EXPECT_EQ(tuning.playTimeoutMs, 5000);
  }
}

TEST(DevicePerformanceTest, DeviceInfoText) {
  DeviceInfo info{16384, 8192, 8, true};
  EXPECT_EQ(info.toString(), "DeviceInfo(RAM: 16384MB, available: 8192MB, cores: 8, 64bit: true)");
}

class WakelockTest : public ::testing::Test {
 protected:
  WakelockTest() {
    WakelockController::Options o;
    o.isInUse = [this] { return inUse; };
    o.toggle = [this](bool on) { return record(on); };
    o.log = [this](const std::string& line) { lines.push_back(line); };
    controller = std::make_unique<WakelockController>(loop, std::move(o));
  }
  Task<void> record(bool on) {
    switches.push_back(on);
    co_return;
  }

  ManualLoop loop;
  bool inUse = false;
  std::vector<bool> switches;
  std::vector<std::string> lines;
  std::unique_ptr<WakelockController> controller;
};

TEST_F(WakelockTest, StaysOnThirtySecondsAfterTheLastUse) {
  inUse = true;
  controller->refresh();
  loop.runUntilIdle();
  EXPECT_TRUE(controller->enabled());
  inUse = false;
  controller->refresh();
  loop.advance(10'000);
  controller->refresh();  // must not restart the 30 s
  loop.advance(19'999);
  EXPECT_TRUE(controller->enabled());
  loop.advance(1);
  EXPECT_FALSE(controller->enabled());
  EXPECT_THAT(switches, ::testing::ElementsAre(true, false));
  EXPECT_THAT(lines, ::testing::ElementsAre("Ativado (recurso ao vivo em uso)", "Desativado (30s sem áudio)"));
}

TEST_F(WakelockTest, UseResumingBeforeTheReleaseKeepsItOn) {
  inUse = true;
  controller->refresh();
  inUse = false;
  controller->refresh();
  loop.advance(20'000);
  inUse = true;
  controller->refresh();  // cancels the pending release
  EXPECT_FALSE(controller->releasePending());
  loop.advance(60'000);
  EXPECT_TRUE(controller->enabled());
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(WakelockTest, TimerFindingUseAgainLeavesItOn) {
  inUse = true;
  controller->refresh();
  inUse = false;
  controller->refresh();
  loop.advance(20'000);
  inUse = true;  // no refresh this time
  loop.advance(10'000);
  EXPECT_TRUE(controller->enabled());
  EXPECT_FALSE(controller->releasePending());
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(WakelockTest, ReleaseSwitchesOffAtOnceAndTheTimerNeverFires) {
  inUse = true;
  controller->refresh();
  inUse = false;
  controller->refresh();
  auto release = controller->release();
  release.start();
  EXPECT_TRUE(release.done());
  EXPECT_FALSE(controller->enabled());
  loop.advance(60'000);
  loop.runUntilIdle();
  EXPECT_THAT(switches, ::testing::ElementsAre(true, false));
  EXPECT_EQ(lines.size(), 1u);  // the release is not the timer's line
}

TEST_F(WakelockTest, AFailingPlatformSwitchIsNotAnUncaughtError) {
  int uncaught = 0;
  setTaskErrorHandler([&](std::exception_ptr) { ++uncaught; });
  WakelockController::Options o;
  o.isInUse = [] { return true; };
  o.toggle = [](bool) -> Task<void> { throw std::runtime_error("bus down"); };
  WakelockController failing(loop, std::move(o));
  failing.refresh();
  loop.runUntilIdle();
  setTaskErrorHandler(nullptr);
  EXPECT_EQ(uncaught, 0);
  EXPECT_TRUE(failing.enabled());
}

TEST(UsageAnalyticsTest, ClosedGateSendsNothing) {
  UsageAnalyticsService analytics;
  int sent = 0;
  int notified = 0;
  analytics.setSenderForTesting([&](const std::string&, const UsageAnalyticsService::Parameters&) -> Task<void> {
    ++sent;
    co_return;
  });
  auto sub = analytics.addListener([&] { ++notified; });
  auto init = analytics.initialize();
  init.start();
  EXPECT_TRUE(analytics.initialized());
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(analytics.enabled());
  EXPECT_FALSE(analytics.shouldAskConsent());
  auto consent = analytics.setConsent(true);
  consent.start();
  EXPECT_FALSE(analytics.enabled());
  for (int i = 0; i < 100; ++i) {
    auto t = analytics.logCueTriggered("audio");
    t.start();
    EXPECT_TRUE(t.done());
  }
  EXPECT_EQ(sent, 0);
  EXPECT_FALSE(analytics.collectionEnabled());
}

TEST(CloudCoreTest, OfflineStandInAndTheKeyStaysOutOfEveryText) {
  CloudCoreOptions options{"AIzaSecretKeyThatMustNeverBeLogged00000",
                           "1:23:web:45",
                           "23",
                           "corvane-prod",
                           "corvane-prod.example",
                           "corvane-prod.bucket"};
  int lookups = 0;
  CloudCore core(
      [&]() -> std::shared_ptr<Plugin> {
        ++lookups;
        return std::make_shared<StandInPlugin>(PluginRole::CloudCore, "cloud services are offline in this build");
      },
      options);
  for (int i = 0; i < 2; ++i) {
    auto t = core.initializeCloudCore();
    t.start();
    ASSERT_TRUE(t.done());
  }
  EXPECT_EQ(lookups, 1);  // looked up once, then cached
  ASSERT_TRUE(core.app());
  EXPECT_FALSE(core.app()->online);
  EXPECT_EQ(core.app()->projectId, "corvane-prod");
  EXPECT_EQ(core.app()->offlineReason.find(options.apiKey), std::string::npos);
  const std::string description = options.redactedDescription();
  EXPECT_EQ(description.find(options.apiKey), std::string::npos);
  EXPECT_NE(description.find("apiKey: <set>"), std::string::npos);
  EXPECT_NE(description.find("projectId: corvane-prod"), std::string::npos);
}

TEST(CloudCoreTest, OptionsComeFromTheEnvironmentWithEmptyDefaults) {
  unsetenv("CORVANE_CLOUD_API_KEY");
  setenv("CORVANE_CLOUD_PROJECT_ID", "show-project", 1);
  const auto options = CloudCoreOptions::fromEnvironment();
  unsetenv("CORVANE_CLOUD_PROJECT_ID");
  EXPECT_EQ(options.apiKey, "");
  EXPECT_EQ(options.projectId, "show-project");
  EXPECT_EQ(options.redactedDescription().find("apiKey: <empty>"), 0u + std::string("CloudCoreOptions(").size());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(BluetoothWarmupTest, OnlyResumingLogsAndNoRouteApplies) {
  std::vector<std::string> lines;
  BluetoothWarmupService service(
      [&](const std::string& tag, const std::string& m) { lines.push_back(tag + " " + m); },
      [&](const std::string& tag, const std::string& m) { lines.push_back("E " + tag + m); });
  service.onAppResumed("paused");
  EXPECT_TRUE(lines.empty());
  service.onAppResumed("resumed");
  service.dispose();
  EXPECT_FALSE(service.bluetoothRouteActive());
  EXPECT_THAT(lines, ::testing::ElementsAre("BT_WARMUP App resumed: verificando keep-alive",
                                            "BT_ROUTE Desktop: A2DP não aplicável", "BT_WARMUP Service disposed"));
}

}  // namespace
}  // namespace corvane
