/*
 * Drives the settings sheet as a real widget inside a host window, through clicks, wheel events
 * and calls on its model, and checks the widgets, the recorded callbacks and the stored
 * preferences. Preferences and language are set before the sheet is opened, because the expanded
 * sections and the texts are read from them. Much of the sheet's work, such as closing and
 * rebuilding, finishes on later turns of the event loop, so the tests let events run before they
 * look at the outcome. Several tests also save pictures of the window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/settings/views/settings_sheet_view.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/locale_service.h"
#include "app/texts/app_localizations.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/settings/views_fixture.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

// Supplies the sheet's callbacks, each of which leaves a word in calls, and opens the sheet in the
// host. Preferences, host and language come from the base, which is built first, so locale can
// refer to them.
struct SettingsSheetFixture : ViewsFixture {
  std::vector<std::string> calls;
  bool saveOk = true;
  int closedTimes = 0;
  // Turns null when the widget is destroyed, so a test can tell a sheet that is gone from one that
  // is merely hidden.
  QPointer<SettingsSheetView> sheet;

  SettingsSheetDeps deps() {
    SettingsSheetDeps d;
    d.prefs = &prefs;
    d.onValueChanged = [this](SettingField f, const HomeSettings&) {
      calls.push_back("changed:" + std::to_string(static_cast<int>(f)));
    };
    d.onRevert = [this] { calls.push_back("revert"); };
    d.onSave = [this]() -> Task<bool> {
      calls.push_back("save");
      // Read when the save runs, so a test can let one save fail and the next succeed on the same
      // open sheet.
      co_return saveOk;
    };
    d.onOpenPhysicalButtons = [this] { calls.push_back("buttons"); };
    d.onOpenMirroring = [this] { calls.push_back("mirroring"); };
    d.onOpenFaq = [this] { calls.push_back("faq"); };
    d.onReplayTutorial = [this] { calls.push_back("tutorial"); };
    d.onOpenMidi = [this] { calls.push_back("midi"); };
    return d;
  }
  void open(SettingsSheetDeps d) {
    SettingsSheetViewOptions options;
    // Looks up the language at each call instead of fixing it at opening; a test that changes
    // language affects whatever the sheet asks for afterwards.
    options.texts = [this] { return AppLocalizations::forLanguage(language); };
    options.locale = &locale;
    sheet = openSettingsSheet(&host, std::move(d), [this] { ++closedTimes; }, options);
    // Gives the event loop time to lay out and show the sheet before a test clicks in it.
    test::processEventsFor(20);
  }
  LocaleService locale{[this]() -> PreferenceStore& { return prefs; }};
};

TEST_F(SettingsSheetFixture, ARowChangesTheValueAndACloseWithChangesAsksSaveOrDiscard) {
  open(deps());
  // The row exists while its section is still collapsed; expanding only makes it visible. That is
  // why it can be looked up here but is clicked only after the section header.
  auto* flash = find<ClickableFrame>(sheet, "row_flashOnGo");
  ASSERT_TRUE(flash);
  EXPECT_FALSE(find<QWidget>(sheet, "sectionBody_audio")->isVisible()) << "no section is remembered as expanded";
  QTest::mouseClick(find<QWidget>(sheet, "section_audio"), Qt::LeftButton);
  EXPECT_TRUE(find<QWidget>(sheet, "sectionBody_audio")->isVisible());
  QTest::mouseClick(flash, Qt::LeftButton);
  EXPECT_TRUE(sheet->model().current().flashOnGo);
  EXPECT_EQ(calls, (std::vector<std::string>{"changed:0"}));
  EXPECT_TRUE(find<QWidget>(sheet, "settingsUnsaved")->isVisible());

  // The help icon only opens its help.
  QTest::mouseClick(find<QPushButton>(sheet, "help_flashOnGo"), Qt::LeftButton);
  // The click has returned with the dialog still up, so the dialog does not block its caller and
  // the test can go on to handle it.
  QDialog* help = openDialog("settingsHelpDialog");
  ASSERT_TRUE(help);
  // Still the one entry from the row: a click on the icon must not also reach the row beneath it
  // and toggle the value back.
  EXPECT_EQ(calls.size(), 1u);
  help->reject();

  QTest::mouseClick(find<QWidget>(sheet, "settingsClose"), Qt::LeftButton);
  QDialog* question = openDialog("unsavedChangesDialog");
  ASSERT_TRUE(question);
  QTest::mouseClick(question->findChild<QPushButton*>("closeDiscard"), Qt::LeftButton);
  // The answer resumes the waiting close, and the sheet is deleted after that; without these turns
  // the checks below would come too early.
  test::processEventsFor(20);
  EXPECT_EQ(calls.back(), "revert");
  EXPECT_EQ(closedTimes, 1);
  EXPECT_FALSE(sheet);
}

TEST_F(SettingsSheetFixture, CancelKeepsTheSheetAndAFailedSaveShowsItsNotice) {
  // The section has to be remembered as expanded before open, since the sheet takes its starting
  // layout from the store.
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"audio"});
  open(deps());
  auto* slider = find<QSlider>(sheet, "slider_volShow");
  // The slider counts in thousandths of the value: position 800 means 0.8, which the label shows
  // as 80%. Setting the position from code goes through the same change signal as dragging.
  slider->setValue(800);
  EXPECT_EQ(find<QLabel>(sheet, "value_volShow")->text(), "80%");
  QTest::mouseClick(find<QWidget>(sheet, "settingsClose"), Qt::LeftButton);
  QDialog* question = openDialog("unsavedChangesDialog");
  ASSERT_TRUE(question);
  QTest::mouseClick(question->findChild<QPushButton*>("closeCancel"), Qt::LeftButton);
  test::processEventsFor(20);
  // Stops the test here if the sheet went away, because the lookups below would work on a null
  // pointer.
  ASSERT_TRUE(sheet);
  EXPECT_EQ(closedTimes, 0);

  saveOk = false;
  QTest::mouseClick(find<QPushButton>(sheet, "settingsSave"), Qt::LeftButton);
  test::processEventsFor(20);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(find<QWidget>(sheet, "settingsBanner")->isVisible());
  EXPECT_EQ(find<QLabel>(sheet, "settingsBannerText")->text().toStdString(),
            AppLocalizations::forLanguage(Language::en)->couldNotSaveYour());
  // The failed attempt must leave the save button usable, so the same sheet is saved again without
  // a new change.
  saveOk = true;
  QTest::mouseClick(find<QPushButton>(sheet, "settingsSave"), Qt::LeftButton);
  test::processEventsFor(20);
  EXPECT_FALSE(sheet);
  EXPECT_EQ(closedTimes, 1);
  // One failed and one successful save; the cancelled question must not have saved.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "save"), 2);
}

TEST_F(SettingsSheetFixture, DesktopRowsTheTutorialLinkAndTheLanguagePicker) {
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"connectivity", "system"});
  SettingsSheetDeps d = deps();
  // An empty callback is how the sheet learns that there is nothing to open, and it then leaves
  // the row out.
  d.onOpenMidi = nullptr;
  open(d);
  EXPECT_TRUE(find<QWidget>(sheet, "row_btWarmup"));
  // The lookup returns null for a widget that does not exist, so these lines check absence and not
  // just hiding.
  EXPECT_FALSE(find<QWidget>(sheet, "row_proximityEnabled"));
  EXPECT_FALSE(find<QWidget>(sheet, "link_midi")) << "no MIDI service, no MIDI row";
  EXPECT_FALSE(find<QWidget>(sheet, "settings_modules"));
  QTest::mouseClick(find<QWidget>(sheet, "link_physicalButtons"), Qt::LeftButton);
  EXPECT_EQ(calls.back(), "buttons");
  ASSERT_TRUE(sheet) << "links leave the sheet open";

  QTest::mouseClick(find<QWidget>(sheet, "link_language"), Qt::LeftButton);
  test::processEventsFor(10);
  // Looked up from the host, because the picker is not assumed to be a child of the sheet.
  QWidget* ja = host.findChild<QWidget*>("language_ja");
  ASSERT_TRUE(ja);
  QTest::mouseClick(ja, Qt::LeftButton);
  test::processEventsFor(20);
  // The choice must arrive both in the running service and in the store, so that it outlasts the
  // session.
  EXPECT_EQ(locale.value(), std::optional<std::string>("ja"));
  EXPECT_EQ(prefs.getText("app_locale"), std::optional<std::string>("ja"));
  EXPECT_FALSE(sheet->model().hasChanges()) << "the language is no tracked change";

  // The tutorial link closes first (no changes: at once), then replays.
  QTest::mouseClick(find<QWidget>(sheet, "link_replayTutorial"), Qt::LeftButton);
  test::processEventsFor(20);
  // Being last in the list shows only that the replay ran; the count below shows that the sheet
  // closed as well.
  EXPECT_EQ(calls.back(), "tutorial");
  EXPECT_EQ(closedTimes, 1);
}

TEST_F(SettingsSheetFixture, HeaderRestorePutsBackTheOpeningValuesAfterItsConfirmation) {
  SettingsSheetDeps d = deps();
  // Differs from the default of 1.0, so the test can tell a restore of the opening values from a
  // reset to the defaults.
  d.values.volShow = 0.7;
  open(d);
  sheet->model().setReal(SettingField::volShow, 0.2);
  sheet->model().setBool(SettingField::flashOnGo, true);
  calls.clear();
  QTest::mouseClick(find<QWidget>(sheet, "settingsRestore"), Qt::LeftButton);
  QDialog* confirm = openDialog("restoreDialog");
  ASSERT_TRUE(confirm);
  confirm->findChild<QPushButton*>("restoreConfirm")->click();
  test::processEventsFor(10);
  // The restore reports a single revert, with no change entries for volShow and flashOnGo.
  EXPECT_EQ(calls, (std::vector<std::string>{"revert"}));
  EXPECT_EQ(sheet->model().current().volShow, 0.7);
  // The slider's label must follow the model too: 0.7 reads as 70%.
  EXPECT_EQ(find<QLabel>(sheet, "value_volShow")->text(), "70%");
  EXPECT_EQ(find<QLabel>(sheet, "settingsBannerText")->text(), "Settings restored.");
  EXPECT_FALSE(sheet->model().hasChanges());
}

// The notice line is said again when the language changes in the sheet: the header restore's
// and a failed save's, each read after a change to German made with the sheet's own picker.
TEST_F(SettingsSheetFixture, NoticeLineAfterALanguageChangeScreenshots) {
  const std::unique_ptr<AppLocalizations> de = AppLocalizations::forLanguage(Language::de);
  const std::unique_ptr<AppLocalizations> en = AppLocalizations::forLanguage(Language::en);
  struct Case {
    const char* name;
    // Brings up the notice on an open sheet. The fixture is passed in because the lambdas capture
    // nothing. An ASSERT inside one leaves only that lambda, so the loop checks the sheet again
    // itself.
    std::function<void(SettingsSheetFixture&)> show;
    std::string english, german;
  };
  const std::vector<Case> cases = {
      {"restore",
       [](SettingsSheetFixture& f) {
         QTest::mouseClick(find<QWidget>(f.sheet, "settingsRestore"), Qt::LeftButton);
         QDialog* confirm = openDialog("restoreDialog");
         ASSERT_TRUE(confirm);
         confirm->findChild<QPushButton*>("restoreConfirm")->click();
         test::processEventsFor(10);
       },
       en->settingsRestored(), de->settingsRestored()},
      {"failed save",
       [](SettingsSheetFixture& f) {
         // A change is made first so that there is something to save.
         f.sheet->model().setReal(SettingField::volShow, 0.2);
         f.saveOk = false;
         QTest::mouseClick(find<QPushButton>(f.sheet, "settingsSave"), Qt::LeftButton);
         test::processEventsFor(20);
       },
       en->couldNotSaveYour(), de->couldNotSaveYour()},
  };
  // With equal texts the check after the language change would pass even if the notice had never
  // been translated again.
  ASSERT_NE(en->settingsRestored(), de->settingsRestored());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    language = Language::en;
    // The language row sits in this section and must be visible to be clicked.
    prefs.setTextList(SettingsSheetModel::kExpandedKey, {"system"});
    open(deps());
    c.show(*this);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(find<QLabel>(sheet, "settingsBannerText")->text().toStdString(), c.english);
    QTest::mouseClick(find<QWidget>(sheet, "link_language"), Qt::LeftButton);
    test::processEventsFor(10);
    QWidget* german = host.findChild<QWidget*>("language_de");
    ASSERT_TRUE(german);
    language = Language::de;  // the catalogue of the moment follows the picked language
    // Watches the old content widget. It turns null once that widget is deleted, which tells a
    // rebuilt sheet from one that has not reacted yet, when the old banner would still be visible.
    const QPointer<QWidget> before = find<QWidget>(sheet, "settingsContent");
    QTest::mouseClick(german, Qt::LeftButton);
    // The sheet is rebuilt on a later turn and its new content shown on the one after: wait
    // for them, within a bound, on a loaded machine.
    const auto rebuilt = [&] { return sheet && !before && find<QWidget>(sheet, "settingsBanner")->isVisible(); };
    // At most 100 rounds of 20; the checks after the loop then report what is missing.
    for (int turn = 0; turn < 100 && !rebuilt(); ++turn) test::processEventsFor(20);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(find<QWidget>(sheet, "settingsBanner")->isVisible());
    EXPECT_EQ(find<QLabel>(sheet, "settingsBannerText")->text().toStdString(), c.german);
    if (std::string(c.name) == "restore") test::saveScreenshot(host, "settings_banner_after_live_german", 1280, 720);
    // The next case opens its own sheet in the same host, so this one is dropped first. The failed
    // save leaves an unsaved change, and an ordinary close would stop to ask about it.
    dropScreens();
    test::processEventsFor(10);
  }
}

TEST_F(SettingsSheetFixture, TheScrollOffsetIsStoredAtClosing) {
  // All three sections are expanded and the window is low, so the content is taller than the view.
  // A scroll bar clamps its value to its range, and without enough content 120 could not be
  // reached.
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"audio", "connectivity", "system"});
  host.resize(1024, 600);
  open(deps());
  sheet->scrollArea()->verticalScrollBar()->setValue(120);
  // Nothing was changed, so this closes without a question.
  sheet->requestClose();
  test::processEventsFor(20);
  EXPECT_EQ(prefs.getReal(SettingsSheetModel::kScrollKey), std::optional<double>(120));
  open(deps());
  // The offset can only be applied once the new content has its height, hence the extra turns
  // before reading the bar.
  test::processEventsFor(20);
  EXPECT_EQ(sheet->scrollArea()->verticalScrollBar()->value(), 120);
}

// One notch of a mouse wheel, as the window hands it to the widget under the cursor.
void wheelDown(QWidget* target) {
  const QPointF at = QRectF(target->rect()).center();
  // A negative vertical angle scrolls down. The pixel delta stays empty, as it does for a plain
  // mouse wheel.
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
  // Sent through the application, which passes a wheel event that a widget ignores on to its
  // parent. Calling the slider's handler directly would never let the scroll area see it.
  QApplication::sendEvent(target, &event);
}

TEST_F(SettingsSheetFixture, TheWheelScrollsTheSheetUnlessTheSliderHasTheFocus) {
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"audio", "connectivity", "system"});
  open(deps());
  QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
  // Without room to scroll, a bar that stays at 0 would prove nothing.
  ASSERT_GT(bar->maximum(), 0);
  auto* speech = find<QSlider>(sheet, "slider_volSpeech");
  ASSERT_TRUE(speech);
  const int before = speech->value();

  // Passing over the slider while scrolling: the sheet scrolls, the value stays, nothing to save.
  wheelDown(speech);
  EXPECT_EQ(speech->value(), before);
  // The model is checked as well as the slider, since a change could reach it and be rounded away
  // in the slider's position.
  EXPECT_DOUBLE_EQ(sheet->model().current().volSpeech, 0.3);
  EXPECT_FALSE(sheet->model().hasChanges());
  EXPECT_TRUE(calls.empty());
  EXPECT_GT(bar->value(), 0);

  // Once Tab (or a click) gives it the focus, the slider takes the wheel.
  host.activateWindow();
  // A widget has the keyboard focus only while its window is active, so the test waits for that
  // before setting it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  // Back to the top, so that the last check can show that the focused slider kept the wheel event
  // from the sheet.
  bar->setValue(0);
  speech->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(speech->hasFocus());
  wheelDown(speech);
  EXPECT_NE(speech->value(), before);
  EXPECT_TRUE(sheet->model().hasChanges());
  EXPECT_EQ(bar->value(), 0);
}

// The minimum interval row carries its second line, in each language.
TEST_F(SettingsSheetFixture, MinimumIntervalSecondLineScreenshots) {
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"audio"});
  for (const auto& [lang, text, picture] :
       std::vector<std::tuple<Language, QString, std::string>>{
           {Language::en, "Minimum time between GO commands", "settings_min_interval_en"},
           {Language::de, "Mindestzeit zwischen GO-Befehlen", "settings_min_interval_de"}}) {
    // Set before open, so the sheet is built with this language's texts.
    language = lang;
    open(deps());
    auto* second = find<QLabel>(sheet, "subtitle_minGoInterval");
    ASSERT_TRUE(second) << picture;
    EXPECT_EQ(second->text(), text);
    // Plain text keeps Qt from reading a translation as markup.
    EXPECT_EQ(second->textFormat(), Qt::PlainText);
    // The label counts as visible even when scrolled out of view; this brings the row into the
    // picture with 40 pixels to spare.
    sheet->scrollArea()->ensureWidgetVisible(find<QWidget>(sheet, "row_minGoInterval"), 0, 40);
    test::processEventsFor(10);
    EXPECT_TRUE(second->isVisible());
    test::saveScreenshot(host, picture, 1280, 720);
    // No value was changed, so the sheet closes at once and the next language starts from a fresh
    // one.
    sheet->requestClose();
    test::processEventsFor(20);
  }
}

TEST_F(SettingsSheetFixture, LanguagePickerScreenshots) {
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"system"});
  language = Language::de;
  open(deps());
  QTest::mouseClick(find<QWidget>(sheet, "link_language"), Qt::LeftButton);
  test::processEventsFor(20);
  ASSERT_TRUE(host.findChild<QWidget*>("languagePicker"));
  // The underscore keeps the picker itself, named languagePicker, out of the list.
  const auto rows = host.findChildren<ClickableFrame*>(QRegularExpression("^language_"));
  EXPECT_EQ(rows.size(), 9);
  auto* scroll = host.findChild<QWidget*>("languagePicker")->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // Every language shows without scrolling, none squeezed below its own height, and the
  // strip above the sheet stays free to dismiss it.
  const auto allInView = [&] {
    return std::all_of(rows.begin(), rows.end(), [&](const ClickableFrame* row) {
      // Each row's rectangle is moved into the viewport's coordinates, because its own position is
      // relative to its parent, which scrolls.
      return scroll->viewport()->rect().contains(QRect(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size()));
    });
  };
  const auto everyRowShows = [&](const std::string& size) {
    // The sheet's layouts settle over a few turns of the loop, which a loaded machine takes
    // longer to run: wait for them, within a bound, before judging what shows.
    for (int turn = 0; turn < 100 && !allInView(); ++turn) test::processEventsFor(20);
    // Checks row by row after the wait, so that a failure names the row and the window size.
    for (const ClickableFrame* row : rows) {
      EXPECT_GE(row->height(), row->sizeHint().height()) << size << " " << row->objectName().toStdString();
      const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
      EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << size << " " << row->objectName().toStdString();
    }
    auto* panel = host.findChild<QWidget*>("languagePicker")->findChild<QWidget*>("sheetPanel");
    // Measured in the host's coordinates: at least 48 pixels of the window stay free above the
    // panel.
    EXPECT_GE(panel->mapTo(&host, QPoint(0, 0)).y(), 48) << size;
  };
  test::saveScreenshot(host, "settings_language_picker_de", 1280, 720);
  everyRowShows("1280x720");
  host.resize(1024, 600);
  test::processEventsFor(20);
  test::saveScreenshot(host, "settings_language_picker_de_1024x600", 1024, 600);
  everyRowShows("1024x600");
  // A window lower than the rows: they scroll inside the sheet rather than squeeze.
  host.resize(1024, 420);
  test::processEventsFor(20);
  test::saveScreenshot(host, "settings_language_picker_de_1024x420", 1024, 420);
  // Only the heights are checked at this size; the rows cannot all be in view, which the scroll
  // range on the next line confirms.
  for (const ClickableFrame* row : rows) EXPECT_GE(row->height(), row->sizeHint().height()) << row->objectName().toStdString();
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(SettingsSheetFixture, SettingsScreenshots) {
  prefs.setTextList(SettingsSheetModel::kExpandedKey, {"audio", "connectivity", "system"});
  open(deps());
  test::saveScreenshot(host, "settings_sheet_top", 1280, 720);
  sheet->scrollArea()->verticalScrollBar()->setValue(sheet->scrollArea()->verticalScrollBar()->maximum() / 2);
  test::saveScreenshot(host, "settings_sheet_middle", 1280, 720);
  sheet->scrollArea()->verticalScrollBar()->setValue(sheet->scrollArea()->verticalScrollBar()->maximum());
  sheet->model().setReal(SettingField::volSpeech, 0.55);
  sheet->model().restoreOpening("Settings restored.");
  // The restore has just put the value back, so it is changed again: the picture needs an unsaved
  // change, and so does the question asked at closing below.
  sheet->model().setReal(SettingField::volSpeech, 0.55);
  test::saveScreenshot(host, "settings_sheet_bottom_unsaved", 1280, 720);
  // The sheet is already open in the earlier language; only texts fetched from here on are
  // Japanese.
  language = Language::ja;
  sheet->requestClose();
  test::processEventsFor(10);
  // The picture depends on the question being up, but the test does not fail without it.
  if (QDialog* q = openDialog("unsavedChangesDialog")) {
    test::saveScreenshot(*q, "settings_sheet_unsaved_question");
    q->findChild<QPushButton*>("closeDiscard")->click();
  }
  test::processEventsFor(10);
  open(deps());
  test::saveScreenshot(host, "settings_sheet_japanese", 1280, 720);
}

}  // namespace
}  // namespace corvane
