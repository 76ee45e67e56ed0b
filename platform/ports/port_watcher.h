#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "base/loop.h"
#include "platform/api/device_notifications.h"
#include "platform/api/plugin_registry.h"

class QFileSystemWatcher;

namespace corvane {

// Device arrival and removal from the device folder: the kernel tells through inotify when
// a node appears or goes (QFileSystemWatcher on the folders), and a scan every 2 s catches
// what a watch misses (a folder that did not exist yet, a watch limit reached). Serial lines
// are tty{USB,ACM}*, HID devices hidraw*, MIDI ports snd/midi*. Loop thread only.
class PortWatcher final : public DeviceNotifications, public Plugin {
 public:
  static constexpr Millis kScanIntervalMs = 2000;

  // `deviceRoot`: "/dev" in the product, a folder of the test's own in tests.
  PortWatcher(Loop& loop, std::string deviceRoot = "/dev", bool watchFolders = true);
  ~PortWatcher() override;

  PluginRole role() const override { return PluginRole::DeviceNotifications; }
  bool available() const override { return true; }

  // Watching starts with the first handler, on the loop that is current then (the
  // application's, not the launcher's).
  void setHandler(std::function<void(const DevicePortChange&)> handler) override;
  std::vector<std::string> presentPorts() const override { return {_present.begin(), _present.end()}; }

  // Compares the folder with what was there and reports the differences.
  void rescan();

 private:
  std::set<std::string> scan() const;
  void start();

  Loop& _loop;
  std::string _root;
  std::set<std::string> _present;
  std::function<void(const DevicePortChange&)> _handler;
  bool _watchFolders;
  bool _started = false;
  Timer _timer;
  std::unique_ptr<QFileSystemWatcher> _watcher;
};

}  // namespace corvane
