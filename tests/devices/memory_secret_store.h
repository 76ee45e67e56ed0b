/*
 * Serves reads, writes and removals from one map that a test can fill or inspect directly, while
 * `failReads` affects reads alone.
 */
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

  Task<SecretReadResult> read(std::string key) override {
    SecretReadResult result;
    if (failReads) {
      result.error = "secret store locked";
      co_return result;
    }
    const auto it = entries.find(key);
    // An absent key is an outcome of its own with no error text, unlike the locked case above,
    // which returns before the lookup.
    result.outcome = it == entries.end() ? SecretReadResult::Outcome::missing : SecretReadResult::Outcome::found;
    if (it != entries.end()) result.value = it->second;
    co_return result;
  }
  Task<SecretWriteResult> write(std::string key, std::string value) override {
    entries[key] = std::move(value);
    co_return SecretWriteResult{true, {}};
  }
  Task<SecretWriteResult> remove(std::string key) override {
    // Erasing an absent key changes nothing and still reports success.
    entries.erase(key);
    co_return SecretWriteResult{true, {}};
  }
};

}  // namespace corvane
