#pragma once

#include <string>

#include "base/task.h"

namespace corvane {

struct SecretReadResult {
  enum class Outcome { found, missing, failed };
  Outcome outcome = Outcome::failed;
  std::string value;  // only when found; never logged
  std::string error;  // why, when failed (never contains the value)
};

struct SecretWriteResult {
  bool ok = false;
  std::string error;
};

// The encrypted store for secrets (paired devices, device credentials). Loop thread only;
// the tasks resume on the loop. Nothing here throws for a failed operation: a read tells a
// missing entry from a failed read, so a caller never mistakes a locked keyring for an empty
// one and writes over what it could not read.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual Task<SecretReadResult> read(std::string key) = 0;
  virtual Task<SecretWriteResult> write(std::string key, std::string value) = 0;
  // Removing an entry that does not exist succeeds.
  virtual Task<SecretWriteResult> remove(std::string key) = 0;
};

}  // namespace corvane
