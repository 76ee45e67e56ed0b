#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace corvane {

class ServiceLocatorError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A process-wide registry keyed by type. A lazy singleton is built at its first lookup and
// then shared; a factory builds a new object at every lookup. Registering a type twice and
// looking up an unregistered type are errors; nothing is ever unregistered.
class ServiceLocator {
 public:
  template <typename T>
  void registerLazySingleton(std::function<std::shared_ptr<T>()> builder) {
    add(typeid(T), Entry{true, [b = std::move(builder)] { return std::shared_ptr<void>(b()); }, {}},
        typeid(T).name());
  }

  template <typename T>
  void registerFactory(std::function<std::shared_ptr<T>()> builder) {
    add(typeid(T), Entry{false, [b = std::move(builder)] { return std::shared_ptr<void>(b()); }, {}},
        typeid(T).name());
  }

  template <typename T>
  std::shared_ptr<T> get() {
    return std::static_pointer_cast<T>(lookup(typeid(T), typeid(T).name()));
  }

  template <typename T>
  bool isRegistered() const {
    std::lock_guard lock(_mutex);
    return _entries.count(typeid(T)) != 0;
  }

  // Tests only: a fresh registry for each case.
  void resetForTesting();
  // Drops every instance made so far (registrations stay): at shutdown, so what they hold
  // goes while the platform under them is still there rather than at process exit.
  void releaseInstances();

 private:
  struct Entry {
    bool singleton;
    std::function<std::shared_ptr<void>()> builder;
    std::shared_ptr<void> instance;
  };
  void add(std::type_index type, Entry entry, const char* name);
  std::shared_ptr<void> lookup(std::type_index type, const char* name);

  mutable std::recursive_mutex _mutex;
  std::unordered_map<std::type_index, Entry> _entries;
};

// The application's one registry.
ServiceLocator& sl();

}  // namespace corvane
