#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/loop.h"
#include "base/task.h"
#include "app/shell/windows_update.h"

namespace corvane {

class HttpClient;

// Asks the maker's site whether a newer build exists. Never fails: every problem (network,
// status, size, format, time) answers none. Loop thread only.
class WindowsUpdateService {
 public:
  static constexpr Millis kTimeoutMs = 4000;
  static constexpr std::size_t kMaxBodyBytes = 32'768;

  struct Options {
    std::string manifestUri = configuredManifestUri();
    Millis timeoutMs = kTimeoutMs;
    std::size_t maxBodyBytes = kMaxBodyBytes;
  };
  // The client must outlive the service's checks.
  explicit WindowsUpdateService(HttpClient& http);
  WindowsUpdateService(HttpClient& http, Options options);

  Task<std::optional<WindowsUpdate>> checkForUpdate(std::int64_t currentBuild, std::string currentVersion);

  // The manifest's address is deployment configuration (the setting CORVANE_UPDATE_MANIFEST_URI,
  // an https address whose path ends in "/corvane-windows/latest.json"). We ship no default
  // host: with none set, or one that is not https, there is nothing to check.
  static std::string configuredManifestUri();
  // The download page: the folder the manifest lives in.
  static std::string downloadPageFor(const std::string& manifestUri);

 private:
  HttpClient& _http;
  Options _options;
};

}  // namespace corvane
