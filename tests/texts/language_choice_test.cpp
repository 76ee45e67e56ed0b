#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texts/app_localizations.h"
#include "app/texts/language_resolution.h"
#include "app/texts/language_sources.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

TEST(LanguageChoice, CurrentLanguageResolvesTheSavedChoiceElseThePlatformThenEnglish) {
  struct Case {
    std::optional<std::string> saved;
    std::vector<std::string> platform;
    std::string expected;
  };
  const Case cases[] = {
      // following the platform
      {std::nullopt, {"ko_KR", "fr_CA"}, "fr"},
      {std::nullopt, {"ko_KR"}, "en"},
      {std::nullopt, {}, "en"},
      {std::nullopt, {"PT_BR"}, "pt"},
      {std::nullopt, {"pT-bR"}, "pt"},
      {std::nullopt, {"iw"}, "en"},
      {std::nullopt, {"iw_IL", "de_AT"}, "de"},
      {std::nullopt, {"zh_Hant_TW"}, "zh"},
      {std::nullopt, {"C", "ja_JP.UTF-8"}, "ja"},
      {std::nullopt, {"it@euro"}, "it"},
      {std::string(), {"es_MX"}, "es"},
      // a saved choice wins over the platform
      {"fr", {"de_DE", "en_US"}, "fr"},
      {"ja", {}, "ja"},
      {"pt_BR", {"en"}, "pt"},
      // a saved code outside the eight gives English, as on the screen, whatever the platform
      {"ko", {}, "en"},
      {"ko", {"fr_CA"}, "en"},
      {"xx-invalid", {"ko", "zh_CN"}, "en"},
      {"iw", {"de_DE"}, "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.saved ? "saved=" + *c.saved : std::string("no saved")) +
                 " platform=" + (c.platform.empty() ? std::string("-") : c.platform.front()));
    EXPECT_EQ(resolveCatalogueLanguage(c.saved, c.platform), c.expected);
  }
}

TEST(LanguageChoice, PlatformResolverMatchesTheLanguageCodeOnly) {
  std::vector<LocaleId> supported;
  for (auto code : kCatalogueLanguageCodes) supported.push_back(LocaleId{std::string(code), {}, {}});

  EXPECT_EQ(resolvePlatformLocale({{"ko", {}, "KR"}, {"fr", {}, "CA"}}, supported).languageCode, "fr");
  EXPECT_EQ(resolvePlatformLocale({{"ko", {}, "KR"}}, supported).languageCode, "en");
  EXPECT_EQ(resolvePlatformLocale({}, supported).languageCode, "en");
  EXPECT_EQ(resolvePlatformLocale({{"iw", {}, {}}}, supported).languageCode, "en");
  EXPECT_EQ(resolvePlatformLocale({{"PT_BR", {}, {}}}, supported).languageCode, "pt");
  // A one-element list of a saved choice gives that choice, or English.
  EXPECT_EQ(resolvePlatformLocale({{"ja", {}, {}}}, supported).languageCode, "ja");
  EXPECT_EQ(resolvePlatformLocale({{"ko", {}, {}}}, supported).languageCode, "en");
  // Without English among the supported ones, the first supported one.
  EXPECT_EQ(resolvePlatformLocale({{"ko", {}, {}}}, {{"de", {}, {}}, {"fr", {}, {}}}).languageCode, "de");
}

TEST(LanguageChoice, DeprecatedCodesAreCanonicalised) {
  EXPECT_EQ(canonicalLanguageCode("in"), "id");
  EXPECT_EQ(canonicalLanguageCode("iw"), "he");
  EXPECT_EQ(canonicalLanguageCode("ji"), "yi");
  EXPECT_EQ(canonicalLanguageCode("jw"), "jv");
  EXPECT_EQ(canonicalLanguageCode("mo"), "ro");
  EXPECT_EQ(canonicalLanguageCode("fr"), "fr");
  EXPECT_EQ(canonicalLanguageCode("IW"), "IW");  // exact: the lookup compares case-sensitively
  EXPECT_EQ(preferredLanguageCode("IW_il"), "he");
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentGuard() {
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST(LanguageChoice, PlatformLanguagesComeFromTheLocaleEnvironment) {
  {
    EnvironmentGuard env;
    env.set("LANGUAGE", "fr_CA:en_US");
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(platformLanguagesFromEnvironment(), (std::vector<std::string>{"fr_CA", "en_US", "de_DE.UTF-8"}));
  }
  {
    EnvironmentGuard env;
    env.set("LANGUAGE", "fr_CA");
    env.set("LC_ALL", "C.UTF-8");  // the C locale: no language, and LANGUAGE does not count
    env.set("LANG", "de_DE.UTF-8");
    EXPECT_TRUE(platformLanguagesFromEnvironment().empty());
  }
  {
    EnvironmentGuard env;
    env.set("LANGUAGE", nullptr);
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", "ja_JP.UTF-8");
    env.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(platformLanguagesFromEnvironment(), (std::vector<std::string>{"ja_JP.UTF-8"}));
  }
}

class CurrentLanguageTest : public ::testing::Test {
 protected:
  void TearDown() override { resetLanguageSources(); }
};

TEST_F(CurrentLanguageTest, CurrentFollowsTheSourcesAtEachCallAndNeverThrows) {
  std::optional<std::string> saved = "ko";
  std::vector<std::string> platform = {"fr_CA"};
  setLanguageSources({[&] { return saved; }, [&] { return platform; }});
  // The screen shows a saved Korean in English; so do the notices, not in the platform's French.
  EXPECT_NE(dynamic_cast<AppLocalizationsEn*>(AppLocalizations::current().get()), nullptr);

  saved.reset();
  EXPECT_NE(dynamic_cast<AppLocalizationsFr*>(AppLocalizations::current().get()), nullptr);

  saved = "de";
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "de");

  // Two calls give two objects with the same texts.
  const auto first = AppLocalizations::current();
  const auto second = AppLocalizations::current();
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->welcomeToCorvane(), second->welcomeToCorvane());

  // Sources that fail count as having no answer.
  setLanguageSources({[]() -> std::optional<std::string> { throw std::runtime_error("store gone"); },
                      []() -> std::vector<std::string> { throw std::runtime_error("no platform"); }});
  std::unique_ptr<AppLocalizations> texts;
  EXPECT_NO_THROW(texts = AppLocalizations::current());
  EXPECT_EQ(texts->localeTag(), "en");
}

TEST_F(CurrentLanguageTest, SavedLanguageIsReadFromThePreferenceStore) {
  auto store = std::make_shared<MemoryPreferenceStore>();
  PreferenceStore::setInstance(store);
  // Only the platform is fixed; the saved choice comes from the default source.
  setLanguageSources({{}, [] { return std::vector<std::string>{"it_IT"}; }});

  EXPECT_EQ(AppLocalizations::current()->localeTag(), "it");
  ASSERT_TRUE(store->setText(kAppLocalePreferenceKey, "ja"));
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "ja");
  ASSERT_TRUE(store->setText(kAppLocalePreferenceKey, ""));
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "it");
  ASSERT_TRUE(store->setText(kAppLocalePreferenceKey, "ko"));
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "en");
  // A value of another kind under the key reads as no choice.
  ASSERT_TRUE(store->setInt(kAppLocalePreferenceKey, 7));
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "it");
  ASSERT_TRUE(store->remove(kAppLocalePreferenceKey));
  EXPECT_EQ(AppLocalizations::current()->localeTag(), "it");
}

}  // namespace
}  // namespace corvane
