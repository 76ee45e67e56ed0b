// The editors' dialogs offscreen: their controls exist, edits reach the model, Save hands
// back the cue the model built and Cancel hands back nothing. The EditorsScreenshots suite
// renders each with realistic values, and in German and Japanese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/editors/views/add_menu_bottom_sheet.h"
#include "app/editors/views/audio_cue_editor_dialog.h"
#include "app/editors/views/cue_automation_sections.h"
#include "app/editors/views/playback_command_editor_dialog.h"
#include "app/editors/views/simple_cue_editor_dialogs.h"
#include "app/editors/views/trim_range_strip.h"
#include "app/texts/language_sources.h"
#include "base/async.h"
#include "tests/editors/fake_preview_voice.h"
#include "tests/support/temp_folder.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

using testing::FakePreviewVoice;
using testing::VoiceLog;

// These tests open the real editor dialogs without a visible screen, work their controls by object
// name and check both the model behind them and the cue given to the completion callback. The
// EditorDialogs fixture swaps in a fake preview voice and a hand-driven loop, so loading and
// timeouts move only when a test pumps or advances them. A typical run opens a dialog, edits,
// clicks Save or Cancel, pumps, then reads completed and result. The screenshot suite reuses that
// fixture with fuller values. The language has to be chosen before a dialog is built.
void useLanguage(const char* code) {
  const std::string c = code;
  // The lambdas capture the std::string by value because they stay installed after this function
  // returns, until resetLanguageSources replaces them.
  setLanguageSources({[c] { return std::optional<std::string>(c); }, [c] { return std::vector<std::string>{c}; }});
}

// Finds a descendant by object name and class, so a control of the wrong class counts as missing
// too. EXPECT is used because ASSERT cannot stand in a function that returns a value; null is
// still returned after the failure is recorded.
template <typename T>
T* child(QWidget* parent, const char* name) {
  auto* w = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Only the loop flag is optional, as it matters just to the target lists and most cells here do
// not loop.
SimpleCue cell(std::string id, CueType type, std::string title, bool loop = false) {
  SimpleCue::Fields f;
  f.id = std::move(id);
  f.type = type;
  f.title = std::move(title);
  f.loop = loop;
  return SimpleCue(std::move(f));
}

class EditorDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is created, so this comes ahead of
    // everything else.
    test::ensureWidgetApplication();
    useLanguage("en");
    // The leading digits and underscore imitate a stored copy's name; the editor is expected to
    // show just "Thunder Roll.wav".
    audioFile = dir.file("1700000000_Thunder Roll.wav");
    // The file only has to exist. The fake voice reports the length from the log, so four bytes
    // do. The temporary stream closes at the end of the statement, before an editor looks for the
    // file.
    std::ofstream(audioFile) << "RIFF";
  }
  void TearDown() override {
    // Work still queued by a closed dialog is finished here, while the loop, the log and the
    // chosen language are still in place.
    pump();
    resetLanguageSources();
  }

  // Work passes back and forth between the hand-driven loop and Qt's own events, and a step in one
  // can queue a step in the other. Several alternating rounds let such chains settle, where a
  // single round could stop halfway.
  void pump() {
    for (int i = 0; i < 5; ++i) {
      loop.runUntilIdle();
      test::processEventsFor(5);
    }
  }

  // Opens the audio editor on the given fields with the fake services and pumps, so the load has
  // normally settled on return. The exception is a test that sets hangSource, where the dialog
  // comes back still loading. Log settings must therefore be made before this call.
  AudioCueEditorDialog* openAudio(SimpleCue::Fields f) {
    AudioCueEditorServices s;
    s.loop = &loop;
    // Each player shares the fixture's log, so a test can steer the voice and see what became of
    // it even after the dialog has destroyed it.
    s.makePlayer = [this] { return std::make_unique<FakePreviewVoice>(loop, log); };
    // Copying stays off the worker threads, which keeps the order of events the same from run to
    // run.
    s.copyOnWorkerPool = false;
    // The picker answers at once with nothing, like a user who closes it without choosing.
    s.pickAudio = [](AudioPickRequest, std::function<void(std::optional<PickedAudioFile>)> done) { done(std::nullopt); };
    if (f.id.empty()) f.id = "cue-42";
    f.type = CueType::audio;
    auto* d = AudioCueEditorDialog::show(
        nullptr, s, SimpleCue(std::move(f)), [this] { return dir.path().string(); },
        [this](const std::string& m, bool) { notices.push_back(m); }, 0.8, 0.6,
        [this](std::optional<SimpleCue> r) {
          completed = true;
          result = std::move(r);
        });
    pump();
    return d;
  }

  // Declared first and so destroyed last, after the other members that work queued on it may
  // touch.
  ManualLoop loop;
  testing::TempFolder dir;
  std::string audioFile;
  std::shared_ptr<VoiceLog> log = std::make_shared<VoiceLog>();
  std::vector<std::string> notices;
  // Kept apart from result, because an empty result means cancelled and would otherwise look the
  // same as not finished yet.
  bool completed = false;
  std::optional<SimpleCue> result;
};

TEST_F(EditorDialogs, AudioEditorHasItsControlsAndSavesTheModelsCue) {
  // Set ahead of openAudio, because the load that reads the length runs inside it.
  log->duration = 95'000'000;
  auto* d = openAudio({.title = "Thunder", .path = audioFile, .fadeIn = 1.5, .endAt = 0});
  // The names serve as the lookup contract between dialog and tests. The list is checked in one
  // go, so a renamed control is reported by name before the steps below depend on it.
  for (const char* name :
       {"closeButton", "titleField", "colorButton", "fileRow", "previewPlayButton", "previewStopButton",
        "previewPositionSlider", "trimRangeSlider", "trimStartField", "trimEndField", "trimDurationLabel",
        "fadeInSlider", "fadeOutSlider", "volumeHelpToggle", "presetManual", "presetShow", "presetSpeech",
        "volumeSlider", "balanceSlider", "switchLoop", "switchTriggerNext", "switchTriggerNextInstant",
        "mirrorSwitch", "delayField", "delaySlider", "cancelButton", "saveButton"}) {
    EXPECT_NE(d->findChild<QWidget*>(name), nullptr) << name;
  }
  auto* save = child<QPushButton>(d, "saveButton");
  EXPECT_TRUE(save->isEnabled());
  // Plain text keeps a file name with angle brackets from being drawn as markup.
  EXPECT_EQ(child<QLabel>(d, "fileLabel")->textFormat(), Qt::PlainText);
  EXPECT_EQ(child<QLabel>(d, "fileLabel")->toolTip(), "Thunder Roll.wav");

  auto* title = child<QLineEdit>(d, "titleField");
  // Selecting first makes the typed keys replace the old title instead of extending it.
  title->selectAll();
  QTest::keyClicks(title, "Storm");
  EXPECT_EQ(d->controller().values().title, "Storm");
  child<QPushButton>(d, "presetShow")->click();
  EXPECT_EQ(d->controller().values().volumePreset, "show");
  // A preset owns the level, so the manual slider is locked while one is chosen, in step with
  // setManualVolume refusing changes.
  EXPECT_FALSE(child<QSlider>(d, "volumeSlider")->isEnabled());
  child<QCheckBox>(d, "switchLoop")->click();
  EXPECT_TRUE(d->controller().values().loop);
  auto* end = child<QLineEdit>(d, "trimEndField");
  end->setFocus();
  end->selectAll();
  // Typing alone does not commit a trim time; Return does. "1:00,5" is 1 * 60 + 0.5 = 60.5, with
  // the comma as decimal mark.
  QTest::keyClicks(end, "1:00,5");
  QTest::keyClick(end, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(d->controller().values().trimEnd, 60.5);
  auto* start = child<QLineEdit>(d, "trimStartField");
  start->setFocus();
  start->selectAll();
  QTest::keyClicks(start, "abc");
  QTest::keyClick(start, Qt::Key_Return);
  EXPECT_EQ(start->text(), "00:00.000");  // a refused time puts the current one back
  auto* delay = child<QLineEdit>(d, "delayField");
  delay->selectAll();
  QTest::keyClicks(delay, "1,5");
  // The delay reaches the model while it is being typed, before Return. Return then only rewrites
  // the field in its normal form, "1.5".
  EXPECT_EQ(d->controller().values().delayMs, 1500);
  QTest::keyClick(delay, Qt::Key_Return);  // confirms the field, not the dialog
  EXPECT_EQ(child<QLineEdit>(d, "delayField")->text(), "1.5");
  QTest::keyClick(d, Qt::Key_Escape);  // the show's panic key: the editor stays
  EXPECT_TRUE(d->isVisible());

  // The draft is taken before the click, since the dialog may be gone once it has saved.
  const SimpleCue expected = d->controller().draftCue();
  save->click();
  pump();
  ASSERT_TRUE(completed);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->id(), "cue-42");
  EXPECT_EQ(result->title(), "Storm");
  // Comparing the JSON covers each stored field at once, including those the test did not touch.
  EXPECT_EQ(result->toJson(), expected.toJson());
  // Closing must also release the preview voice, or the file would stay in use after the editor is
  // gone.
  EXPECT_TRUE(log->disposed);
}

// Scrolling the editor over its fade-out slider moves the page, not the fade.
TEST_F(EditorDialogs, TheWheelOverAnUnfocusedSliderScrollsTheEditor) {
  log->duration = 95'000'000;
  auto* d = openAudio({.title = "Thunder", .path = audioFile, .fadeOut = 1.4});
  // The window is made too low for its content on purpose. The assertion below confirms there is
  // something to scroll, since without it the test would prove nothing.
  d->resize(900, 560);
  pump();
  auto* scroll = child<QScrollArea>(d, "editorScroll");
  auto* fadeOut = child<QSlider>(d, "fadeOutSlider");
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  scroll->ensureWidgetVisible(fadeOut);
  pump();
  const int scrolled = scroll->verticalScrollBar()->value();
  const int before = fadeOut->value();
  for (int notch = 0; notch < 2; ++notch) {
    const QPointF at = QRectF(fadeOut->rect()).center();
    // The direction depends on where the page stands: up if it has been scrolled down, otherwise
    // down, so there is room to move. An angle of 120 is one wheel notch in Qt.
    QWheelEvent event(at, fadeOut->mapToGlobal(at), QPoint(), QPoint(0, scrolled > 0 ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    // The event goes straight to the slider, as if the pointer were over it. It has to pass the
    // event on for the scroll area to move.
    QApplication::sendEvent(fadeOut, &event);
  }
  EXPECT_EQ(fadeOut->value(), before);
  // The model is checked as well as the slider, because a small change could be lost in the
  // slider's whole-number steps.
  EXPECT_DOUBLE_EQ(d->controller().values().fadeOut, 1.4);
  EXPECT_NE(scroll->verticalScrollBar()->value(), scrolled);
  child<QPushButton>(d, "cancelButton")->click();
  pump();
}

TEST_F(EditorDialogs, AudioEditorCancelHandsBackNothingAndSaveWaitsForTheFile) {
  // A cue without a path cannot be saved, while Cancel remains available.
  auto* d = openAudio({.title = "No file yet"});
  EXPECT_FALSE(child<QPushButton>(d, "saveButton")->isEnabled());
  child<QPushButton>(d, "cancelButton")->click();
  pump();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(result);
}

TEST_F(EditorDialogs, AudioEditorLoopCountErrorDisablesSave) {
  auto* d = openAudio({.path = audioFile, .loop = true, .loopCount = 2});
  auto* count = child<QLineEdit>(d, "audio-loop-count");
  // Qt reports a child as invisible while its window is, so the field is required to show only
  // when the dialog itself does.
  EXPECT_TRUE(count->isVisible() || !d->isVisible());
  count->selectAll();
  QTest::keyClicks(count, "12a");
  EXPECT_FALSE(child<QPushButton>(d, "saveButton")->isEnabled());
  // isHidden reads the label's own flag, so the answer does not depend on whether it is scrolled
  // into view.
  EXPECT_FALSE(child<QLabel>(d, "loopCountError")->isHidden());
  // This click turns the loop off, and the unreadable count then no longer matters, so Save comes
  // back without the text being corrected.
  child<QCheckBox>(d, "switchLoop")->click();
  EXPECT_TRUE(child<QPushButton>(d, "saveButton")->isEnabled());
  d->pressCancel();
}

TEST_F(EditorDialogs, AudioEditorWhileLoadingRefusesEveryWayOut) {
  // The fake voice never finishes opening its source, which holds the editor in its loading state
  // for as long as the test needs.
  log->hangSource = true;
  auto* d = openAudio({.path = audioFile});
  ASSERT_TRUE(d->controller().values().loading);
  for (const char* name : {"closeButton", "cancelButton", "saveButton", "fileRow"}) {
    EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
  }
  // Besides the buttons, a dialog can be left through reject and through the window's close. Both
  // must be refused while loading, or the callback would run with the load still under way.
  d->reject();  // a back action
  d->close();
  pump();
  EXPECT_FALSE(completed);
  // One millisecond past ten seconds, so the time limit has certainly run out.
  loop.advance(10'001);  // the load gives up
  pump();
  EXPECT_TRUE(child<QPushButton>(d, "cancelButton")->isEnabled());
  // Leaving is possible again, but there is no loaded audio to save. The user is told exactly
  // once.
  EXPECT_FALSE(child<QPushButton>(d, "saveButton")->isEnabled());
  ASSERT_EQ(notices.size(), 1u);
  d->pressCancel();
  pump();
  // The stuck voice cannot confirm that it is gone, so completion may wait for it up to
  // kDisposeWaitMs. One millisecond more is past that limit.
  loop.advance(AudioCueEditorController::kDisposeWaitMs + 1);
  pump();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(result);
  // Remaining timers run out here, while the fixture they might reach still exists.
  loop.advance(60'000);
  pump();
}

TEST_F(EditorDialogs, ColourMenuAndDelayChipsReachTheModel) {
  auto* d = openAudio({.path = audioFile, .colorValue = 0xFF00E5FF});
  auto* menu = child<QMenu>(d, "colorMenu");
  // The menu actions are triggered directly, so the menu does not have to open, which could block
  // the test.
  menu->findChild<QAction*>("colorOption4")->trigger();
  EXPECT_EQ(d->controller().values().colorValue, 0xFFFFD740);
  menu->findChild<QAction*>("colorRestoreDefault")->trigger();
  // Restoring the default clears the colour instead of storing some default value, and the saved
  // cue is empty there too.
  EXPECT_EQ(d->controller().values().colorValue, std::nullopt);
  // Chips are numbered from 0: OFF, 500ms, 1s, 2s, 5s, 10s, 1 min, then 2 min as number 7. The
  // slider has to stretch its range to 120000, or it would cut the value down.
  child<QPushButton>(d, "delayChip7")->click();  // 2 min
  EXPECT_EQ(d->controller().values().delayMs, 120000);
  EXPECT_EQ(child<QLineEdit>(d, "delayField")->text(), "120.0");
  EXPECT_EQ(child<QSlider>(d, "delaySlider")->maximum(), 120000);
  EXPECT_EQ(child<QLabel>(d, "delayValueLabel")->text(), "120.0s");
  child<QPushButton>(d, "saveButton")->click();
  pump();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->colorValue(), std::nullopt);
  EXPECT_EQ(result->delayMs(), 120000);
}

TEST_F(EditorDialogs, AnEditorGoneWithItsParentStillCompletesOnceWithNothing) {
  auto* d = openAudio({.path = audioFile});
  // The preview is started first so that the test can see it being stopped by the deletion.
  d->controller().togglePreview();
  pump();
  ASSERT_TRUE(log->playing);
  // Deleting skips Save, Cancel and close, as happens when a parent widget takes its children
  // along. The callback must still run, or whoever waits for the editor would wait forever.
  delete d;  // its parent went away
  pump();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(result);
  EXPECT_FALSE(log->playing);
  EXPECT_TRUE(log->disposed);

  int calls = 0;
  SimpleCue::Fields w;
  w.id = "wait_1";
  w.type = CueType::wait;
  // Completions are counted because a second call, for instance one from closing and one from the
  // destructor, would not show in a plain flag.
  auto* wd = WaitCueEditorDialog::show(nullptr, SimpleCue(w), nullptr, [&](std::optional<SimpleCue> r) {
    ++calls;
    EXPECT_FALSE(r);
  });
  // No pump follows, so the wait editor has to complete during the deletion itself.
  delete wd;
  EXPECT_EQ(calls, 1);
}

TEST_F(EditorDialogs, SectionHelpOpensAndClosesItsBox) {
  auto* d = openAudio({.path = audioFile});
  // The lookup goes by name as a QWidget and the cast then checks the real class, which works even
  // for a class without Qt's own meta-information.
  auto* header = dynamic_cast<SectionHelpHeader*>(d->findChild<QWidget*>("sectionHelpHeader"));
  ASSERT_NE(header, nullptr);
  auto* box = header->findChild<QWidget*>("sectionHelpBox");
  // The box exists from the start and is only shown or hidden, so the same pointer stays good
  // through both clicks.
  EXPECT_TRUE(box->isHidden());
  header->helpChip()->click();
  EXPECT_FALSE(box->isHidden());
  header->helpChip()->click();
  EXPECT_TRUE(box->isHidden());
  d->pressCancel();
}

TEST_F(EditorDialogs, PlaybackEditorRefusesAnEmptySelectionAndSavesTargets) {
  const std::vector<SimpleCue> playlist{cell("a1", CueType::audio, "Intro"), cell("a2", CueType::audio, "Rain")};
  SimpleCue::Fields f;
  f.id = "stop_1";
  f.type = CueType::stop;
  f.title = "Stop";
  f.targetAll = true;
  auto* d = PlaybackCommandEditorDialog::show(nullptr, playlist, {{"a1", "Intro"}, {"a2", "Rain"}}, SimpleCue(f),
                                              [this](std::optional<SimpleCue> r) {
                                                completed = true;
                                                result = std::move(r);
                                              });
  for (const char* name : {"kindChipStop", "kindChipStopPlay", "kindChipPause", "titleField", "modeAll",
                           "modeSpecific", "fadeOutSlider", "hintLabel", "cancelButton", "saveButton"}) {
    EXPECT_NE(d->findChild<QWidget*>(name), nullptr) << name;
  }
  // Changing to specific targets leaves nothing chosen, so Save must keep the dialog open and show
  // its notice. Saving such a cue would give a command with no target.
  child<QPushButton>(d, "modeSpecific")->click();
  child<QPushButton>(d, "saveButton")->click();
  EXPECT_FALSE(completed);
  EXPECT_FALSE(d->notice()->isHidden());
  auto* list = child<QListWidget>(d, "targetList");
  ASSERT_EQ(list->count(), 2);
  // Rows follow the playlist, so row 1 is a2. Setting the check state stands in for a click on the
  // box.
  list->item(1)->setCheckState(Qt::Checked);
  test::processEventsFor(5);
  // Audio is valid for pause as well, so the checked target survives the change of kind and a2 is
  // still there when saving.
  child<QPushButton>(d, "kindChipPause")->click();
  EXPECT_EQ(d->model().title(), "Pause");
  child<QPushButton>(d, "saveButton")->click();
  pump();
  ASSERT_TRUE(result);
  // Type, title and subtitle change, but the id stays, so the owner can put the cue back in its
  // old place.
  EXPECT_EQ(result->id(), "stop_1");
  EXPECT_EQ(result->type(), CueType::pause);
  EXPECT_EQ(result->targetId(), "a2");
  EXPECT_EQ(result->subtitle(), "Command | Target: Rain (2-stage)");
}

TEST_F(EditorDialogs, VolumeAndWaitEditorsSaveAndCancel) {
  SimpleCue::Fields v;
  v.id = "vol_1";
  v.type = CueType::volume;
  v.title = "Volume Adjust";
  v.fadeOut = 2;
  auto* vd = VolumeCueEditorDialog::show(nullptr, {cell("a1", CueType::audio, "")}, SimpleCue(v),
                                         [this](std::optional<SimpleCue> r) { result = std::move(r); });
  // The slider counts in thousandths, since Qt sliders hold whole numbers: 350 is a volume of
  // 0.35.
  child<QSlider>(vd, "volumeSlider")->setValue(350);
  EXPECT_EQ(child<QLineEdit>(vd, "titleField")->text(), "Volume Master 35%");
  EXPECT_EQ(child<QLabel>(vd, "levelLabel")->text(), "Master Level: 35%");
  auto* target = child<QComboBox>(vd, "targetChoice");
  EXPECT_EQ(target->itemText(1), "Untitled audio");
  child<QPushButton>(vd, "saveButton")->click();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->targetAll());
  EXPECT_DOUBLE_EQ(result->volume(), 0.35);

  SimpleCue::Fields w;
  w.id = "wait_1";
  w.type = CueType::wait;
  w.title = "Wait";
  w.delayMs = 2000;
  // Cleared so that the volume editor's result cannot be mistaken for one from the wait editor.
  result.reset();
  completed = false;
  auto* wd = WaitCueEditorDialog::show(nullptr, SimpleCue(w), nullptr, [this](std::optional<SimpleCue> r) {
    completed = true;
    result = std::move(r);
  });
  EXPECT_EQ(child<QLabel>(wd, "durationLabel")->text(), "Duration: 2s");
  // This slider counts in milliseconds, so 2500 reads "2.50s".
  child<QSlider>(wd, "durationSlider")->setValue(2500);
  EXPECT_EQ(child<QLabel>(wd, "durationLabel")->text(), "Duration: 2.50s");
  child<QPushButton>(wd, "cancelButton")->click();
  // Cancel also calls back, with nothing in it. The moved slider has left no trace in the result.
  EXPECT_TRUE(completed);
  EXPECT_FALSE(result);
}

TEST_F(EditorDialogs, AddMenuHelpLeavesTheSheetOpenAndATileClosesItFirst) {
  std::vector<std::string> calls;
  AddMenuConfig config;
  config.onAddCommand = [&](CueType type) { calls.push_back(std::string(cueTypeName(type))); };
  auto* sheet = AddMenuBottomSheet::show(nullptr, config);
  // QPointer turns null when Qt destroys the object, so the test can ask whether the sheet is gone
  // without touching a dead pointer.
  QPointer<AddMenuBottomSheet> guard(sheet);
  for (const char* name : {"addMenuTileFiles", "addMenuTileStop", "addMenuTileStopPlay", "addMenuTilePause",
                           "addMenuTileRepeatAudio", "addMenuTileVolume", "addMenuTileActDivider",
                           "addMenuTileNextPlaylist", "addMenuClose"}) {
    EXPECT_NE(sheet->findChild<QWidget*>(name), nullptr) << name;
  }
  // The help button sits on its tile, so its click must not reach the tile: no callback runs and
  // the sheet stays.
  child<QToolButton>(sheet, "addMenuTileStopHelp")->click();
  ASSERT_NE(sheet->infoDialog(), nullptr);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(sheet->isVisible());
  sheet->infoDialog()->accept();
  sheet->tile("addMenuTileStopPlay")->click();
  EXPECT_EQ(calls, std::vector<std::string>{"stopPlay"});
  // Qt destroys a closed widget from its event loop, so the guard can only turn null after events
  // have been processed.
  test::processEventsFor(10);
  EXPECT_TRUE(guard.isNull());  // closed (and gone) before the editor of the callback

  auto* again = AddMenuBottomSheet::show(nullptr, config);
  QPointer<AddMenuBottomSheet> second(again);
  // The size leaves free space above the panel. The check that the panel starts below 20 makes
  // sure the click at 10, 10 really lands outside it.
  again->resize(720, 1000);
  test::processEventsFor(10);
  ASSERT_GT(again->panel()->y(), 20);
  QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(10, 10));  // a tap above the sheet
  test::processEventsFor(10);
  EXPECT_TRUE(second.isNull());
  // Still the one call from the first sheet: closing by a tap outside chooses nothing.
  EXPECT_EQ(calls.size(), 1u);
}

TEST(CueBehaviorSwitches, WithoutTheLoopRowTwoSwitchesRemain) {
  test::ensureWidgetApplication();
  std::vector<std::pair<CueAutomationOption, bool>> flips;
  // The first argument leaves out the loop row, and switchFor answers null for it, so callers must
  // check before using that switch.
  CueBehaviorSwitches switches(false, [&](CueAutomationOption o, bool on) { flips.emplace_back(o, on); });
  EXPECT_EQ(switches.rowCount(), 2);
  EXPECT_EQ(switches.switchFor(CueAutomationOption::loop), nullptr);
  // A click only reports the wish to the owner, who then answers with render.
  switches.switchFor(CueAutomationOption::triggerNext)->click();
  ASSERT_EQ(flips.size(), 1u);
  EXPECT_EQ(flips[0].first, CueAutomationOption::triggerNext);
  EXPECT_TRUE(flips[0].second);
  // The owner's state wins over the click: the switch just turned on is shown off again, because
  // the third value turns on triggerNextInstant.
  switches.render(false, false, true);  // the owner decides what is on
  EXPECT_FALSE(switches.switchFor(CueAutomationOption::triggerNext)->isChecked());
  EXPECT_TRUE(switches.switchFor(CueAutomationOption::triggerNextInstant)->isChecked());
}

TEST(TrimRangeStrip, DraggingAThumbReportsTheNewRange) {
  test::ensureWidgetApplication();
  // Starts at values a drag cannot produce, so a strip that reports nothing fails the checks.
  std::pair<double, double> got{-1, -1};
  TrimRangeStrip strip([&](double s, double e) { got = {s, e}; });
  strip.resize(420, 56);
  // The length is 100 with the thumbs at 10 and 90.
  strip.render({100, 10, 90, 0, 0});
  // The press at 12 is near the start thumb at 10 and picks it up. The thumb then goes to the
  // pointer, so the drag ends at 30 and does not keep the offset of 2.
  QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(static_cast<int>(strip.xOf(12)), 28));
  QTest::mouseMove(&strip, QPoint(static_cast<int>(strip.xOf(30)), 28));
  QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(static_cast<int>(strip.xOf(30)), 28));
  // Positions are rounded to whole pixels, hence the tolerance. The end thumb was not moved and
  // must keep its exact value.
  EXPECT_NEAR(got.first, 30, 0.5);
  EXPECT_DOUBLE_EQ(got.second, 90);
}

// Screenshots: realistic values, then long German words and Japanese.
class EditorsScreenshots : public EditorDialogs {
 protected:
  // Fills nearly each section of the editor, so the pictures show long text, both fades, a
  // mirrored output and a finite loop together. The trim from 12.5 to 95.25 lies inside the
  // reported length, so loading does not cut it. The caller chooses the language beforehand and
  // cancels the dialog afterwards.
  AudioCueEditorDialog* richAudioEditor() {
    log->duration = 187'250'000;
    SimpleCue::Fields f;
    f.title = "Gewitter über der Heide";
    f.path = audioFile;
    f.volume = 0.85;
    f.balance = -0.35;
    f.loop = true;
    f.loopCount = 3;
    f.fadeIn = 2.5;
    f.fadeOut = 4;
    f.startAt = 12.5;
    f.endAt = 95.25;
    f.delayMs = 1500;
    f.colorValue = 0xFFFFD740;
    f.moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}});
    auto* d = openAudio(f);
    // Set through the controller, as the switch would do, so that the count field is in view. The
    // pump lets the dialog draw the change before the picture is taken.
    d->controller().setFiniteLoop(true);
    pump();
    return d;
  }
  // The editor opened over a main window of `width` x `height`: it must fit inside it.
  void shootInWindow(int width, int height, SimpleCue::Fields f, const std::string& name) {
    // The host lives on the stack and, as the parent, would destroy a dialog still open at the
    // end. Cancelling and pumping first lets the editor close in the normal way.
    QWidget host;
    host.resize(width, height);
    host.show();
    AudioCueEditorServices s;
    s.loop = &loop;
    s.makePlayer = [this] { return std::make_unique<FakePreviewVoice>(loop, log); };
    f.type = CueType::audio;
    f.path = audioFile;
    auto* d = AudioCueEditorDialog::show(&host, s, SimpleCue(f), [] { return std::string(); },
                                         [](const std::string&, bool) {}, 1, 1, [](std::optional<SimpleCue>) {});
    pump();
    // The editor's content is taller than a small window, so it has to limit its height and scroll
    // inside. Otherwise its lower buttons could end up out of reach.
    EXPECT_LE(d->height(), height);
    test::saveScreenshot(*d, name);
    d->pressCancel();
    pump();
  }
};

TEST_F(EditorsScreenshots, AudioEditorEnglish) {
  auto* d = richAudioEditor();
  // The help text is opened because it makes the volume section taller, which is the harder case
  // for the layout.
  d->controller().toggleVolumeHelp();
  test::saveScreenshot(*d, "editor_audio_en", 660, 1100);
  // The lower half: repeat, the sound-output panel and the delay.
  auto* scroll = d->findChild<QScrollArea*>("editorScroll");
  ASSERT_NE(scroll, nullptr);
  // Going to the scroll bar's maximum shows the end of the page whatever the content's height is.
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  test::saveScreenshot(*d, "editor_audio_en_lower", 660, 1100);
  d->pressCancel();
}

TEST_F(EditorsScreenshots, AudioEditorGerman) {
  // SetUp has already chosen English, so the language changes here, before the editor is built
  // with its texts.
  useLanguage("de");
  auto* d = richAudioEditor();
  test::saveScreenshot(*d, "editor_audio_de", 660, 1100);
  d->pressCancel();
}

TEST_F(EditorsScreenshots, AudioEditorJapanese) {
  useLanguage("ja");
  auto* d = richAudioEditor();
  // Replaces the German title with a long Japanese one, to show how the field handles wide
  // characters.
  d->controller().setTitle("雷鳴 — 第二幕の嵐（長いタイトルの確認用）");
  test::saveScreenshot(*d, "editor_audio_ja", 660, 1100);
  d->pressCancel();
}

TEST_F(EditorsScreenshots, AudioEditorInASmallWindow) {
  // The lower of the two window sizes, where the height check is hardest to meet.
  shootInWindow(1024, 600, {.id = "small", .title = "Intro"}, "editor_audio_small_window");
}

TEST_F(EditorsScreenshots, AudioEditorGermanInTheDefaultWindow) {
  useLanguage("de");
  // German labels are long, so this looks at width and wrapping in the larger window.
  shootInWindow(1280, 720, {.id = "default", .title = "Gewitter über der Heide", .fadeIn = 2.5},
                "editor_audio_de_1280x720");
}

TEST_F(EditorsScreenshots, CommandVolumeWaitAndMenu) {
  const std::vector<SimpleCue> playlist{cell("a1", CueType::audio, "Ouvertüre", true), cell("a2", CueType::audio, "Regen"),
                                        cell("s1", CueType::servo, "Vorhang"), cell("a3", CueType::audio, "Glocken", true)};
  SimpleCue::Fields f;
  f.id = "sp_1";
  f.type = CueType::stopPlay;
  f.title = "StopPlay";
  f.targetIds = {"a2"};
  f.fadeOut = 2;
  f.fadeIn = 1.5;
  // The title map is empty; the rows take their names from the cells themselves.
  auto* pd = PlaybackCommandEditorDialog::show(nullptr, playlist, {}, SimpleCue(f), [](std::optional<SimpleCue>) {});
  test::saveScreenshot(*pd, "editor_stopplay_en", 560, 760);
  // Each dialog is cancelled before the language changes, so no open window is left with texts
  // from the language before.
  pd->pressCancel();

  useLanguage("ja");
  SimpleCue::Fields p;
  p.id = "pause_1";
  p.type = CueType::pause;
  p.title = "Pause";
  p.targetAll = true;
  auto* pj = PlaybackCommandEditorDialog::show(nullptr, playlist, {}, SimpleCue(p), [](std::optional<SimpleCue>) {});
  test::saveScreenshot(*pj, "editor_pause_ja", 560, 640);
  pj->pressCancel();

  useLanguage("de");
  SimpleCue::Fields v;
  v.id = "vol_1";
  v.type = CueType::volume;
  v.title = "Volume Master 60%";
  v.volume = 0.6;
  v.fadeOut = 3.5;
  v.targetId = "a2";
  // Only the two audio cells are offered. The stored target a2 is one of them, so it stays
  // selected in the picture.
  auto* vd = VolumeCueEditorDialog::show(nullptr, {playlist[0], playlist[1]}, SimpleCue(v), [](std::optional<SimpleCue>) {});
  test::saveScreenshot(*vd, "editor_volume_de", 480, 440);
  vd->pressCancel();

  useLanguage("en");
  SimpleCue::Fields w;
  w.id = "wait_1";
  w.type = CueType::wait;
  w.title = "Hold for applause";
  w.delayMs = 12500;
  auto* wd = WaitCueEditorDialog::show(nullptr, SimpleCue(w), nullptr, [](std::optional<SimpleCue>) {});
  test::saveScreenshot(*wd, "editor_wait_en", 440, 300);
  wd->pressCancel();

  useLanguage("de");
  // With no callbacks set the sheet can still be drawn, since they are needed only when a tile is
  // clicked.
  auto* sheet = AddMenuBottomSheet::show(nullptr, AddMenuConfig{});
  test::saveScreenshot(*sheet, "editor_add_menu_de", 720, 900);
  sheet->close();
  // Lets the closed windows be destroyed before the fixture is taken down.
  pump();
}

}  // namespace
}  // namespace corvane
