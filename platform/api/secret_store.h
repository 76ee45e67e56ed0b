#pragma once

#include <optional>
#include <string>

#include "base/task.h"

namespace corvane {

// The encrypted store of the user's secrets (keyring, or a private file where none answers).
// Values are never logged or shown. Loop thread only; tasks resume on the loop.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Empty when the entry does not exist; throws when the store cannot be read.
  virtual Task<std::optional<std::string>> read(std::string key) = 0;
  virtual Task<void> write(std::string key, std::string value) = 0;
  virtual Task<void> remove(std::string key) = 0;
};

}  // namespace corvane
