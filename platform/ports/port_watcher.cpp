/*
 * Reports device nodes that appear in or vanish from a folder and its "snd" subfolder. Each rescan
 * lists the known kinds of nodes, compares the set with the previous one and calls the handler for
 * each difference. Folder notifications and a repeating timer both lead to the same rescan, so a
 * change seen by one is not reported again by the other.
 */
#include "platform/ports/port_watcher.h"

#include <QFileSystemWatcher>
#include <QString>

#include <optional>

#include <filesystem>
#include <system_error>

namespace corvane {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The port kind of a node name relative to the device folder, or none.
std::optional<DevicePortChange::Port> portOf(const std::string& name) {
  if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM")) return DevicePortChange::Port::serial;
  if (startsWith(name, "hidraw")) return DevicePortChange::Port::hid;
  if (startsWith(name, "snd/midi")) return DevicePortChange::Port::midi;
  return std::nullopt;
}

}  // namespace

PortWatcher::PortWatcher(Loop& loop, std::string deviceRoot, bool watchFolders)
    : _loop(loop), _root(std::move(deviceRoot)), _watchFolders(watchFolders) {
  // Lets presentPorts() answer before a handler is set.
  _present = scan();
}

// An empty handler silences the reports but does not stop the scans, so the list stays current.
void PortWatcher::setHandler(std::function<void(const DevicePortChange&)> handler) {
  _handler = std::move(handler);
  if (_handler && !_started) start();
}

void PortWatcher::start() {
  _started = true;
  // Sets a fresh baseline: ports that came or went since construction are not reported.
  _present = scan();
  _timer = _loop.every(kScanIntervalMs, [this] { rescan(); });
  if (_watchFolders) {
    _watcher = std::make_unique<QFileSystemWatcher>();
    const QString root = QString::fromStdString(_root);
    _watcher->addPath(root);
    _watcher->addPath(root + QStringLiteral("/snd"));
    QObject::connect(_watcher.get(), &QFileSystemWatcher::directoryChanged, _watcher.get(), [this] { rescan(); });
  }
}

PortWatcher::~PortWatcher() { _timer.cancel(); }

std::set<std::string> PortWatcher::scan() const {
  std::set<std::string> found;
  for (const char* folder : {"", "snd"}) {
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::path(_root) / folder;
    // A missing or unreadable folder sets `error` and simply adds nothing.
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const std::string name = (std::string(folder).empty() ? "" : std::string(folder) + "/") +
                               it->path().filename().string();
      if (portOf(name)) found.insert(name);
    }
  }
  return found;
}

void PortWatcher::rescan() {
  std::set<std::string> now = scan();
  // Stored before the handler runs, so presentPorts() called from it gives the new list.
  const std::set<std::string> before = std::exchange(_present, now);
  if (!_handler) return;
  auto handler = _handler;  // the handler may replace itself
  // Removals go first: ttyUSB0 replaced by ttyUSB1 gives removed, then arrived. A node that
  // returns under its old name between two scans goes unnoticed. portOf() has a value here because
  // scan() keeps only names with a kind.
  for (const auto& name : before) {
    if (!now.contains(name)) handler({DevicePortChange::Kind::removed, *portOf(name), name});
  }
  for (const auto& name : now) {
    if (!before.contains(name)) handler({DevicePortChange::Kind::arrived, *portOf(name), name});
  }
}

}  // namespace corvane
