// The home screen's dialogs and sheets: their controls, what reaches the completion, and
// pictures of them over a 1280 x 720 window.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "app/editors/views/add_menu_bottom_sheet.h"
#include "app/home/home_notices.h"
#include "app/home/views/audio_source_picker.h"
#include "app/home/views/home_dialogs_qt.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

// Opens the real dialogs over a shown host window and works them through their object names. The
// dialogs are children of the host, so find() reaches them although they are windows of their own.
// Answers arrive in callbacks, often only after events have been processed, which is why the tests
// let the event loop run before they look.
class HomeActionsViews : public ::testing::Test {
 public:
  void SetUp() override {
    test::ensureWidgetApplication();
    // Qt's own file dialog is made of widgets that a test can find and fill in; a native one has
    // none.
    AudioSourcePicker::setUseNativeFileDialog(false);
    host = std::make_unique<QWidget>();
    host->setObjectName("homeHost");
    applyTheme(host.get(), AppTheme::current().colors);
    host->resize(1280, 720);
    host->show();
    // The texts are looked up through the language field at each call, so a test that changes the
    // field gets its next dialog in the new language.
    dialogs = std::make_unique<QtHomeDialogs>(host.get(), [this] { return AppLocalizations::forLanguage(language); });
  }
  // The dialogs go before the host they were given. A test may have reset the host itself, and
  // then the second reset does nothing. The events afterwards carry out deletions still waiting.
  void TearDown() override {
    dialogs.reset();
    host.reset();
    test::processEventsFor(10);
  }

  // Searches all descendants of the host and gives null when none has both the name and the type.
  // Tests also use the null to show that a dialog has gone.
  template <typename T = QDialog>
  T* find(const char* name) const {
    return host->findChild<T*>(name);
  }
  // The ASSERT ends this helper, not the test that called it, so a missing button is reported and
  // the test goes on.
  void click(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    b->click();
    test::processEventsFor(5);
  }

  // The host window with the dialog drawn where it stands over it: bottom sheets at the
  // bottom edge, other dialogs in the middle.
  void screenshot(QWidget* dialog, const std::string& name, bool sheet = false) {
    ASSERT_NE(dialog, nullptr);
    test::processEventsFor(20);
    // Grabbing the host leaves out the dialog, which is a window of its own; it is grabbed
    // separately and painted on top.
    QPixmap picture = host->grab();
    {
      // The painter lives in a block of its own so that it has finished with the picture before
      // the label takes it.
      QPainter p(&picture);
      p.fillRect(picture.rect(), QColor(0, 0, 0, 110));
      // Gives the dialog the size its contents ask for, which dialog->size() then reads for a
      // dialog that is no sheet.
      dialog->adjustSize();
      // A sheet is at most 720 wide: over the 1280 host it takes 720, and over a narrower one the
      // full width.
      const int sheetWidth = std::min(720, picture.width());
      auto* asSheet = dynamic_cast<BottomSheet*>(dialog);
      // A sheet that is no BottomSheet covers the whole window, as it does when the home opens it.
      const QSize size = sheet && asSheet ? QSize(sheetWidth, std::min(picture.height(), asSheet->preferredHeight(sheetWidth)))
                         : sheet          ? picture.size()
                                          : dialog->size();
      dialog->resize(size);
      const QPixmap drawn = dialog->grab();
      // On a 1280 x 720 picture a 720 wide sheet starts at x = 280 and touches the bottom edge; a
      // 400 x 300 dialog stands at (440, 210). A sheet that fills the window lands at (0, 0).
      const QPoint at = sheet ? QPoint((picture.width() - size.width()) / 2, picture.height() - size.height())
                              : QPoint((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2);
      p.drawPixmap(at, drawn);
    }
    QLabel shot;
    shot.setPixmap(picture);
    test::saveScreenshot(shot, name, 1280, 720);
  }

  Language language = Language::en;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<QtHomeDialogs> dialogs;
};

TEST_F(HomeActionsViews, TextQuestionAnswersTheTypedTextOnceOrNothing) {
  std::vector<std::optional<std::string>> answers;
  TextDialogRequest request{"renameActDialog", "Act Name", "Act name", "Act", true, "", 0, "Cancel", "Save"};
  // Answers are appended, not overwritten, so a question that answered twice would show in the
  // count.
  dialogs->askText(request, [&](std::optional<std::string> text) { answers.push_back(text); });
  auto* edit = find<QLineEdit>("textDialogField");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Act");
  edit->clear();
  QTest::keyClicks(edit, "grand finale");
  // Typed words get their capitals in this field.
  EXPECT_EQ(edit->text(), "Grand Finale");
  edit->setText("  Finale ");
  click(find<QPushButton>("textDialogSave"));
  ASSERT_EQ(answers.size(), 1u);
  // The outer spaces come back as they were entered, so trimming is up to whoever asked. The act
  // divider question below does trim its name.
  EXPECT_EQ(answers[0], "  Finale ");

  dialogs->askText(request, [&](std::optional<std::string> text) { answers.push_back(text); });
  click(find<QPushButton>("textDialogCancel"));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::nullopt);

  // Torn down with the page: answered with nothing, from the loop.
  dialogs->askText(request, [&](std::optional<std::string> text) { answers.push_back(text); });
  // Here the host goes first and the dialogs object outlives it, the reverse of TearDown. The open
  // question is answered only once events have run.
  host.reset();
  test::processEventsFor(10);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2], std::nullopt);
}

TEST_F(HomeActionsViews, RemovalQuestionShowsTheTitleAsPlainText) {
  std::optional<bool> yes;
  dialogs->confirm({"removeCueDialog", "Remove Cue?", "Remove \"<b>x</b>\"?", "Cancel", "Remove", true},
                   [&](bool answer) { yes = answer; });
  auto* message = find<QLabel>("confirmMessage");
  ASSERT_NE(message, nullptr);
  // A label left to detect the format could take the title's tags as markup and show a bold x;
  // plain text shows them as typed.
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  click(find<QPushButton>("confirmAccept"));
  EXPECT_EQ(yes, true);
  dialogs->confirm({"removeCueDialog", "Remove Cue?", "m", "Cancel", "Remove", true}, [&](bool answer) { yes = answer; });
  // Dismissing the question counts as a no, not as silence. The value was true from the first
  // question, so false proves that a second answer came.
  find<QDialog>("removeCueDialog")->reject();
  test::processEventsFor(5);
  EXPECT_EQ(yes, false);
}

TEST_F(HomeActionsViews, ColourPickerOffersTwelveSwatchesAndRestore) {
  // There are three kinds of answer: a colour, -1 for the default and nullopt for a picker that
  // was closed. The 64 bits keep them apart, since in 32 bits the colour 0xFFFFFFFF would equal
  // -1.
  std::vector<std::optional<std::int64_t>> picked;
  const auto pick = [&] { dialogs->pickColour([&](std::optional<std::int64_t> v) { picked.push_back(v); }); };
  pick();
  for (int i = 1; i <= 12; ++i) {
    // The swatches are numbered from 1, in their object names as in their tooltips.
    auto* swatch = find<QToolButton>(("colourSwatch" + std::to_string(i)).c_str());
    ASSERT_NE(swatch, nullptr) << i;
    EXPECT_EQ(swatch->toolTip(), "Color " + QString::number(i));
  }
  click(find<QToolButton>("colourSwatch3"));
  pick();
  click(find<QPushButton>("colourRestoreDefault"));
  pick();
  click(find<QPushButton>("colourClose"));
  EXPECT_EQ(picked, (std::vector<std::optional<std::int64_t>>{0xFF69F0AE, -1, std::nullopt}));
}

TEST_F(HomeActionsViews, KeyCommandRepeatAndActDialogsAnswerWhatWasChosen) {
  std::optional<KeyCommandDialogAnswer> key;
  dialogs->editKeyCommand({"Slide", "f5", "9000"}, [&](auto a) { key = a; });
  auto* combo = find<QComboBox>("keyCommandKey");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 15);
  // The entry's data holds the key's name, which is what the answer carries; its text is only the
  // label shown.
  EXPECT_EQ(combo->currentData().toString(), "f5");
  EXPECT_EQ(combo->itemText(0), "⏬  Page Down");
  combo->setCurrentIndex(1);
  find<QLineEdit>("keyCommandPort")->setText("abc");
  click(find<QPushButton>("keyCommandSave"));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->keyName, "pageup");
  // The port comes back as the text that was typed, even when it is no number, so the caller has
  // to check it.
  EXPECT_EQ(key->portText, "abc");
  EXPECT_EQ(key->title, "Slide");

  std::vector<std::optional<std::string>> targets;
  // Each entry is an id with its label, and nullopt means that none is chosen yet.
  dialogs->chooseRepeatTarget({{{"a", "1. Intro"}, {"b", "3. Outro"}}, std::nullopt},
                              [&](auto id) { targets.push_back(id); });
  click(find<QPushButton>("repeatSave"));  // no choice: stays open
  EXPECT_TRUE(targets.empty());
  ASSERT_NE(find("repeatTargetDialog"), nullptr);
  // Index 1 is the second entry, "b": the combo has no extra row for "no choice" in front.
  find<QComboBox>("repeatTargetCombo")->setCurrentIndex(1);
  click(find<QPushButton>("repeatSave"));
  EXPECT_EQ(targets, (std::vector<std::optional<std::string>>{"b"}));

  std::optional<ActDividerAnswer> act;
  dialogs->askActDivider("Act 2", [&](auto a) { act = a; });
  EXPECT_EQ(find<QLineEdit>("actNameField")->text(), "Act 2");
  find<QLineEdit>("actNameField")->setText("  Intermission ");
  // This button both places the act at the start and answers the dialog; no separate save follows.
  click(find<QPushButton>("actAtStart"));
  ASSERT_TRUE(act);
  EXPECT_EQ(act->name, "Intermission");
  EXPECT_TRUE(act->atStart);
}

// The home screen's add menu is the editors' sheet over the controller's entries: each tile
// closes the sheet, then runs the entry the configuration carries for it.
TEST_F(HomeActionsViews, AddCueMenuTilesCloseTheSheetThenRunTheirEntry) {
  std::vector<std::string> ran;
  AddMenuConfig config;
  config.onPickFileAudio = [&] { ran.push_back("files"); };
  // The stop, stopPlay and pause tiles share this callback and differ by the kind they pass; the
  // other tiles in the table each have a callback of their own.
  config.onAddCommand = [&](CueType kind) { ran.push_back(std::string(cueTypeName(kind))); };
  config.onAddGoto = [&](auto, auto) { ran.push_back("goto"); };
  config.onAddVolume = [&](auto, auto) { ran.push_back("volume"); };
  config.onAddActDivider = [&] { ran.push_back("act"); };
  config.onAddTurnPage = [&] { ran.push_back("turnPage"); };
  const std::vector<std::pair<const char*, std::string>> tiles = {
      {"addMenuTileFiles", "files"},          {"addMenuTileStop", "stop"},
      {"addMenuTileStopPlay", "stopPlay"},    {"addMenuTilePause", "pause"},
      {"addMenuTileRepeatAudio", "goto"},     {"addMenuTileVolume", "volume"},
      {"addMenuTileActDivider", "act"},       {"addMenuTileNextPlaylist", "turnPage"}};
  for (const auto& [name, wanted] : tiles) {
    const std::string expected = wanted;  // clang 14 cannot capture a structured binding
    dialogs->showAddMenu(config);
    auto* menu = find<AddMenuBottomSheet>("addMenuSheet");
    ASSERT_NE(menu, nullptr);
    bool closedFirst = false;
    // Runs as the sheet finishes. The entry must not have run by then, so the last name in the
    // list is still that of the tile before, or the list is empty. This works because no two tiles
    // in the table expect the same name.
    QObject::connect(menu, &QDialog::finished, [&] { closedFirst = ran.empty() || ran.back() != expected; });
    click(menu->tile(QString::fromLatin1(name)));
    ASSERT_FALSE(ran.empty()) << name;
    EXPECT_EQ(ran.back(), expected);
    EXPECT_TRUE(closedFirst) << name;
    test::processEventsFor(5);
    // The sheet is gone by now, so the next round's find() can only meet the new one.
    EXPECT_EQ(find<AddMenuBottomSheet>("addMenuSheet"), nullptr);
  }
}

TEST_F(HomeActionsViews, AudioSourcePickerReturnsThePickedFileOrNothing) {
  // The file dialog remembers its folder in the preferences: this test's own.
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  PreferenceStore::setInstance(prefs);
  std::vector<std::optional<AudioPickerResult>> results;
  AudioPickerOptions noFiles;
  // Without files allowed the sheet leaves the button out altogether instead of disabling it.
  noFiles.allowFiles = false;
  dialogs->chooseAudioSource(noFiles, [&](auto r) { results.push_back(r); });
  EXPECT_EQ(find<QPushButton>("audioSourceFiles"), nullptr);
  EXPECT_EQ(find<QLabel>("audioSourceTitle")->text(), "Select Audio");
  find("audioSourcePicker")->reject();
  test::processEventsFor(5);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::nullopt);

  // Answers with nothing before it returns: the count is checked without running any events.
  AudioSourcePicker::pickFromSoundHub([&](auto r) { results.push_back(r); });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], std::nullopt);

  // The process id in the name keeps test processes that run side by side out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("corvane-picker-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "cue.wav";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog looks for it. Its four bytes are enough, as the pick does not need playable audio.
  std::ofstream(file) << "RIFF";
  dialogs->chooseAudioSource(AudioPickerOptions{}, [&](auto r) { results.push_back(r); });
  click(find<QPushButton>("audioSourceFiles"));
  auto* fileDialog = find<QFileDialog>("audioFileDialog");
  ASSERT_NE(fileDialog, nullptr);
  EXPECT_TRUE(fileDialog->nameFilters().join(' ').contains("*.opus"));
  // As the operator does: the file's path typed into the name field, then Open.
  auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(QString::fromStdString(file.string()));
  // QFileDialog makes accept() protected. Calling it by name goes through QDialog's public slot to
  // the override, which reads the name field as the Open button does.
  QMetaObject::invokeMethod(fileDialog, "accept");
  test::processEventsFor(10);
  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[2]);
  EXPECT_EQ(results[2]->fileName, "cue.wav");
  EXPECT_FALSE(results[2]->fromSoundHub);
  EXPECT_EQ(find("audioSourcePicker"), nullptr);
  // The next sound is looked for where this one was.
  EXPECT_EQ(prefs->getText("last_folder_audio"), folder.string());
  // Opens the file dialog directly, without the source sheet, to show that the remembered folder
  // holds for this way in too.
  AudioSourcePicker::pickFromFiles(host.get(), [](AudioFilePick) {});
  fileDialog = find<QFileDialog>("audioFileDialog");
  ASSERT_NE(fileDialog, nullptr);
  EXPECT_EQ(fileDialog->directory().absolutePath().toStdString(), folder.string());
  fileDialog->reject();
  test::processEventsFor(10);
  std::filesystem::remove_all(folder);
}

// A file pick that fails in the source sheet: its notice reaches the home banner as a
// catalogue key with the outside error, so a language change while it shows says it again in
// the new language with the error as it was.
TEST_F(HomeActionsViews, AFailedFilePickNoticeFollowsALanguageChange) {
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  PreferenceStore::setInstance(prefs);
  ManualLoop loop;
  // The banner is built on the loop, so the loop is declared first and outlives it.
  HomeNotices banner(loop, nullptr, [] {}, [] { return true; }, [this] { return AppLocalizations::forLanguage(language); });
  dialogs->setNotice([&banner](const NoticeText& message) { banner.show(message, {.isError = true}); });
  const auto folder = std::filesystem::temp_directory_path() / ("corvane-picker-dir-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::optional<AudioPickerResult>> results;
  dialogs->chooseAudioSource(AudioPickerOptions{}, [&](auto r) { results.push_back(r); });
  click(find<QPushButton>("audioSourceFiles"));
  auto* fileDialog = find<QFileDialog>("audioFileDialog");
  ASSERT_NE(fileDialog, nullptr);
  // A folder typed in and taken as the pick: no file, so the pick fails.
  auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(QString::fromStdString(folder.string()));
  // The qualified call runs QDialog's own done() and so ends the dialog as accepted. The file
  // dialog's accept() would step into the folder instead and stay open.
  fileDialog->QDialog::done(QDialog::Accepted);
  test::processEventsFor(10);
  // The failed pick still answers once, with nothing, and the reason goes to the notice alone.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], std::nullopt);
  const std::string error = "not a file: " + folder.string();
  EXPECT_EQ(banner.bannerMessage(), std::optional<std::string>("Error selecting file: " + error));
  EXPECT_EQ(banner.bannerType(), NotificationType::error);
  language = Language::de;
  // Changing the field does not touch a banner already on show; this call makes it build its
  // sentence again.
  banner.textsChanged();
  EXPECT_EQ(banner.bannerMessage(), std::optional<std::string>("Fehler bei der Dateiauswahl: " + error));
  std::filesystem::remove_all(folder);
}

// A suite name of its own lets a test filter run or skip the pictures apart from the checks.
class HomeActionsScreenshots : public HomeActionsViews {};

TEST_F(HomeActionsScreenshots, AddCueMenu) {
  dialogs->showAddMenu(AddMenuConfig{});
  screenshot(find("addMenuSheet"), "home_add_cue_menu", true);
  // Both sheets have the same object name, so the first has to be closed and gone before find()
  // can return the Japanese one.
  find("addMenuSheet")->reject();
  test::processEventsFor(10);
  language = Language::ja;
  dialogs->showAddMenu(AddMenuConfig{});
  screenshot(find("addMenuSheet"), "home_add_cue_menu_ja", true);
}

TEST_F(HomeActionsScreenshots, ColourPicker) {
  dialogs->pickColour([](auto) {});
  screenshot(find("colourPickerDialog"), "home_colour_picker");
}

TEST_F(HomeActionsScreenshots, RemoveConfirmation) {
  const auto t = AppLocalizations::forLanguage(Language::en);
  // The title mixes Latin and Japanese characters, so the picture shows how the message lays out
  // both.
  dialogs->confirm({"removeCueDialog", t->removeCue(), t->removeCueMessage("Overture — 序曲「夜明け」"), t->cancel(),
                    t->removeCueConfirm(), true},
                   [](bool) {});
  screenshot(find("removeCueDialog"), "home_remove_confirmation");
}

TEST_F(HomeActionsScreenshots, AudioSourcePicker) {
  dialogs->chooseAudioSource(AudioPickerOptions{}, [](auto) {});
  screenshot(find("audioSourcePicker"), "home_audio_source_picker", true);
}

TEST_F(HomeActionsScreenshots, ActAndKeyCommandDialogs) {
  dialogs->askActDivider("Act 1", [](auto) {});
  screenshot(find("actDividerDialog"), "home_act_divider_dialog");
  // Each dialog is closed and its events run before the next one opens, so the pictures do not
  // depend on one another.
  find("actDividerDialog")->reject();
  test::processEventsFor(10);
  dialogs->editKeyCommand({"Slide", "f5", "9877"}, [](auto) {});
  screenshot(find("keyCommandDialog"), "home_key_command_dialog");
  find("keyCommandDialog")->reject();
  test::processEventsFor(10);
  // Here "b" is passed as the current target, so the picture shows the combo with a choice made.
  dialogs->chooseRepeatTarget({{{"a", "1. Intro"}, {"b", "3. 夜明けのテーマ"}}, std::string("b")}, [](auto) {});
  screenshot(find("repeatTargetDialog"), "home_repeat_audio_dialog");
  find("repeatTargetDialog")->reject();
  test::processEventsFor(10);
  dialogs->askText({"turnPageTitleDialog", "Turn Page", "Title", "Turn Page → Act II", false,
                    "➡ Next playlist: Act II", 0xFF64FFDA, "Cancel", "Save"},
                   [](auto) {});
  screenshot(find("turnPageTitleDialog"), "home_turn_page_dialog");
}

}  // namespace
}  // namespace corvane
