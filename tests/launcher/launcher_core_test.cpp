/*
 * Checks the launcher core's plain functions by calling them and comparing whole results, without
 * a window or an engine. They cover scaled geometry, the title bar's theme, argument conversion,
 * project paths and plug-in order. Arguments come in as byte strings or as UTF-16, and both forms
 * keep one rule: an argument that cannot be converted becomes an empty string, so those after it
 * keep their positions.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/launcher_core.h"
#include "platform/api/plugin_registry.h"

using namespace corvane;
using namespace corvane::launcher;

TEST(LauncherCore, DpiScalingTruncatesTowardZero) {
  struct Case {
    unsigned dpi;
    ScaledGeometry expected;
  };
  // At 120 DPI the factor is 120 / 96 = 1.25, so 10 becomes 12.5 and is cut to 12.
  const Case cases[] = {
      {96, {{10, 10}, {1280, 720}}},
      {144, {{15, 15}, {1920, 1080}}},
      {120, {{12, 12}, {1600, 900}}},
      {192, {{20, 20}, {2560, 1440}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaleForDpi({10, 10}, {1280, 720}, c.dpi), c.expected) << c.dpi;
  }
  // -5 × 1.5 is -7.5, which must give -7; rounding down would give -8.
  EXPECT_EQ(scaleForDpi({-5, -5}, {1, 1}, 144), (ScaledGeometry{{-7, -7}, {1, 1}}));
}

TEST(LauncherCore, TitleBarThemeDecision) {
  EXPECT_EQ(titleBarDark(0u), true);
  EXPECT_EQ(titleBarDark(1u), false);
  EXPECT_EQ(titleBarDark(7u), false);
  // Without a setting there is no decision, which differs from a decision for light.
  EXPECT_EQ(titleBarDark(std::nullopt), std::nullopt);

  ::setenv("CORVANE_APPS_USE_LIGHT_THEME", "0", 1);
  EXPECT_EQ(readAppsUseLightTheme(), 0u);
  ::setenv("CORVANE_APPS_USE_LIGHT_THEME", "dark", 1);
  // Text that is no number counts as not set; read as 0 it would turn the title bar dark.
  EXPECT_EQ(readAppsUseLightTheme(), std::nullopt);
  ::unsetenv("CORVANE_APPS_USE_LIGHT_THEME");
  EXPECT_EQ(readAppsUseLightTheme(), std::nullopt);
}

TEST(LauncherCore, ArgumentsDropTheProgramNameAndKeepPositions) {
  const char* none[] = {"corvane8"};
  EXPECT_TRUE(commandLineArgumentsUtf8(1, none).empty());

  // The byte FF never occurs in UTF-8, and ED A0 80 encodes a surrogate, which UTF-8 forbids. Both
  // turn into "", so seven entries with the program name still give six results.
  const char* argv[] = {"corvane8", "show one.json", "\xC3\xA9t\xC3\xA9", "bad\xFF", "\xED\xA0\x80", "", "last"};
  const auto args = commandLineArgumentsUtf8(7, argv);
  EXPECT_EQ(args, (std::vector<std::string>{"show one.json", "\xC3\xA9t\xC3\xA9", "", "", "", "last"}));
}

TEST(LauncherCore, Utf16ConversionFailsWholeArgumentOnUnpairedSurrogate) {
  EXPECT_EQ(utf16ToUtf8(nullptr), "");
  EXPECT_EQ(utf16ToUtf8(u""), "");
  EXPECT_EQ(utf16ToUtf8(u"Palco \u00e9 \u65e5\u672c"), "Palco \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(utf16ToUtf8(u"\U0001F3AD"), "\xF0\x9F\x8E\xAD");
  // The D800 is followed by 'b' instead of a low surrogate. The valid 'a' before it is dropped
  // too, so no half-converted text gets through.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(utf16ToUtf8(lone), "");
  const char16_t trailing[] = {0xDC00, 0};
  EXPECT_EQ(utf16ToUtf8(trailing), "");
}

TEST(LauncherCore, Utf16ArgumentsDropTheProgramNameAndKeepPositions) {
  // An empty list has no program name to drop and must still give an empty result.
  EXPECT_TRUE(commandLineArgumentsUtf8(std::vector<std::u16string>{}).empty());
  EXPECT_TRUE(commandLineArgumentsUtf8(std::vector<std::u16string>{u"corvane8.exe"}).empty());
  const std::u16string lone{u'a', char16_t(0xD800), u'b'};
  const auto args = commandLineArgumentsUtf8(
      std::vector<std::u16string>{u"C:\\Corvane\\corvane8.exe", u"show one.json", lone, u"", u"\u00fcn\u00ef"});
  EXPECT_EQ(args, (std::vector<std::string>{"show one.json", "", "", "\xC3\xBCn\xC3\xAF"}));
}

TEST(LauncherCore, ProjectPathsLiveInTheDataFolder) {
  const auto p = buildEngineProject("/opt/corvane/data", {"a"});
  EXPECT_EQ(p.assetsPath, "/opt/corvane/data/assets");
  EXPECT_EQ(p.icuDataPath, "/opt/corvane/data/icudtl.dat");
  EXPECT_EQ(p.appLibraryPath, "/opt/corvane/data/app.so");
  EXPECT_TRUE(p.entrypointName.empty());
  EXPECT_EQ(p.entrypointArguments, (std::vector<std::string>{"a"}));
}

TEST(LauncherCore, PluginOrderIsFixed) {
  // The names are written out here, so a changed order or a renamed role fails even though the
  // shared constant changed with it.
  std::vector<std::string> names;
  for (auto role : kPluginRegistrationOrder) names.emplace_back(pluginRoleName(role));
  EXPECT_EQ(names, (std::vector<std::string>{"audio_playback", "camera", "cloud_database", "device_notifications",
                                             "cloud_identity", "cloud_core", "secret_store", "permissions",
                                             "printing", "audio_recording", "share_sheet", "bluetooth_le",
                                             "url_launcher"}));
}
