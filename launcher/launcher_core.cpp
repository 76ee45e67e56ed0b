/*
 * Prepares what a launch needs before the engine exists: paths, application arguments, window
 * geometry and the title bar's look. The narrow argument list is checked and moved into the
 * project, which the main window later hands to the engine. The UTF-16 overload does the same job
 * by converting each argument first. Nothing here keeps state between calls; apart from one
 * environment variable, results depend only on the parameters, so calls need no set order.
 */
#include "launcher/launcher_core.h"

#include "base/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvane::launcher {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
}  // namespace

EngineProject buildEngineProject(const std::string& dataFolder, std::vector<std::string> arguments) {
  EngineProject p;
  p.assetsPath = dataFolder + kSeparator + kAssetsFolder;
  p.icuDataPath = dataFolder + kSeparator + kIcuDataFile;
  p.appLibraryPath = dataFolder + kSeparator + kAppLibrary;
  p.entrypointArguments = std::move(arguments);
  return p;
}

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv) {
  std::vector<std::string> out;
  if (argc <= 1 || !argv) return out;
  out.reserve(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    // Dropping a bad argument instead would shift the index of those after it.
    out.push_back(utf8::isValid(arg) ? std::move(arg) : std::string());
  }
  return out;
}

std::string utf16ToUtf8(const char16_t* text) {
  if (!text) return {};
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    std::uint32_t cp = *p;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Reading one unit ahead stays inside the text: after a trailing high surrogate p[1] is the
      // terminator, which fails the range test. For D83D DE00 the sum is 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600, and the extra step skips the low half.
      const std::uint32_t lo = p[1];
      if (lo < 0xDC00 || lo > 0xDFFF) return {};
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      ++p;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return {};
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::vector<std::string> commandLineArgumentsUtf8(const std::vector<std::u16string>& argv) {
  std::vector<std::string> out;
  if (argv.size() <= 1) return out;
  out.reserve(argv.size() - 1);
  // Conversion stops at the first null unit, so text after an embedded null is lost.
  for (std::size_t i = 1; i < argv.size(); ++i) out.push_back(utf16ToUtf8(argv[i].c_str()));
  return out;
}

ScaledGeometry scaleForDpi(Point origin, Size size, unsigned dpi) {
  const double factor = static_cast<double>(dpi) / 96.0;
  auto scale = [factor](std::int32_t v) { return static_cast<std::int32_t>(v * factor); };
  return {{scale(origin.x), scale(origin.y)}, {scale(size.width), scale(size.height)}};
}

ScaledGeometry fitToScreen(Point origin, Size size, ScreenArea area, FrameMargins frame) {
  if (area.size.width <= 0 || area.size.height <= 0) return {origin, size};
  // One axis at a time, on the framed window: its length on the axis and its start, kept
  // inside the area; the client area is what lies within the frame.
  auto fit = [](std::int64_t start, std::int64_t length, std::int64_t before, std::int64_t after,
                std::int64_t areaStart, std::int64_t areaLength) {
    // The sums are 64-bit, so adding margins to 32-bit values cannot overflow. Example: start 10,
    // length 1280, margins 8 and 8, area 0 to 1200. The framed length is cut from 1296 to 1200,
    // its start moves from 2 to 0, and the client gets start 8 and length 1184.
    const std::int64_t framed = std::min(length + before + after, areaLength);
    std::int64_t at = start - before;
    if (at + framed > areaStart + areaLength) at = areaStart + areaLength - framed;
    if (at < areaStart) at = areaStart;
    // Margins as long as the area would leave zero or less; the client keeps at least one unit.
    const std::int64_t inner = std::max<std::int64_t>(1, framed - before - after);
    return std::pair<std::int32_t, std::int32_t>{static_cast<std::int32_t>(at + before),
                                                 static_cast<std::int32_t>(inner)};
  };
  const auto [x, width] = fit(origin.x, size.width, frame.left, frame.right, area.origin.x, area.size.width);
  const auto [y, height] = fit(origin.y, size.height, frame.top, frame.bottom, area.origin.y, area.size.height);
  return {{x, y}, {width, height}};
}

std::optional<bool> titleBarDark(std::optional<std::uint32_t> appsUseLightTheme) {
  if (!appsUseLightTheme) return std::nullopt;
  return *appsUseLightTheme == 0;
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
  const char* raw = std::getenv("CORVANE_APPS_USE_LIGHT_THEME");
  if (!raw || !*raw) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = raw + std::strlen(raw);
  auto [ptr, ec] = std::from_chars(raw, end, value);
  // The whole text must be consumed, so "1x" is refused, as are "-1", a leading space and values
  // beyond 32 bits.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace corvane::launcher
