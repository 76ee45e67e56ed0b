#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The running application's version text and build number.
struct PackageInfo {
  std::string version;      // "2.2.0"
  std::string buildNumber;  // "387"

  // "2.2.0+387" -> {"2.2.0", "387"}; without "+" the whole text is the version.
  static PackageInfo fromVersionString(std::string_view text);
  // The build number as an integer; 0 when it is not one.
  std::int64_t buildNumberValue() const;
  bool operator==(const PackageInfo&) const = default;
};

}  // namespace corvane
