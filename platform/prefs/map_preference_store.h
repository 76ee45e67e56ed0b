#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/api/preference_store.h"

namespace corvane {

// The part every store shares: the values in memory, the serialised writes and the
// listeners. A subclass only says how a whole snapshot is loaded and persisted.
//
// Two locks: `_dataMutex` guards the values and is held only for memory work, so readers
// never wait for a disk; `_writeMutex` lets one persist (or load) run at a time. Every
// change bumps a generation; a write carries the newest snapshot, so writers that queued
// behind it find their change already on disk and return at once.
class MapPreferenceStore : public PreferenceStore {
 public:
  using Values = std::map<std::string, PreferenceValue>;

  struct Loaded {
    Values values;
    // False when something could not be read (a damaged file, a value of unknown kind):
    // the next write then rewrites the file even if no value changes.
    bool clean = true;
    std::string error;
  };

  ~MapPreferenceStore() override;

  std::optional<PreferenceValue> value(const std::string& key) const override;
  std::vector<std::string> keys() const override;
  bool setValue(const std::string& key, PreferenceValue value) override;
  bool remove(const std::string& key) override;
  bool setValues(std::vector<Change> changes) override;
  bool clear() override;
  bool reload() override;
  std::string lastError() const override;
  Subscription addChangeListener(ChangeListener listener) override;

 protected:
  MapPreferenceStore();

  // Both run under the write lock, never two at once.
  virtual Loaded load() = 0;
  virtual bool persist(const Values& values, std::string& error) = 0;

 private:
  struct ListenerSet;

  bool persistUpTo(std::uint64_t generation);
  void setError(std::string error);
  void notify(const std::vector<std::string>& keys);

  mutable std::mutex _dataMutex;
  Values _values;
  std::uint64_t _generation = 0;
  std::string _lastError;

  std::mutex _writeMutex;
  std::uint64_t _persistedGeneration = 0;  // under _writeMutex

  std::shared_ptr<ListenerSet> _listeners;
};

}  // namespace corvane
