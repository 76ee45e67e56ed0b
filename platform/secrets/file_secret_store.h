#pragma once

#include <mutex>
#include <string>

#include "platform/api/secret_store.h"

namespace corvane {

// Secrets in one JSON file of mode 0600 in the user's config folder, for machines where no
// Secret Service answers. Not encrypted: only the file's mode keeps other users out, which is
// why the keychain store says so in the log when it falls back here. Written whole, through
// a temporary file of mode 0600 that is renamed over it; no backup copy is kept.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(std::string path);
  // ($CORVANE_CONFIG_DIR or $XDG_CONFIG_HOME/corvane or ~/.config/corvane)/secrets.json
  static std::string defaultPath();

  Task<SecretReadResult> read(std::string key) override;
  Task<SecretWriteResult> write(std::string key, std::string value) override;
  Task<SecretWriteResult> remove(std::string key) override;

  const std::string& path() const { return _path; }

 private:
  SecretWriteResult change(const std::string& key, const std::string* value);
  std::string _path;
  std::mutex _mutex;
};

}  // namespace corvane
