#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "base/service_locator.h"

namespace corvane {

// The state holders a part of the view tree shares, each looked up in the service locator
// the first time a view asks for it and then kept for the scope's life. Declaration order is
// kept (it is the order the scope releases them in reverse). Loop thread only.
class ProviderScope {
 public:
  ProviderScope() = default;
  ProviderScope(const ProviderScope&) = delete;
  ProviderScope& operator=(const ProviderScope&) = delete;
  ~ProviderScope() {
    while (!_entries.empty()) _entries.pop_back();
  }

  template <typename T>
  void declare(std::function<std::shared_ptr<T>()> create = {}) {
    if (!create) create = [] { return sl().get<T>(); };
    _entries.push_back(Entry{typeid(T), [c = std::move(create)] { return std::shared_ptr<void>(c()); }, nullptr});
  }

  // Builds the holder at the first read. Throws std::logic_error for an undeclared type.
  template <typename T>
  std::shared_ptr<T> read() {
    for (auto& e : _entries) {
      if (e.type != typeid(T)) continue;
      if (!e.instance) e.instance = e.create();
      return std::static_pointer_cast<T>(e.instance);
    }
    throw std::logic_error(std::string("No provider for ") + typeid(T).name());
  }

  template <typename T>
  bool isBuilt() const {
    for (const auto& e : _entries)
      if (e.type == typeid(T)) return e.instance != nullptr;
    return false;
  }

  std::vector<std::type_index> declaredTypes() const {
    std::vector<std::type_index> out;
    for (const auto& e : _entries) out.push_back(e.type);
    return out;
  }

 private:
  struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<void>()> create;
    std::shared_ptr<void> instance;
  };
  std::vector<Entry> _entries;
};

}  // namespace corvane
