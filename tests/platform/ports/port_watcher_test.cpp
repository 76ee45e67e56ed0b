/*
 * Checks which names in a device folder PortWatcher takes for ports, and when it tells of changes.
 * A temporary folder with plain files plays the device folder and a ManualLoop supplies the time,
 * so a scan comes only when the test advances the loop.
 */
#include "platform/ports/port_watcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

void touch(const std::filesystem::path& path) { std::ofstream(path).put('\n'); }

TEST(PortWatcher, ReportsArrivalsAndRemovalsOfPortsOnlyAtItsScan) {
  corvane::testing::TempFolder dev;
  std::filesystem::create_directories(dev.path() / "snd");
  touch(dev.path() / "ttyUSB0");
  touch(dev.path() / "null");
  ManualLoop loop;
  PortWatcher watcher(loop, dev.path().string(), false);
  // ttyUSB0 was there before the watcher, so it belongs to the starting set and is not told as an
  // arrival.
  EXPECT_EQ(watcher.presentPorts(), std::vector<std::string>{"ttyUSB0"});
  std::vector<DevicePortChange> changes;
  watcher.setHandler([&](const DevicePortChange& change) { changes.push_back(change); });

  touch(dev.path() / "hidraw2");
  touch(dev.path() / "snd" / "midiC1D0");
  touch(dev.path() / "tty0");  // not a port of ours
  std::filesystem::remove(dev.path() / "ttyUSB0");
  // One millisecond short of the interval nothing may be told; the next one brings the scan.
  loop.advance(PortWatcher::kScanIntervalMs - 1);
  EXPECT_TRUE(changes.empty());
  loop.advance(1);
  using K = DevicePortChange::Kind;
  using P = DevicePortChange::Port;
  // The removal comes before the arrivals, and a port in a subfolder keeps its relative path.
  EXPECT_EQ(changes, (std::vector<DevicePortChange>{{K::removed, P::serial, "ttyUSB0"},
                                                    {K::arrived, P::hid, "hidraw2"},
                                                    {K::arrived, P::midi, "snd/midiC1D0"}}));
  changes.clear();
  loop.advance(PortWatcher::kScanIntervalMs);
  EXPECT_TRUE(changes.empty());  // nothing new, nothing said
}

TEST(PortWatcher, AMissingDeviceFolderIsNoPortsNotAnError) {
  ManualLoop loop;
  PortWatcher watcher(loop, "/nonexistent-device-folder", false);
  EXPECT_TRUE(watcher.presentPorts().empty());
  // The timed scan must also get over the missing folder.
  loop.advance(PortWatcher::kScanIntervalMs);
}

}  // namespace
}  // namespace corvane
