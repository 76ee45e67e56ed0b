#pragma once

#include <atomic>
#include <mutex>

#include "platform/prefs/map_preference_store.h"

namespace corvane {

// A preference store without a file, for tests of the code that uses preferences. It
// behaves like the file store: what the last successful write carried is what reload()
// brings back, and failWrites(true) makes every write fail as a full disk would.
class MemoryPreferenceStore final : public MapPreferenceStore {
 public:
  MemoryPreferenceStore() = default;

  void failWrites(bool fail) { _failWrites = fail; }
  // Writes that reached the "disk" so far.
  int writeCount() const { return _writes; }

 protected:
  Loaded load() override {
    std::lock_guard lock(_mutex);
    return Loaded{_persisted, true, {}};
  }
  bool persist(const Values& values, std::string& error) override {
    if (_failWrites) {
      error = "simulated write failure";
      return false;
    }
    std::lock_guard lock(_mutex);
    _persisted = values;
    ++_writes;
    return true;
  }

 private:
  std::mutex _mutex;
  Values _persisted;
  std::atomic<bool> _failWrites{false};
  std::atomic<int> _writes{0};
};

}  // namespace corvane
