/*
 * Checks how the saved theme and locale are read from an in-memory preference store and put into
 * effect. The theme tests write a stored value, let the storage service apply it and look at the
 * process-wide AppTheme; the locale tests do the same with a LocaleService and its listeners. Both
 * services get the store through a function, which lets one test hand the theme service a store
 * that throws. Language resolution is tested as a plain function of the chosen code and the
 * platform's list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "app/shell/app_theme.h"
#include "app/shell/locale_service.h"
#include "app/shell/theme_storage_service.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

// Runs a task that completes without waiting on anything.
template <typename T>
void runNow(Task<T> task) {
  // A task that suspended on something would be left unfinished and fail here, since no loop runs
  // to resume it.
  task.start();
  ASSERT_TRUE(task.done());
}

class ThemeTest : public ::testing::Test {
 protected:
  // AppTheme is static state shared by the whole process, so it is reset on both sides of a test
  // to keep the order of tests irrelevant.
  ThemeTest() { AppTheme::resetForTesting(); }
  ~ThemeTest() override { AppTheme::resetForTesting(); }
  MemoryPreferenceStore prefs;
  ThemeStorageService storage{[this]() -> PreferenceStore& { return prefs; }};
};

TEST_F(ThemeTest, RegistryHoldsFiveThemesInOrderAndStartsDarkBlue) {
  std::vector<std::string> names;
  for (const auto& [name, data] : AppTheme::available()) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("darkBlue", "darkPurple", "darkGreen", "light", "highContrast"));
  EXPECT_EQ(AppTheme::currentName(), "darkBlue");
  EXPECT_EQ(AppTheme::current().colors.primary, 0xFF48ACC0u);
  EXPECT_EQ(AppTheme::find("darkGreen")->colors.surface, 0xFF1E2E22u);
  EXPECT_EQ(AppTheme::find("light")->colors.warning, 0xFFF57C00u);
}

TEST_F(ThemeTest, OnlyTheLightThemeHasALightBackground) {
  for (const auto& [name, data] : AppTheme::available())
    EXPECT_EQ(isLightBackground(data.colors), name == "light") << name;
}

TEST_F(ThemeTest, SetThemeNotifiesInOrderAndIgnoresUnknownNames) {
  std::vector<int> calls;
  auto a = AppTheme::addListener([&] { calls.push_back(1); });
  auto b = AppTheme::addListener([&] { calls.push_back(2); });
  // An unregistered name changes nothing and calls no listener. The later changes add 1 and 2 and,
  // once the first listener is cancelled, just another 2.
  AppTheme::setTheme("sepia");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(AppTheme::currentName(), "darkBlue");
  AppTheme::setTheme("darkGreen");
  EXPECT_THAT(calls, ::testing::ElementsAre(1, 2));
  a.cancel();
  AppTheme::setTheme("darkPurple");
  EXPECT_THAT(calls, ::testing::ElementsAre(1, 2, 2));
}

struct SavedThemeCase {
  std::optional<std::string> saved;
  std::string applied;
};

class SavedThemeTest : public ThemeTest, public ::testing::WithParamInterface<SavedThemeCase> {};

TEST_P(SavedThemeTest, AppliesTheSavedTheme) {
  // Without a saved value the key is left absent, which is a different input from a stored but
  // unknown name.
  if (GetParam().saved) prefs.setText("selected_theme", *GetParam().saved);
  runNow(storage.applySavedTheme());
  EXPECT_EQ(AppTheme::currentName(), GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedThemeTest,
                         ::testing::Values(SavedThemeCase{std::nullopt, "darkBlue"},
                                           SavedThemeCase{"light", "darkBlue"},  // never applied at start-up
                                           SavedThemeCase{"darkPurple", "darkPurple"},
                                           SavedThemeCase{"unknown", "darkBlue"}),
                         [](const auto& test) { return test.param.saved.value_or("nothing"); });

TEST_F(ThemeTest, SavedHighContrastIsBlackWithWhiteTextAndDark) {
  prefs.setText("selected_theme", "highContrast");
  runNow(storage.applySavedTheme());
  const auto& c = AppTheme::current().colors;
  EXPECT_EQ(c.background, 0xFF000000u);
  EXPECT_EQ(c.textPrimary, 0xFFFFFFFFu);
  EXPECT_FALSE(isLightBackground(c));
}

TEST_F(ThemeTest, UnreadableStoreFallsBackToDarkBlue) {
  // The store function throws when loadTheme calls it, not while the service is built, so the
  // error is caught there and printed, and the fallback name is returned.
  ThemeStorageService broken([]() -> PreferenceStore& { throw std::runtime_error("disk gone"); });
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(broken.loadTheme(), "darkBlue");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Erro ao carregar tema: disk gone\n");
}

TEST_F(ThemeTest, ASavedThemeThatIsNoTextIsReportedAndFallsBackToDarkBlue) {
  struct Case {
    PreferenceValue saved;
    const char* kind;
  };
  // Values of four kinds that are not text. The saved list even contains a valid theme name and
  // still must not be accepted.
  const Case cases[] = {
      {PreferenceValue(true), "bool"},
      {PreferenceValue(std::int64_t{2}), "int"},
      {PreferenceValue(0.5), "real"},
      {PreferenceValue(std::vector<std::string>{"darkGreen"}), "textList"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    prefs.setValue("selected_theme", c.saved);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(storage.loadTheme(), "darkBlue");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("Erro ao carregar tema: preference ") +
                                                            "\"selected_theme\" holds a " + c.kind + ", not a text\n");
  }
}

class LocaleTest : public ::testing::Test {
 protected:
  MemoryPreferenceStore prefs;
  LocaleService locales{[this]() -> PreferenceStore& { return prefs; }};
};

// Trace of the counter: the empty code leaves the value unset and notifies nobody, de raises it to
// 1, setting de again leaves it at 1, and clearing the value raises it to 2.
TEST_F(LocaleTest, LoadsASavedNonEmptyCodeAndNotifiesOnChangesOnly) {
  int notified = 0;
  auto sub = locales.addListener([&] { ++notified; });
  prefs.setText("app_locale", "");
  runNow(locales.loadSavedLocale());
  EXPECT_EQ(locales.value(), std::nullopt);
  prefs.setText("app_locale", "de");
  runNow(locales.loadSavedLocale());
  EXPECT_EQ(locales.value(), "de");
  locales.setValue("de");
  EXPECT_EQ(notified, 1);
  locales.setValue(std::nullopt);
  EXPECT_EQ(notified, 2);
}

struct ResolveCase {
  std::optional<std::string> chosen;
  std::vector<std::string> platform;
  std::string expected;
};

class ResolveLocaleTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLocaleTest, ResolvesTheRootLanguage) {
  const auto& c = GetParam();
  EXPECT_EQ(LocaleService::resolveFor(c.chosen, c.platform).languageCode, c.expected);
}

// A chosen code that is not supported yields English without consulting the platform list: ko with
// fr_FR gives en, not fr. An empty choice counts as none, and region parts are dropped after
// either an underscore or a hyphen.
INSTANTIATE_TEST_SUITE_P(
    Languages, ResolveLocaleTest,
    ::testing::Values(ResolveCase{std::nullopt, {"fr_CA", "en_US"}, "fr"},  // French (Canada) first
                      ResolveCase{std::nullopt, {"ko_KR"}, "en"},           // only Korean: English
                      ResolveCase{std::nullopt, {}, "en"},                  // nothing preferred
                      ResolveCase{"ja", {"fr_FR", "de_DE"}, "ja"},          // the saved one wins
                      ResolveCase{"ko", {"fr_FR"}, "en"},                   // saved but unsupported
                      ResolveCase{"", {"it_IT"}, "it"},                     // empty: follow the platform
                      ResolveCase{std::nullopt, {"pt-BR", "es"}, "pt"}),
    [](const auto& test) {
      const ResolveCase& c = test.param;
      std::string name = (c.chosen ? (c.chosen->empty() ? std::string("empty") : *c.chosen) : std::string("none")) +
                         "_" + (c.platform.empty() ? std::string("nothing") : c.platform.front());
      // Test names may hold letters, digits and underscores, so pt-BR becomes pt_BR. The cast is
      // needed because isalnum is undefined for negative char values.
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(SupportedLocalesTest, AreTheEightInTheRootsOrder) {
  std::vector<std::string> codes;
  for (const auto& l : LocaleService::supportedLocales()) codes.push_back(l.languageCode);
  EXPECT_THAT(codes, ::testing::ElementsAre("de", "en", "es", "fr", "it", "ja", "pt", "zh"));
}

}  // namespace
}  // namespace corvane
