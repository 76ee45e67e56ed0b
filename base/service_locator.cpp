#include "base/service_locator.h"

#include <vector>

namespace corvane {

void ServiceLocator::add(std::type_index type, Entry entry, const char* name) {
  std::lock_guard lock(_mutex);
  if (_entries.count(type)) throw ServiceLocatorError(std::string("Type already registered: ") + name);
  _entries.emplace(type, std::move(entry));
}

std::shared_ptr<void> ServiceLocator::lookup(std::type_index type, const char* name) {
  // Recursive: a builder may look up what it depends on.
  std::lock_guard lock(_mutex);
  auto it = _entries.find(type);
  if (it == _entries.end()) throw ServiceLocatorError(std::string("Type not registered: ") + name);
  if (!it->second.singleton) return it->second.builder();
  if (!it->second.instance) {
    auto built = it->second.builder();
    // The builder may have registered other types; look the entry up again.
    _entries.at(type).instance = built;
    return built;
  }
  return it->second.instance;
}

void ServiceLocator::resetForTesting() {
  std::lock_guard lock(_mutex);
  _entries.clear();
}

void ServiceLocator::releaseInstances() {
  std::vector<std::shared_ptr<void>> released;
  {
    std::lock_guard lock(_mutex);
    for (auto& [type, entry] : _entries) {
      if (entry.instance) released.push_back(std::move(entry.instance));
    }
  }
  // Destroyed outside the lock: a destructor may look another service up.
}

ServiceLocator& sl() {
  static ServiceLocator locator;
  return locator;
}

}  // namespace corvane
