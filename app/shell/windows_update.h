#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace corvane {

// A newer build described by the update manifest (keys "version", "buildNumber",
// "releaseNotes").
struct WindowsUpdate {
  std::string version;
  std::int64_t buildNumber = 0;
  std::string releaseNotes;  // trimmed

  static constexpr std::size_t kMaxReleaseNotesUtf16 = 2000;

  // The update when the manifest is valid and newer than the running build, else none. A
  // running version that is not three numbers also gives none.
  static std::optional<WindowsUpdate> fromManifest(const Json& manifest, std::string_view currentVersion,
                                                   std::int64_t currentBuild);
  bool operator==(const WindowsUpdate&) const = default;
};

// "1.4.0" -> {1, 4, 0}: three dot-separated runs of 1 to 5 ASCII digits, nothing else.
std::optional<std::array<int, 3>> parseUpdateVersion(std::string_view text);

}  // namespace corvane
