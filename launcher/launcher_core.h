#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::launcher {

// The engine project: what the engine layer needs to start the application library.
struct EngineProject {
  std::string assetsPath;
  std::string icuDataPath;
  std::string appLibraryPath;
  std::string entrypointName;  // empty: the engine's default entry point
  std::vector<std::string> entrypointArguments;
};

inline constexpr const char* kDataFolder = "data";
inline constexpr const char* kAssetsFolder = "assets";
inline constexpr const char* kIcuDataFile = "icudtl.dat";
inline constexpr const char* kAppLibrary = "app.so";

// Paths are the data folder, the platform's separator and the name.
EngineProject buildEngineProject(const std::string& dataFolder, std::vector<std::string> arguments);

// The arguments after the program name, as UTF-8. An argument that is not valid UTF-8
// keeps its position as an empty text.
std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv);

// Windows hands arguments over as UTF-16; an unpaired surrogate makes the whole argument "".
std::string utf16ToUtf8(const char16_t* text);

// The same for a UTF-16 command line split into its arguments, the program name first: it is
// dropped, and an argument that does not convert keeps its position as an empty text.
std::vector<std::string> commandLineArgumentsUtf8(const std::vector<std::u16string>& argv);

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
struct ScaledGeometry {
  Point origin;
  Size size;
  bool operator==(const ScaledGeometry& o) const {
    return origin.x == o.origin.x && origin.y == o.origin.y && size.width == o.size.width &&
           size.height == o.size.height;
  }
};

// Logical units of 96 DPI to the pixels of a monitor: each value times dpi/96, truncated
// toward zero. Qt already does this for us on Linux; platforms without it use this.
ScaledGeometry scaleForDpi(Point origin, Size size, unsigned dpi);

// The part of a screen a window may take (the screen less its task bars), in the same units
// as the window's geometry.
struct ScreenArea {
  Point origin;
  Size size;
};

// What the window system draws around a window's client area (title bar, borders).
struct FrameMargins {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Where the main window's client area opens on a screen whose free area is `area`: at
// `origin` with `size` when the window with its `frame` fits the area, else each side that
// does not fit shrinks until the framed window is as long as the area, so the buttons at its
// edges stay on the screen even under a window manager that never shrinks a window. The
// origin then moves only as far as it must to keep the framed window inside the area. An
// empty area (no screen known) leaves the wish as it is.
ScaledGeometry fitToScreen(Point origin, Size size, ScreenArea area, FrameMargins frame = {});

// The title bar's look from the user's "apps use light theme" value: dark when it is 0,
// light for any other value, untouched (nullopt) when it cannot be read.
std::optional<bool> titleBarDark(std::optional<std::uint32_t> appsUseLightTheme);

// Our stand-in for the registry value: the setting CORVANE_APPS_USE_LIGHT_THEME, a whole
// number; absent or not a number reads as "cannot be read".
std::optional<std::uint32_t> readAppsUseLightTheme();

}  // namespace corvane::launcher
