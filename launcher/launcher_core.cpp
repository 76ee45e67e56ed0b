#include "launcher/launcher_core.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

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

bool isValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv) {
  std::vector<std::string> out;
  if (argc <= 1 || !argv) return out;
  out.reserve(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    out.push_back(isValidUtf8(arg) ? std::move(arg) : std::string());
  }
  return out;
}

std::string utf16ToUtf8(const char16_t* text) {
  if (!text) return {};
  std::string out;
  for (const char16_t* p = text; *p; ++p) {
    std::uint32_t cp = *p;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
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

ScaledGeometry scaleForDpi(Point origin, Size size, unsigned dpi) {
  const double factor = static_cast<double>(dpi) / 96.0;
  auto scale = [factor](std::int32_t v) { return static_cast<std::int32_t>(v * factor); };
  return {{scale(origin.x), scale(origin.y)}, {scale(size.width), scale(size.height)}};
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
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace corvane::launcher
