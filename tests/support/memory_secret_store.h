/*
 * Keeps key and value pairs in a map behind the secret store interface. A test fills or inspects
 * the map directly, sets a flag to make reads or changes fail, and reads the counters to see how
 * often the store was used.
 */
#pragma once

#include <map>
#include <string>

#include "platform/api/secret_store.h"

namespace corvane {

// Secrets in memory, for tests and benchmarks, with failures to order.
class MemorySecretStore final : public SecretStore {
 public:
  Task<SecretReadResult> read(std::string key) override {
    ++reads;
    SecretReadResult result;
    // Failure is checked before the map, so a present key and an absent one give the same outcome.
    // The call is counted either way.
    if (failReads) {
      result.outcome = SecretReadResult::Outcome::failed;
      result.error = "keyring locked";
    } else if (auto it = entries.find(key); it != entries.end()) {
      result.outcome = SecretReadResult::Outcome::found;
      result.value = it->second;
    } else {
      result.outcome = SecretReadResult::Outcome::missing;
    }
    co_return result;
  }
  Task<SecretWriteResult> write(std::string key, std::string value) override {
    ++writes;
    if (failWrites) co_return SecretWriteResult{false, "write refused"};
    entries[key] = value;
    co_return SecretWriteResult{true, {}};
  }
  // Shares the write failure flag but not the counter; removing an absent key succeeds.
  Task<SecretWriteResult> remove(std::string key) override {
    if (failWrites) co_return SecretWriteResult{false, "write refused"};
    entries.erase(key);
    co_return SecretWriteResult{true, {}};
  }

  std::map<std::string, std::string> entries;
  bool failReads = false;
  bool failWrites = false;
  int reads = 0;
  int writes = 0;
};

}  // namespace corvane
