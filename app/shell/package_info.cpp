/*
 * Splits a version text at its first plus sign and reads the build part as a number.
 */
#include "app/shell/package_info.h"

#include <charconv>

namespace corvane {

PackageInfo PackageInfo::fromVersionString(std::string_view text) {
  const auto plus = text.find('+');
  if (plus == std::string_view::npos) return PackageInfo{std::string(text), {}};
  return PackageInfo{std::string(text.substr(0, plus)), std::string(text.substr(plus + 1))};
}

std::int64_t PackageInfo::buildNumberValue() const {
  std::int64_t value = 0;
  const char* begin = buildNumber.data();
  const char* end = begin + buildNumber.size();
  // std::from_chars rejects a leading plus, so "+387" is read from the 3.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Trailing characters ("387b"), overflow and an empty text all give 0.
  if (ec != std::errc() || ptr != end || begin == end) return 0;
  return value;
}

}  // namespace corvane
