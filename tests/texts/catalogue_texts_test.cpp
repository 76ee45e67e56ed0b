/*
 * Checks the text catalogue across its languages: exact English wording, paragraph layout, plural
 * forms, inserted values and the choice of a language object from a locale. The onboarding rows
 * pair a pointer to a text method with the expected English, so one loop can call the same key on
 * each language object. The catalogue tests below them compare chosen texts directly, then compare
 * the two ways to obtain a language object, by enum value and by locale lookup. The tests share
 * only constant rows and two helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/texts/app_localizations.h"
#include "tests/texts/plain_text_rows.h"

namespace corvane {
namespace {

// The onboarding, tour and demonstration-playlist keys with their English texts, byte for byte.
const std::vector<PlainRow> kOnboardingRows = {
    ROW(buildYourShow, "Build your show"),
    ROW(itAllStartsAt, "It all starts at the + button."),
    ROW(tapChooseTypeOf,
        "Tap +, choose the type of cell and, for audio, pick the file on your device \u2014 or record it right "
        "there.\n\nThere are also stop, pause, wait and volume commands, plus the Act Divider to split your act "
        "into parts."),
    ROW(settingsWindow, "The settings window"),
    ROW(itOpensByItself, "It opens by itself as soon as you pick the audio."),
    ROW(thisIsWhereYou,
        "This is where you trim just the part you need, adjust volume and fades, and set the behaviour: loop, call "
        "the next one when it ends, or come in together with the next one.\n\nIt comes back whenever you want to "
        "change something. Each section has a ? that explains the field."),
    ROW(startWithExample, "Start with the example"),
    ROW(weLeftShowReady, "We left a show ready for you."),
    ROW(stoppingIsStagingChoice, "Stopping is a staging choice too."),
    ROW(threeWaysToStop, "Three ways to stop"),
    ROW(whatEachLineDoes,
        "What each line does is up to you.\n\nWant one GO to start the music and the next one to stop it? You can. "
        "Want to leave a backing track running and fire effects over it? You can do that too.\n\nThe same button "
        "serves both ways \u2014 the difference is in the lines you build."),
    ROW(goCallsNextLine, "GO calls the next line of the script."),
    ROW(goButton, "The GO button"),
    ROW(welcomeToCorvane, "Welcome to Corvane"),
    ROW(playerRunsEverythingOn,
        "A player runs everything on its own, from top to bottom.\n\nHere, nothing happens without your order. "
        "Each line is a cue, and the highlighted line is the next one to enter."),
    ROW(itIsScriptYou, "It is a script you command."),
    ROW(thisIsNotPlayer, "This is not a player"),
    ROW(madeForMagiciansActors,
        "Made for magicians, actors, dancers, clowns, circus and live music.\n\nYou build the list of sounds for "
        "your act in the order they happen, and call each entrance at the exact moment."),
    ROW(pressGoFewTimes,
        "Press GO a few times and watch the logic work before building your own.\n\nThis tutorial lives in "
        "Settings \u2192 Replay Tutorial. Questions: Settings \u2192 Frequently Asked Questions."),
    ROW(nextOnboarding, "Next"),
    ROW(skip, "Skip"),
    ROW(start, "Start"),
    ROW(endsSoundWithFade, "Ends the sound, with the fade you set."),
    ROW(stopAndGoOn, "Stop and Go On"),
    ROW(endsItAndBrings, "Ends it and brings in the next one, in a single GO."),
    ROW(freezesItWhereIt, "Freezes it where it is. The next GO resumes from there."),
    ROW(redStopButtonAndOnboarding,
        "The red STOP button and the Esc key are for emergencies: they cut everything instantly, with no fade."),
    ROW(stopOnboarding, "Stop"),
    ROW(afterThisOne, "After this one"),
    ROW(previousSound, "Previous sound"),
    ROW(volumeAppearanceAndPreferences,
        "Volume, appearance and preferences. The tutorial and the frequently asked questions live here too."),
    ROW(goCallsNextCue, "GO calls the next cue. The red STOP is an emergency: it cuts everything instantly."),
    ROW(goAndStop, "GO and STOP"),
    ROW(soundsRecordingsAndCommands, "Sounds, recordings and commands come in here."),
    ROW(add, "Add"),
    ROW(highlightedLineIsNext,
        "The highlighted line is the next one to enter. Tap a line to move the highlight \u2014 it does not play "
        "yet."),
    ROW(yourList, "Your list"),
    ROW(tapToContinue, "Tap to continue \u203a"),
    ROW(skipTips, "Skip Tips"),
    ROW(settings, "Settings"),
    ROW(impactMagicSound, "Impact / magic sound"),
    ROW(act1Theme, "5. Act 1 Theme"),
    ROW(openingOfFirstAct, "Opening of the first act"),
    ROW(act1Beginning, "Act 1: The Beginning"),
    ROW(stopsStingAndStarts, "Stops the sting and starts the act"),
    ROW(stageEntrance, "4. Stage Entrance"),
    ROW(showIntroduction, "Show introduction"),
    ROW(openingSting, "3. Opening Sting"),
    ROW(stopWaitingMusic, "Stop the waiting music"),
    ROW(stopWaitingMusicDemo, "2. Stop Waiting Music"),
    ROW(ambientMusicLooped, "Ambient music (looped)"),
    ROW(waitingMusic, "1. Waiting Music"),
};

#undef ROW

// Casts each index below kLanguageCount to a Language, which relies on the enum values running
// from 0 without gaps. A language added that way joins the loops below without further changes.
std::vector<std::unique_ptr<AppLocalizations>> everyLanguage() {
  std::vector<std::unique_ptr<AppLocalizations>> out;
  for (std::size_t i = 0; i < kLanguageCount; ++i)
    out.push_back(AppLocalizations::forLanguage(static_cast<Language>(i)));
  return out;
}

// Counts matches that do not overlap, since each search resumes after the previous match: three
// line breaks in a row hold one "\n\n", not two. The part must not be empty, or the search would
// never move forward.
std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(OnboardingTexts, EveryRowHasItsExactEnglishTextAndATextInEveryLanguage) {
  // Pins the size of the table, so a row dropped by accident fails here instead of quietly
  // shrinking the coverage. Adding or removing a key means changing this number too.
  ASSERT_EQ(kOnboardingRows.size(), 52u);
  const auto english = AppLocalizationsEn();
  const auto languages = everyLanguage();
  for (const auto& row : kOnboardingRows) {
    // Adds the key to failure messages; the inner trace adds the language, so a failure in the
    // nested loops names both.
    SCOPED_TRACE(row.key);
    // The row holds a pointer to a member of the base class, which is why it can be applied to the
    // English object here and to each language object below.
    EXPECT_EQ((english.*row.member)(), row.english);
    // The English text sets the layout that the translations must match. A text with one blank
    // line between two parts gives 1, and a single-paragraph text gives 0.
    const auto paragraphs = countOf(row.english, "\n\n");
    for (const auto& language : languages) {
      SCOPED_TRACE(std::string(language->localeTag()));
      const auto text = ((*language).*row.member)();
      EXPECT_FALSE(text.empty());
      // Paragraphs stay paragraphs: the same number of blank lines, and no stray single breaks.
      EXPECT_EQ(countOf(text, "\n\n"), paragraphs);
      // Each blank line accounts for two breaks, so one paragraph gap allows exactly 2. Three
      // breaks in a row would still count as one "\n\n" above, but give 3 here and fail.
      EXPECT_EQ(countOf(text, "\n"), 2 * paragraphs);
      EXPECT_EQ(text.find('\r'), std::string::npos);
      // Checks one direction only: where the English has the name, the translation must have it
      // too. A translation may use the name where the English does not.
      if (text.find("Corvane") == std::string::npos) {
        EXPECT_EQ(row.english.find("Corvane"), std::string_view::npos) << "the product name is never translated";
      }
    }
  }
}

// The number belongs to the text itself, so a translator could drop or reformat it. Only the
// prefix is compared, including the full stop and the space; the rest of the title is free to
// differ.
TEST(OnboardingTexts, DemonstrationTitlesKeepTheirNumbersInEveryLanguage) {
  const std::vector<std::pair<PlainKey, std::string_view>> numbered = {
      {&AppLocalizations::waitingMusic, "1. "}, {&AppLocalizations::stopWaitingMusicDemo, "2. "},
      {&AppLocalizations::openingSting, "3. "}, {&AppLocalizations::stageEntrance, "4. "},
      {&AppLocalizations::act1Theme, "5. "},
  };
  // The range-based for keeps the returned vector alive for the whole loop, so the language
  // objects remain valid while their texts are read.
  for (const auto& language : everyLanguage()) {
    for (const auto& [member, prefix] : numbered) {
      // A text shorter than its prefix is compared whole and fails as a mismatch, since substr
      // from 0 does not throw.
      EXPECT_EQ(((*language).*member)().substr(0, prefix.size()), prefix) << language->localeTag();
    }
  }
}

// The singular is tied to the count 1 itself, not to the plural rules of each language. French
// shows the difference: common plural rules treat 0 as singular there, while the expected text is
// "0 Actes". The count -1 takes the plural as well.
TEST(CatalogueTexts, PluralFormIsTheOneFormOnlyForExactlyOne) {
  struct Case {
    Language language;
    std::int64_t count;
    std::string_view text;
  };
  // Japanese and Chinese use the same form for every count listed, so their rows check that the
  // number alone changes. The row with a million also shows that digits are not grouped.
  const Case cases[] = {
      {Language::en, 0, "0 Acts"},   {Language::en, 1, "1 Act"},   {Language::en, 2, "2 Acts"},
      {Language::fr, 0, "0 Actes"},  {Language::fr, 1, "1 Acte"},  {Language::fr, 2, "2 Actes"},
      {Language::pt, 0, "0 Atos"},   {Language::pt, 1, "1 Ato"},   {Language::pt, 2, "2 Atos"},
      {Language::de, 0, "0 Akte"},   {Language::de, 1, "1 Akt"},   {Language::it, 0, "0 Atti"},
      {Language::es, 1, "1 Acto"},   {Language::ja, 2, "2\u5e55"}, {Language::zh, 2, "2\u5e55"},
      {Language::ja, 1, "1\u5e55"},  {Language::zh, 0, "0\u5e55"}, {Language::en, 1000000, "1000000 Acts"},
      {Language::en, -1, "-1 Acts"},
  };
  for (const auto& c : cases) {
    const auto texts = AppLocalizations::forLanguage(c.language);
    EXPECT_EQ(texts->actCount(c.count), c.text) << texts->localeTag() << " " << c.count;
  }
}

// Inserted text is data, not a template. The values include some that look like placeholders, lone
// braces, quotation marks, line breaks, outer spaces and characters outside ASCII; a second round
// of substitution, trimming or escaping would change at least one of them.
TEST(CatalogueTexts, InsertedValuesAreKeptVerbatim) {
  const AppLocalizationsEn en;
  const std::string_view values[] = {
      "{version}",
      "{{}}",
      "}",
      "\"2.3\" \u201cbeta\u201d 'rc'",
      "line one\nline two\r\n",
      "  padded  ",
      "\u00e9\u5e55\U0001F3AD",
  };
  for (auto value : values) {
    EXPECT_EQ(en.versionIsAvailableFor(value), "Version " + std::string(value) + " is available for Windows.");
  }
  // An empty value leaves the pieces around it as they are.
  EXPECT_EQ(en.versionIsAvailableFor(""), "Version  is available for Windows.");
  // Embedded NUL bytes are data too.
  const std::string withNul("a\0b", 3);
  // The explicit length of 3 keeps the byte after the NUL in the string. Comparison uses the full
  // length, so a text cut at the NUL would not match.
  EXPECT_EQ(en.versionIsAvailableFor(withNul), "Version " + withNul + " is available for Windows.");
  // The value goes where each language puts it.
  EXPECT_EQ(
      AppLocalizationsJa().versionIsAvailableFor("{x}"),
      "Windows \u7528\u30d0\u30fc\u30b8\u30e7\u30f3 {x} \u304c\u516c\u958b\u3055\u308c\u307e\u3057\u305f\u3002");
  // Whole numbers: plain digits, no grouping, no padding.
  EXPECT_EQ(en.audioCuesCheckedNoIssues(0), "0 audio cue(s) checked. No issues.");
  EXPECT_EQ(en.audioCuesCheckedNoIssues(1234567), "1234567 audio cue(s) checked. No issues.");
}

// Equal English is no reason to merge keys. Both are "Next" in English, but French needs
// "Suivante" for one and "Suivant" for the other, and Italian uses two different words.
TEST(CatalogueTexts, KeysWithTheSameEnglishTextKeepTheirOwnTranslations) {
  EXPECT_EQ(AppLocalizationsEn().nextHome(), "Next");
  EXPECT_EQ(AppLocalizationsEn().nextOnboarding(), "Next");
  EXPECT_EQ(AppLocalizationsFr().nextHome(), "Suivante");
  EXPECT_EQ(AppLocalizationsFr().nextOnboarding(), "Suivant");
  EXPECT_EQ(AppLocalizationsIt().nextHome(), "Successiva");
  EXPECT_EQ(AppLocalizationsIt().nextOnboarding(), "Avanti");
  EXPECT_EQ(AppLocalizationsEn().notNowUpdate(), "Not now");
}

TEST(CatalogueTexts, LanguageObjectsHoldTheirCode) {
  // The order must follow the Language enum, because the loop uses one index for both: index 1 is
  // "en" here and has to be the English enum value. There must be an entry for each index below
  // kLanguageCount.
  const char* codes[] = {"de", "en", "es", "fr", "it", "ja", "pt", "zh"};
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    const auto byEnum = AppLocalizations::forLanguage(static_cast<Language>(i));
    const auto byLookup = AppLocalizations::lookup(LocaleId{codes[i], {}, {}});
    EXPECT_EQ(byEnum->localeTag(), codes[i]);
    EXPECT_EQ(byLookup->localeTag(), codes[i]);
    // On a reference to a polymorphic class, typeid gives the type of the actual object, so this
    // compares the concrete language classes and not the shared base.
    const AppLocalizations& fromEnum = *byEnum;
    const AppLocalizations& fromLookup = *byLookup;
    EXPECT_EQ(typeid(fromEnum), typeid(fromLookup));
  }
  // A null result from dynamic_cast means another class was chosen. The temporary owner lives
  // until the end of the statement, so the raw pointer is still valid during the check.
  EXPECT_NE(dynamic_cast<AppLocalizationsFr*>(AppLocalizations::lookup(LocaleId{"fr", {}, "CA"}).get()), nullptr);
  EXPECT_NE(dynamic_cast<AppLocalizationsPt*>(AppLocalizations::lookup(LocaleId{"pt", {}, "BR"}).get()), nullptr);
  // Script and country play no part: traditional Chinese gets the simplified texts.
  EXPECT_NE(dynamic_cast<AppLocalizationsZh*>(AppLocalizations::lookup(LocaleId{"zh", "Hant", "TW"}).get()), nullptr);
}

TEST(CatalogueTexts, LookupRefusesEveryOtherLanguage) {
  // Matching is exact on the language field. "PT" and "En" fail because case is not folded,
  // "pt_BR" because a whole tag in that field is not split, and an empty language does not fall
  // back to a default.
  const LocaleId refused[] = {
      {"ko", {}, "KR"}, {"pt_BR", {}, {}}, {"PT", {}, {}}, {"En", {}, {}}, {"iw", {}, {}}, {"", {}, {}},
  };
  for (const auto& locale : refused) {
    EXPECT_FALSE(AppLocalizations::isSupported(locale)) << locale.toString();
    try {
      (void)AppLocalizations::lookup(locale);
      // Reached only when lookup returns instead of throwing. It records the failure and lets the
      // loop go on to the remaining locales.
      ADD_FAILURE() << "lookup accepted " << locale.toString();
    } catch (const UnsupportedLocaleError& error) {
      const std::string expected =
          "AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() + "\". ";
      // Only the start of the message is fixed, up to the space after the full stop; what follows
      // may change without breaking this test.
      EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
    }
  }
  // The message names the language in its canonical form's text form, parts joined with "_".
  EXPECT_EQ((LocaleId{"zh", "Hant", "TW"}.toString()), "zh_Hant_TW");
  // A missing script leaves no gap: the result has one "_", not two.
  EXPECT_EQ((LocaleId{"ko", {}, "KR"}.toString()), "ko_KR");
}

}  // namespace
}  // namespace corvane
