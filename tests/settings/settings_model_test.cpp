/*
 * Tests the settings sheet's model without widgets, then the label helpers for its sliders and
 * language list. The fixture builds the model over an in-memory store, and its callbacks append to
 * one list, so a test can check which callbacks ran and in what order. The question asked at
 * closing is a hook that answers with a value the test sets beforehand. No event loop runs here:
 * spawn has to bring each coroutine to its end before it returns, which works because the save and
 * question coroutines wait for nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/settings_labels.h"
#include "app/settings/settings_sheet_model.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

// A settings sheet over recorded home callbacks; the question answers what `answer` holds.
struct SheetFixture {
  MemoryPreferenceStore prefs;
  std::vector<std::string> calls;
  // What the model's own flashOnGo read during each change callback, one entry per callback.
  std::vector<bool> seenFlash;
  // Empty stands for a cancelled question.
  std::optional<CloseChoice> answer;
  int asked = 0;
  int closedTimes = 0;
  bool saveResult = true;
  bool saveThrows = false;
  // Declared last so that it is destroyed first: the model holds a pointer to prefs and callbacks
  // that use the members above.
  std::unique_ptr<SettingsSheetModel> model;

  explicit SheetFixture(HomeSettings values = {}) {
    SettingsSheetDeps deps;
    deps.values = values;
    deps.prefs = &prefs;
    deps.onValueChanged = [this](SettingField f, const HomeSettings&) {
      calls.push_back("changed:" + std::to_string(static_cast<int>(f)));
      // Asks the model itself, not the values passed in, which shows whether the sheet was updated
      // before the callback. The model pointer must be assigned by now, so this callback must not
      // run during the model's construction.
      seenFlash.push_back(model->current().flashOnGo);
    };
    deps.onRevert = [this] { calls.push_back("revert"); };
    deps.onAnalyticsChanged = [this](bool) { calls.push_back("analytics"); };
    deps.onSave = [this]() -> Task<bool> {
      calls.push_back("save");
      // Thrown inside the coroutine body, so the failure travels through the task like a result.
      if (saveThrows) throw std::runtime_error("disk full");
      co_return saveResult;
    };
    model = std::make_unique<SettingsSheetModel>(deps);
    SettingsSheetModel::ViewHooks hooks;
    hooks.askSaveOrDiscard = [this]() -> Task<std::optional<CloseChoice>> {
      ++asked;
      co_return answer;
    };
    hooks.closeSheet = [this] {
      ++closedTimes;
      calls.push_back("close");
    };
    model->setViewHooks(hooks);
  }

  bool requestClose() {
    std::optional<bool> result;
    // The pointers are parameters because a coroutine copies its parameters into its frame;
    // captures would stay in the temporary lambda and dangle if the coroutine outlived this
    // statement.
    spawn([](SettingsSheetModel* m, std::optional<bool>* out) -> Task<void> {
      Task<bool> closing = m->requestClose();
      *out = co_await std::move(closing);
    }(model.get(), &result));
    // An empty result means the close is still waiting for something; that fails here and counts
    // as not closed.
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
  }
  void saveBar() {
    spawn(model->saveAndClose("could not save"));
  }
};

TEST(SettingsSheetModel, CloseAsksOnlyWhenAValueDiffersFromTheOpening) {
  {
    SheetFixture f;
    EXPECT_TRUE(f.requestClose());
    EXPECT_EQ(f.asked, 0);
    EXPECT_EQ(f.closedTimes, 1);
  }
  {
    // Moved and moved back; the usage switch is not tracked.
    SheetFixture f;
    // The default volShow is 1.0, so the second call brings back the opening value. hasChanges
    // must compare values: a flag raised by the first change would still be up.
    f.model->setReal(SettingField::volShow, 0.5);
    f.model->setReal(SettingField::volShow, 1.0);
    f.model->setAnalytics(true);
    EXPECT_FALSE(f.model->hasChanges());
    EXPECT_TRUE(f.requestClose());
    EXPECT_EQ(f.asked, 0);
  }
}

TEST(SettingsSheetModel, EveryChangeUpdatesTheSheetBeforeTheHomeScreen) {
  SheetFixture f;
  f.model->setBool(SettingField::flashOnGo, true);
  f.model->setReal(SettingField::minGoInterval, 0.5);
  ASSERT_EQ(f.calls.size(), 2u);
  // The first entry proves the order, since it is true only if the model changed before its
  // callback. By the second change flashOnGo was already set.
  EXPECT_EQ(f.seenFlash, (std::vector<bool>{true, true})) << "the home screen hears after the sheet changed";
  EXPECT_TRUE(f.model->current().flashOnGo);
  EXPECT_TRUE(f.model->hasChanges());
}

TEST(SettingsSheetModel, TheQuestionsAnswersCancelDiscardAndSave) {
  {
    SheetFixture f;
    f.model->setBool(SettingField::flashOnGo, true);
    f.answer = std::nullopt;
    EXPECT_FALSE(f.requestClose());
    EXPECT_EQ(f.closedTimes, 0);
    EXPECT_FALSE(f.model->isAskingToClose());
  }
  {
    // The home screen gets its revert before the sheet closes; the sheet's values stay.
    SheetFixture f;
    f.model->setBool(SettingField::flashOnGo, true);
    // Drops the entry of the change itself, so the list below holds just what the closing did.
    f.calls.clear();
    f.answer = CloseChoice::discard;
    EXPECT_TRUE(f.requestClose());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"revert", "close"}));
    EXPECT_TRUE(f.model->current().flashOnGo);
  }
  {
    SheetFixture f;
    f.model->setBool(SettingField::flashOnGo, true);
    f.calls.clear();
    f.answer = CloseChoice::save;
    EXPECT_TRUE(f.requestClose());
    EXPECT_EQ(f.calls, (std::vector<std::string>{"save", "close"}));
  }
}

TEST(SettingsSheetModel, AFailedSaveKeepsTheSheetOpenWithItsChangesAndMayBeTriedAgain) {
  // A save that returns false and one that throws must leave the sheet in the same state.
  for (bool throws : {false, true}) {
    SheetFixture f;
    f.model->setReal(SettingField::volSpeech, 0.9);
    f.saveResult = false;
    f.saveThrows = throws;
    f.saveBar();
    EXPECT_EQ(f.closedTimes, 0);
    EXPECT_FALSE(f.model->isSaving());
    EXPECT_EQ(f.model->bannerText(*AppLocalizations::forLanguage(Language::en)), std::optional<std::string>("could not save"));
    EXPECT_TRUE(f.model->hasChanges());
    EXPECT_FALSE(f.model->mayPopWithoutAsking());
    f.saveResult = true;
    f.saveThrows = false;
    f.saveBar();
    EXPECT_EQ(f.closedTimes, 1);
    EXPECT_TRUE(f.model->isClosing());
    EXPECT_TRUE(f.model->mayPopWithoutAsking());
  }
}

TEST(SettingsSheetModel, ResetsCallTheirCallbacksInOrderAndRestorePutsBackTheOpening) {
  HomeSettings opening;
  opening.proximityEnabled = true;
  opening.proximityHoldS = 1.2;
  {
    SheetFixture f(opening);
    f.model->resetAudio();  // unchanged defaults still tell the home screen
    // The numbers are the SettingField values in the order the reset reports them; reordering the
    // enum or the reset breaks this list.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"changed:3", "changed:4", "changed:0", "changed:1", "changed:2",
                                                 "changed:6"}));
  }
  {
    SheetFixture f(opening);
    f.model->resetConnectivity();
    EXPECT_TRUE(f.model->current().proximityEnabled);
    // The reset takes the hold time from the opening's 1.2 to its default of 0.8, while
    // proximityEnabled is still true.
    EXPECT_EQ(f.model->current().proximityHoldS, 0.8);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"changed:5", "changed:8", "changed:9", "changed:10"}));
  }
  {
    SheetFixture f(opening);
    f.model->setReal(SettingField::volShow, 0.2);
    f.model->setBool(SettingField::scrollHaptic, false);
    f.model->setAnalytics(true);
    f.calls.clear();
    f.model->restoreOpening("Settings restored.");
    EXPECT_EQ(f.model->current(), opening);
    EXPECT_TRUE(f.model->analyticsEnabled());
    // One revert stands for the whole restore; the fields put back do not report one by one.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"revert"}));
    EXPECT_EQ(f.model->bannerText(*AppLocalizations::forLanguage(Language::en)),
              std::optional<std::string>("Settings restored."));
  }
}

TEST(SettingsSheetModel, LayoutMemorySurvivesOpenings) {
  SheetFixture f;
  EXPECT_EQ(f.model->storedScrollOffset(), 0.0);
  EXPECT_FALSE(f.model->sectionStartsExpanded("audio"));
  f.model->setSectionExpanded("audio", true);
  f.model->setSectionExpanded("system", true);
  f.model->setSectionExpanded("audio", true);
  // Expanding audio a second time adds no second entry.
  EXPECT_EQ(f.prefs.getTextList(SettingsSheetModel::kExpandedKey), (std::vector<std::string>{"audio", "system"}));
  f.model->setSectionExpanded("audio", false);
  EXPECT_EQ(f.prefs.getTextList(SettingsSheetModel::kExpandedKey), (std::vector<std::string>{"system"}));
  f.model->storeScrollOffset(140.5);
  SettingsSheetDeps again;
  again.prefs = &f.prefs;
  SettingsSheetModel second(again);
  EXPECT_EQ(second.storedScrollOffset(), 140.5);
  EXPECT_TRUE(second.sectionStartsExpanded("system"));
}

TEST(SettingsLabels, SliderAndLanguageLabels) {
  struct Case {
    double value;
    bool percent;
    const char* suffix;
    const char* label;
  };
  // Percent labels round to a whole number, so 0.555 gives 56%; the others keep two decimals and
  // append the suffix.
  for (const Case& c : {Case{0.8, true, "", "80%"}, Case{0.555, true, "", "56%"}, Case{1.5, false, "s", "1.50s"},
                        Case{0, false, "s", "0.00s"}, Case{0.25, false, "s", "0.25s"}})
    EXPECT_EQ(sliderValueLabel(c.value, c.percent, c.suffix), c.label);
  EXPECT_EQ(sensitivityLabel(5), "5/10");

  auto en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(currentLanguageName(std::nullopt, *en), "System default");
  EXPECT_EQ(currentLanguageName("ja", *en), "日本語");
  // A code without a known name is shown in capitals.
  EXPECT_EQ(currentLanguageName("ko", *en), "KO");
  // The first option is the system default, chosen when no language is stored.
  EXPECT_TRUE(languageOptionSelected(languageOptions()[0], std::nullopt));
  EXPECT_FALSE(languageOptionSelected(languageOptions()[1], std::nullopt));
  EXPECT_TRUE(languageOptionSelected(languageOptions()[1], "pt"));
}

}  // namespace
}  // namespace corvane
