#pragma once

#include <map>
#include <string>

#include "platform/api/secret_store.h"

namespace corvane {

// Secrets in memory, for tests; `failReads` makes the store unreadable.
class MemorySecretStore final : public SecretStore {
 public:
  std::map<std::string, std::string> entries;
  bool failReads = false;

  Task<std::optional<std::string>> read(std::string key) override {
    if (failReads) throw std::runtime_error("secret store locked");
    const auto it = entries.find(key);
    if (it == entries.end()) co_return std::nullopt;
    co_return it->second;
  }
  Task<void> write(std::string key, std::string value) override {
    entries[key] = std::move(value);
    co_return;
  }
  Task<void> remove(std::string key) override {
    entries.erase(key);
    co_return;
  }
};

}  // namespace corvane
