/*
 * Fetches the manifest over HTTP and turns it into an optional newer build. Each check passes a
 * chain of gates: address set, transport outcome, status, size, UTF-8, JSON object, and last the
 * comparison in WindowsUpdate::fromManifest. The first gate that fails ends the coroutine with
 * none, and nothing is kept from one check to the next.
 */
#include "base/utf8.h"
#include "app/shell/windows_update_service.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/foundation/debug_print.h"
#include "platform/api/http_client.h"

namespace corvane {

WindowsUpdateService::WindowsUpdateService(HttpClient& http) : WindowsUpdateService(http, Options{}) {}
WindowsUpdateService::WindowsUpdateService(HttpClient& http, Options options)
    : _http(http), _options(std::move(options)) {}

std::string WindowsUpdateService::configuredManifestUri() {
  const char* raw = std::getenv("CORVANE_UPDATE_MANIFEST_URI");
  const std::string uri = raw ? raw : "";
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // is case-sensitive, and an unset variable ends up like an empty one.
  return uri.rfind("https://", 0) == 0 ? uri : std::string();
}

std::string WindowsUpdateService::downloadPageFor(const std::string& manifestUri) {
  const auto slash = manifestUri.rfind('/');
  if (manifestUri.empty() || slash == std::string::npos) return {};
  // The slash is kept: "a/b/latest.json" gives "a/b/".
  return manifestUri.substr(0, slash + 1);
}

Task<std::optional<WindowsUpdate>> WindowsUpdateService::checkForUpdate(std::int64_t currentBuild,
                                                                        std::string currentVersion) {
  if (_options.manifestUri.empty()) co_return std::nullopt;
  try {
    HttpRequest request;
    request.url = _options.manifestUri;
    request.timeoutMs = _options.timeoutMs;
    request.maxBodyBytes = _options.maxBodyBytes;
    const HttpResponse response = co_await _http.get(std::move(request));
    if (response.outcome != HttpResponse::Outcome::ok) {
      debugPrint("[Update] no manifest: " + response.error);
      co_return std::nullopt;
    }
    // The size is tested here too, so the parser's input stays bounded whatever the client does
    // with the limit.
    if (response.status != 200 || response.body.size() > _options.maxBodyBytes) co_return std::nullopt;
    if (!utf8::utf16Length(response.body)) co_return std::nullopt;  // not UTF-8
    auto manifest = json::parse(response.body);
    if (!manifest || !manifest->is_object()) co_return std::nullopt;
    co_return WindowsUpdate::fromManifest(*manifest, currentVersion, currentBuild);
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace corvane
