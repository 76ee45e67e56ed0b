/*
 * Turns a JSON array held in the secret store into a list of devices in memory, and back. A change
 * takes the write lock, makes sure a read has succeeded, builds the next list from the current one
 * and passes it to writeList. Memory and listeners follow only once the store has accepted the
 * text, so a lookup made during a write still sees the old list.
 */
#include "app/remote/authorized_device_store.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/remote/remote_text.h"
#include "base/json.h"

namespace corvane {

namespace {

// A missing key or a value that is not a string reads as empty text. Without an id or a hash the
// entry is dropped; without a name it is kept under the default one.
std::optional<AuthorizedDevice> deviceFromJson(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::string {
    auto it = element.find(key);
    return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  AuthorizedDevice device{text("id"), trimmedText(text("name")), text("secretHash")};
  if (device.id.empty() || device.secretHash.empty()) return std::nullopt;
  if (device.name.empty()) device.name = kDefaultRemoteDeviceName;
  return device;
}

// The keys must stay those deviceFromJson looks up: an id or hash written under another key would
// lose the device at the next read.
std::string listText(const std::vector<AuthorizedDevice>& devices) {
  Json list = Json::array();
  for (const auto& device : devices) {
    Json element = Json::object();
    element["id"] = device.id;
    element["name"] = device.name;
    element["secretHash"] = device.secretHash;
    list.push_back(std::move(element));
  }
  return json::dump(list);
}

}  // namespace

std::string AuthorizedDevice::debugText() const { return "AuthorizedDevice(" + id + ", " + name + ")"; }

AuthorizedDeviceStore::AuthorizedDeviceStore(Loop& loop, std::shared_ptr<SecretStore> secrets)
    : _secrets(std::move(secrets)), _writes(loop) {}

Task<void> AuthorizedDeviceStore::load() {
  if (_loaded) co_return;
  // Set before the first suspension, so a second call made during the read does not start another.
  _loaded = true;
  Task<void> reading = readNow();
  co_await std::move(reading);
}

Task<void> AuthorizedDeviceStore::readNow() {
  Task<SecretReadResult> reading = _secrets->read(kRemoteTeamKey);
  SecretReadResult result = co_await std::move(reading);
  if (result.outcome == SecretReadResult::Outcome::failed) co_return;
  // Set before the value is looked at: a missing entry is a good answer too, and the first device
  // could never be added if it counted as a failure.
  _readOk = true;
  if (result.outcome == SecretReadResult::Outcome::missing || result.value.empty()) co_return;
  auto parsed = json::parse(result.value);
  if (!parsed || !parsed->is_array()) co_return;
  std::vector<AuthorizedDevice> devices;
  for (const auto& element : *parsed) {
    auto device = deviceFromJson(element);
    if (!device) continue;
    bool replaced = false;
    // A repeated id keeps its first place but takes its last content: A1, B, A2 becomes A2, B.
    for (auto& existing : devices)
      if (existing.id == device->id) {
        existing = *device;
        replaced = true;
      }
    if (!replaced) devices.push_back(std::move(*device));
  }
  _devices = std::move(devices);
  _listeners.notify();
}

// Gives a copy, which stays valid when a later write replaces the whole list.
std::optional<AuthorizedDevice> AuthorizedDeviceStore::lookup(const std::string& id) const {
  for (const auto& device : _devices)
    if (device.id == id) return device;
  return std::nullopt;
}

Task<void> AuthorizedDeviceStore::writeList(std::vector<AuthorizedDevice> next) {
  Task<SecretWriteResult> writing = _secrets->write(kRemoteTeamKey, listText(next));
  SecretWriteResult result = co_await std::move(writing);
  // Throwing here, ahead of the assignment, is what leaves the list in memory as it was after a
  // failed write.
  if (!result.ok) throw std::runtime_error("paired devices could not be stored: " + result.error);
  _devices = std::move(next);
  _listeners.notify();
}

Task<void> AuthorizedDeviceStore::add(std::string id, std::string name, std::string secretHash) {
  Task<AsyncMutex::Guard> locking = _writes.lock();
  // Held until the coroutine ends. Of two adds started together, the second copies a list that
  // already holds the first one's device; without the lock both would start from the same list and
  // one device would be lost.
  AsyncMutex::Guard turn = co_await std::move(locking);
  if (!_readOk) {
    Task<void> reading = readNow();
    co_await std::move(reading);
    if (!_readOk) throw std::runtime_error("paired devices could not be read; not written over");
  }
  std::string cleanName = trimmedText(name);
  AuthorizedDevice device{std::move(id), cleanName.empty() ? kDefaultRemoteDeviceName : cleanName,
                          std::move(secretHash)};
  std::vector<AuthorizedDevice> next = _devices;
  bool replaced = false;
  // Adding a known id again replaces its name and hash in place, so the list never gains a second
  // entry for it here.
  for (auto& existing : next)
    if (existing.id == device.id) {
      existing = device;
      replaced = true;
    }
  if (!replaced) next.push_back(device);
  Task<void> writing = writeList(std::move(next));
  co_await std::move(writing);
}

Task<bool> AuthorizedDeviceStore::remove(std::string id) {
  Task<AsyncMutex::Guard> locking = _writes.lock();
  AsyncMutex::Guard turn = co_await std::move(locking);
  if (!_readOk) {
    Task<void> reading = readNow();
    co_await std::move(reading);
    if (!_readOk) throw std::runtime_error("paired devices could not be read; not written over");
  }
  std::vector<AuthorizedDevice> next;
  for (const auto& device : _devices)
    if (device.id != id) next.push_back(device);
  // Equal sizes mean that no device had this id: the answer is false, with no write and no
  // notification.
  if (next.size() == _devices.size()) co_return false;
  Task<void> writing = writeList(std::move(next));
  co_await std::move(writing);
  co_return true;
}

Task<void> AuthorizedDeviceStore::clear() {
  Task<AsyncMutex::Guard> locking = _writes.lock();
  AsyncMutex::Guard turn = co_await std::move(locking);
  if (!_readOk) {
    Task<void> reading = readNow();
    co_await std::move(reading);
    if (!_readOk) throw std::runtime_error("paired devices could not be read; not written over");
  }
  // Checked after the read above, since an empty list in memory says nothing about the store until
  // a read has succeeded.
  if (_devices.empty()) co_return;
  Task<void> writing = writeList({});
  co_await std::move(writing);
}

// Does no work under the lock: getting it shows that the writes ahead have let go of it, and it is
// released on return.
Task<void> AuthorizedDeviceStore::flush() {
  Task<AsyncMutex::Guard> locking = _writes.lock();
  AsyncMutex::Guard turn = co_await std::move(locking);
}

}  // namespace corvane
