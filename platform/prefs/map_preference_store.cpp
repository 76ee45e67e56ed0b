/*
 * Holds the preferences in memory, pushes each change through the subclass's persist and tells the
 * listeners. A change is made under `_dataMutex`, which also yields a generation number; the lock
 * is released, persistUpTo brings the file to at least that generation, and notify runs last with
 * no lock held. Where both locks are needed, `_writeMutex` is taken first, so persistUpTo must not
 * be called with `_dataMutex` held. A failed write does not undo the change: memory keeps it,
 * listeners still hear of it, and the caller gets false.
 */
#include "platform/prefs/map_preference_store.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace corvane {

// Listeners live apart from the store so a Subscription that outlives the store can still
// cancel safely.
struct MapPreferenceStore::ListenerSet {
  std::mutex mutex;
  std::uint64_t nextId = 1;
  // Ids are handed out in ascending order and not reused, so listeners are called in the order
  // they were added. The shared_ptr lets notify keep a function alive while it runs, even if it is
  // cancelled meanwhile.
  std::map<std::uint64_t, std::shared_ptr<ChangeListener>> fns;
};

MapPreferenceStore::MapPreferenceStore() : _listeners(std::make_shared<ListenerSet>()) {}

MapPreferenceStore::~MapPreferenceStore() = default;

std::optional<PreferenceValue> MapPreferenceStore::value(const std::string& key) const {
  std::lock_guard lock(_dataMutex);
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> MapPreferenceStore::keys() const {
  std::lock_guard lock(_dataMutex);
  std::vector<std::string> out;
  out.reserve(_values.size());
  for (const auto& [key, v] : _values) out.push_back(key);
  return out;
}

bool MapPreferenceStore::setValue(const std::string& key, PreferenceValue value) {
  if (const double* real = std::get_if<double>(&value); real && !std::isfinite(*real)) {
    // JSON has no NaN or infinity: written, it would come back as null and be dropped.
    setError("preference \"" + key + "\": a real must be finite");
    return false;
  }
  std::uint64_t generation = 0;
  bool changed = false;
  {
    std::lock_guard lock(_dataMutex);
    auto it = _values.find(key);
    // The kind counts as well as the number: replacing the integer 1 by the real 1.0 is a change.
    changed = it == _values.end() || it->second != value;
    if (changed) {
      _values[key] = std::move(value);
      ++_generation;
    }
    generation = _generation;
  }
  // An unchanged value still waits for the file: an earlier failed write may not have
  // carried it yet.
  const bool ok = persistUpTo(generation);
  if (changed) notify({key});
  return ok;
}

bool MapPreferenceStore::remove(const std::string& key) {
  std::uint64_t generation = 0;
  bool changed = false;
  {
    std::lock_guard lock(_dataMutex);
    changed = _values.erase(key) != 0;
    if (changed) ++_generation;
    generation = _generation;
  }
  const bool ok = persistUpTo(generation);
  if (changed) notify({key});
  return ok;
}

bool MapPreferenceStore::setValues(std::vector<Change> changes) {
  // The whole batch is checked before anything is touched, so one bad real leaves every value as
  // it was.
  for (const auto& change : changes) {
    const double* real = change.value ? std::get_if<double>(&*change.value) : nullptr;
    if (real && !std::isfinite(*real)) {
      setError("preference \"" + change.key + "\": a real must be finite");
      return false;
    }
  }
  std::vector<std::string> changed;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(_dataMutex);
    for (auto& change : changes) {
      bool keyChanged = false;
      if (change.value) {
        auto it = _values.find(change.key);
        keyChanged = it == _values.end() || it->second != *change.value;
        if (keyChanged) _values[change.key] = std::move(*change.value);
      } else {
        keyChanged = _values.erase(change.key) != 0;
      }
      // A key may occur twice in a batch; the changes apply in order and the key is reported once.
      // Setting an absent "x" and then removing it still reports "x", although it ends as it
      // began.
      if (keyChanged && std::find(changed.begin(), changed.end(), change.key) == changed.end()) {
        changed.push_back(change.key);
      }
    }
    // One step for the whole batch, so a single write carries all of it.
    if (!changed.empty()) ++_generation;
    generation = _generation;
  }
  const bool ok = persistUpTo(generation);
  notify(changed);
  return ok;
}

bool MapPreferenceStore::clear() {
  std::vector<std::string> removed;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(_dataMutex);
    for (const auto& [key, v] : _values) removed.push_back(key);
    _values.clear();
    if (!removed.empty()) ++_generation;
    generation = _generation;
  }
  const bool ok = persistUpTo(generation);
  notify(removed);
  return ok;
}

// Replaces the values in memory with what load() returns, even when that is only the part saved
// from a damaged file; false then tells the caller so.
bool MapPreferenceStore::reload() {
  std::vector<std::string> changed;
  bool clean = true;
  std::string error;
  {
    // Held across load and swap, so no write can slip between reading the file and adopting its
    // values. `_dataMutex` is taken only after the load, so readers do not wait for it.
    std::lock_guard writeLock(_writeMutex);
    Loaded loaded = load();
    clean = loaded.clean;
    error = std::move(loaded.error);
    std::lock_guard lock(_dataMutex);
    // The first pass finds keys that vanished or differ, the second those that are new. From {a:1,
    // b:2} to {b:3, c:4} it reports a, b, c.
    for (const auto& [key, v] : _values) {
      auto it = loaded.values.find(key);
      if (it == loaded.values.end() || it->second != v) changed.push_back(key);
    }
    for (const auto& [key, v] : loaded.values) {
      if (!_values.count(key)) changed.push_back(key);
    }
    _values = std::move(loaded.values);
    ++_generation;
    // What was loaded is what the file holds, unless the file was damaged: then the next
    // write must rewrite it whatever it changes.
    _persistedGeneration = clean ? _generation : _generation - 1;
  }
  if (!clean) setError(std::move(error));
  notify(changed);
  return clean;
}

// The text of the latest failure; a later success does not clear it.
std::string MapPreferenceStore::lastError() const {
  std::lock_guard lock(_dataMutex);
  return _lastError;
}

Subscription MapPreferenceStore::addChangeListener(ChangeListener listener) {
  std::lock_guard lock(_listeners->mutex);
  const auto id = _listeners->nextId++;
  _listeners->fns.emplace(id, std::make_shared<ChangeListener>(std::move(listener)));
  std::weak_ptr<ListenerSet> weak = _listeners;
  return Subscription([weak, id] {
    if (auto set = weak.lock()) {
      std::lock_guard setLock(set->mutex);
      set->fns.erase(id);
    }
  });
}

bool MapPreferenceStore::persistUpTo(std::uint64_t generation) {
  std::lock_guard writeLock(_writeMutex);
  // If one writer made generation 5 and another 6 before the first took its snapshot, the first
  // write carries 6 and the second writer returns here.
  if (_persistedGeneration >= generation) return true;
  Values snapshot;
  std::uint64_t snapshotGeneration = 0;
  {
    std::lock_guard lock(_dataMutex);
    snapshot = _values;
    snapshotGeneration = _generation;
  }
  std::string error;
  if (!persist(snapshot, error)) {
    setError(error.empty() ? std::string("the preferences could not be written") : std::move(error));
    return false;
  }
  // Records the snapshot's generation, which may be above the one asked for. After a failure it
  // stays behind, so the next call tries again even if it changes no value.
  _persistedGeneration = snapshotGeneration;
  return true;
}

void MapPreferenceStore::setError(std::string error) {
  std::lock_guard lock(_dataMutex);
  _lastError = std::move(error);
}

void MapPreferenceStore::notify(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<ChangeListener>>> fns;
  {
    std::lock_guard lock(_listeners->mutex);
    for (const auto& entry : _listeners->fns) fns.push_back(entry);
  }
  // Listeners run on the calling thread without a lock, so they may use the store or cancel
  // themselves. One added during this round is first called for a later change.
  for (const auto& key : keys) {
    for (const auto& [id, fn] : fns) {
      // A listener cancelled by an earlier one in this round is not called any more.
      bool stillListening = false;
      {
        std::lock_guard lock(_listeners->mutex);
        stillListening = _listeners->fns.count(id) != 0;
      }
      if (stillListening) (*fn)(key);
    }
  }
}

}  // namespace corvane
