// The pose action panels, the quick-slot cards and the quick-slot edit dialog offscreen: edits
// reach the parent as actions, saved values come back on reopening, closing while a wait is
// pending is safe. The VisionPanelsScreenshots suite renders them with realistic values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/shell/app_theme.h"
#include "app/shell/views/theme_palette.h"
#include "app/vision/views/action_config_panels.h"
#include "app/vision/views/quick_slot_views.h"
#include "app/vision/vision_quick_slots.h"
#include "base/async.h"
#include "base/one_shot.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"
#include "tests/support/widget_test_env.h"
#include "tests/vision/vision_fixtures.h"

namespace corvane {
namespace {

// Registered while statics are initialised, because googletest must know its environments before
// it runs the tests. It also takes ownership of the pointer.
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

// Finds a descendant by object name at any depth. A miss records a non-fatal failure naming the
// widget and returns null, so the test runs on and a caller that dereferences the result depends
// on the name being present.
template <typename T>
T* child(QWidget& root, const char* name) {
  T* found = root.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

void click(QWidget& root, const char* name) {
  auto* button = child<QPushButton>(root, name);
  // A missing button has already been reported by child, so the check just avoids sending an event
  // to null.
  if (button) QTest::mouseClick(button, Qt::LeftButton);
}

// Joins the text of the labels with a bar after each, so one contains() can look for a message
// anywhere in a panel. isVisibleTo asks whether a label would show if root were shown, which lets
// tests read panels that were not put on screen.
QString labelTexts(QWidget& root) {
  QString all;
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&root)) all += label->text() + QStringLiteral("|");
  }
  return all;
}

SimpleCue cue(CueType type, std::string title, std::string subtitle = {}) {
  SimpleCue::Fields f;
  // The id is taken from the title before the title is moved away below; swapping the two would
  // give an empty suffix. Untitled cues share the id "c-".
  f.id = "c-" + title;
  f.type = type;
  f.title = std::move(title);
  f.subtitle = std::move(subtitle);
  return SimpleCue(std::move(f));
}

// Records what a panel reports to its parent. The sink keeps a pointer to this object, so it must
// outlive the panel and stay in place; the tests declare it first for that reason.
struct Emitted {
  std::vector<PoseAction> actions;
  PoseActionChanged sink() {
    return [this](const PoseAction& action) { actions.push_back(action); };
  }
};

TEST(ModuleActionPanel, PickingAKindEmitsAndTheRowsFollow) {
  Emitted out;
  ModuleActionConfigPanel panel(PoseAction(PoseActionType::sendModuleCommand), out.sink());
  // Building the panel reports nothing, so the single action counted after the first click belongs
  // to that click.
  EXPECT_TRUE(out.actions.empty());
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("⚠ Selecione um tipo de modulo")));
  click(panel, "moduleKind_carretel");
  ASSERT_EQ(out.actions.size(), 1u);
  EXPECT_EQ(out.actions.back().moduleCommand, "forward");
  EXPECT_FALSE(labelTexts(panel).contains(QStringLiteral("⚠ Selecione")));
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("Duracao: 3.0s")));
  // The stop command has no duration, so its row disappears, while forward showed the default of
  // 3.0 s.
  click(panel, "moduleCommand_stop");
  EXPECT_EQ(out.actions.back().moduleCommand, "stop");
  EXPECT_FALSE(labelTexts(panel).contains(QStringLiteral("Duracao:")));
  click(panel, "moduleModeRealtime");
  click(panel, "realtimeMotor_both");
  // In real-time mode the motor and direction picks are carried by one raw power command, which
  // replaces the stop command picked before.
  click(panel, "realtimeBackward");
  EXPECT_EQ(out.actions.back().moduleControlMode, "realtime");
  EXPECT_EQ(out.actions.back().moduleCommand, "set_raw_power");
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("Controle em Tempo Real")));

  auto* target = child<QLineEdit>(panel, "moduleTarget");
  // Two leading blanks and one trailing blank are typed to show that the emitted target is
  // trimmed.
  QTest::keyClicks(target, QStringLiteral("  carretel_main "));
  EXPECT_EQ(out.actions.back().moduleTarget, "carretel_main");
  target->selectAll();
  // Emptying the field clears the optional; it does not leave an empty string in it.
  QTest::keyClick(target, Qt::Key_Delete);
  EXPECT_FALSE(out.actions.back().moduleTarget);
}

// Reopening a saved reel shows its speed, and editing only the target keeps it.
TEST(ModuleActionPanel, ReopeningShowsTheSavedValuesAndAnEditKeepsThem) {
  Emitted first;
  auto panel = std::make_unique<ModuleActionConfigPanel>(PoseAction(PoseActionType::sendModuleCommand), first.sink());
  click(*panel, "moduleKind_carretel");
  child<QSlider>(*panel, "moduleSpeed")->setValue(30);
  // Copied before the panel is destroyed, so the second panel has nothing but the action to
  // restore its values from.
  const PoseAction saved = first.actions.back();
  panel.reset();

  Emitted second;
  ModuleActionConfigPanel reopened(saved, second.sink());
  EXPECT_TRUE(labelTexts(reopened).contains(QStringLiteral("Velocidade: 30%")));
  QTest::keyClicks(child<QLineEdit>(reopened, "moduleTarget"), QStringLiteral("m1"));
  // The parameters are JSON text inside an optional string. Editing the target emits a whole
  // action, so a panel that had not taken its speed from the saved one would send a different
  // force here than 30.
  const auto params = json::parse(*second.actions.back().moduleParams);
  ASSERT_TRUE(params);
  EXPECT_DOUBLE_EQ((*params)["force_percent"].get<double>(), 30.0);
}

TEST(StopActionPanel, TheSliderSetsTheFadeAndHidesTheImmediateNote) {
  Emitted out;
  PoseAction action(PoseActionType::stop);
  StopActionConfigPanel panel(action, out.sink());
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("Fade-out: 0.0s")));
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("  Parada imediata")));
  child<QSlider>(panel, "stopFadeSlider")->setValue(5);
  // The slider counts half seconds: position 5 gives 5 × 0.5 = 2.5 s. As the fade is no longer
  // zero, the note about stopping at once goes.
  ASSERT_EQ(out.actions.size(), 1u);
  EXPECT_DOUBLE_EQ(out.actions.back().stopFadeOut, 2.5);
  EXPECT_FALSE(labelTexts(panel).contains(QStringLiteral("Parada imediata")));
  // Choosing what to stop clears stopAll and must leave the fade from the slider alone.
  click(panel, "stopAudioSegment");
  EXPECT_FALSE(out.actions.back().stopAll);
  EXPECT_DOUBLE_EQ(out.actions.back().stopFadeOut, 2.5);
}

TEST(VolumeActionPanel, ChipsAndCardsKeepTheDirection) {
  Emitted out;
  PoseAction action(PoseActionType::adjustVolume);
  action.volumeDelta = -0.10;
  VolumeActionConfigPanel panel(action, out.sink());
  EXPECT_EQ(child<QLabel>(panel, "volumeFigure")->text(), QStringLiteral("-10%"));
  // A chip sets the size and the current direction gives the sign, so 25 on a lowering action
  // becomes -0.25.
  click(panel, "volumeChip25");
  EXPECT_DOUBLE_EQ(*out.actions.back().volumeDelta, -0.25);
  // Turning to the other direction does not mirror the amount: -0.25 becomes +0.05, the starting
  // step for raising, and not +0.25.
  click(panel, "volumeRaiseCard");
  EXPECT_DOUBLE_EQ(*out.actions.back().volumeDelta, 0.05);
  EXPECT_EQ(child<QLabel>(panel, "volumeFigure")->text(), QStringLiteral("+5%"));
  // The slider sets a size too, so the sign chosen with the raise card stays positive.
  child<QSlider>(panel, "volumeSlider")->setValue(9);  // 0.10
  EXPECT_DOUBLE_EQ(*out.actions.back().volumeDelta, 0.10);
}

// Gives the cue panel a list whose arrival the test controls: the loader hands out the wait of one
// OneShot, which the test settles or fails before running the loop. The loop is declared first
// because the OneShot is built with it.
class ExecuteCuePanelTest : public ::testing::Test {
 protected:
  ManualLoop loop;
  OneShot<std::optional<std::vector<SimpleCue>>> list{loop};
  int loads = 0;
  CueListLoader loader() {
    return [this] {
      ++loads;
      return list.wait();
    };
  }
};

TEST_F(ExecuteCuePanelTest, LoadsOnceAndAPickedRowIsEmitted) {
  Emitted out;
  ExecuteCueConfigPanel panel(PoseAction(PoseActionType::executeCue), out.sink(), nullptr, loader());
  // Loading begins in the constructor, before the panel is shown, and the loading widget stays
  // until the loop has delivered a result.
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(child<QWidget>(panel, "executeCueLoading")->isVisibleTo(&panel));
  list.settle(std::vector<SimpleCue>{cue(CueType::audio, "Abertura"), cue(CueType::wait, "")});
  loop.runUntilIdle();
  auto* view = child<QListView>(panel, "executeCueList");
  EXPECT_TRUE(view->isVisibleTo(&panel));
  EXPECT_EQ(view->model()->rowCount(), 2);
  // Row rectangles depend on the view's layout, so the panel gets a size, is shown and handles its
  // events before the click position is computed.
  panel.resize(500, 500);
  panel.show();
  test::processEventsFor(20);
  const QRect second = view->visualRect(view->model()->index(1, 0));
  // Item views receive mouse events on their viewport, and visualRect uses the viewport's
  // coordinates too.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_EQ(out.actions.size(), 1u);
  EXPECT_EQ(out.actions.back().targetCueIndex, 1);
  // The second cue has no title, so one is made from its position counted from one: index 1 gives
  // "Cue #2".
  EXPECT_EQ(out.actions.back().targetCueTitle, "Cue #2");
  EXPECT_TRUE(labelTexts(panel).contains(QStringLiteral("#2 — Cue #2")));
}

TEST_F(ExecuteCuePanelTest, AFailedLoadShowsTheEmptyWarning) {
  Emitted out;
  ExecuteCueConfigPanel panel(PoseAction(PoseActionType::executeCue), out.sink(), nullptr, loader());
  // The exception must end inside the panel's load. It is shown as the empty state, and the panel
  // neither stays on loading nor reports an action.
  list.fail(std::make_exception_ptr(std::runtime_error("disk")));
  loop.runUntilIdle();
  EXPECT_TRUE(child<QWidget>(panel, "executeCueEmpty")->isVisibleTo(&panel));
  EXPECT_FALSE(child<QListView>(panel, "executeCueList")->isVisibleTo(&panel));
  EXPECT_TRUE(out.actions.empty());
}

// The panel closes while the list is read: the late result touches nothing.
TEST_F(ExecuteCuePanelTest, ClosingWhileLoadingDropsTheResult) {
  Emitted out;
  auto panel = std::make_unique<ExecuteCueConfigPanel>(PoseAction(PoseActionType::executeCue), out.sink(), nullptr,
                                                       loader());
  // The panel must go before the list is settled. Only then does the load end without its owner,
  // and any use of the panel in that continuation would touch freed memory.
  panel.reset();
  list.settle(std::vector<SimpleCue>{cue(CueType::audio, "Tarde")});
  loop.runUntilIdle();
  EXPECT_TRUE(out.actions.empty());
}

// Replaces the single landmark of handPose with five points. Only the source label changes with
// the argument: a body or combined pose made here still holds hand features and no body features.
PoseGesture slotPose(const std::string& id, PoseSource source = PoseSource::hand) {
  PoseGesture pose = testing::handPose(id);
  pose.poseSource = source;
  pose.landmarkSnapshot = {{0.5, 0.2}, {0.4, 0.4}, {0.6, 0.4}, {0.35, 0.7}, {0.65, 0.7}};
  return pose;
}

TEST(QuickSlotEditDialogView, SaveCancelAndRerecordAnswerOnce) {
  // One row per way out of the dialog: press is the button that ends it, before makes an edit
  // first, and check looks at which alternative of the answer arrived. Saving answers with a pose,
  // cancel and close with monostate, and re-recording with a QuickSlotEditResult.
  struct Case {
    const char* press;
    std::function<void(QuickSlotEditDialog&)> before;
    std::function<void(const QuickSlotEditAnswer&)> check;
  };
  const std::vector<Case> cases = {
      {"quickSlotEditSave", [](QuickSlotEditDialog& d) { click(d, "detectHands_leftOnly"); },
       [](const QuickSlotEditAnswer& a) {
         const auto* pose = std::get_if<PoseGesture>(&a);
         ASSERT_TRUE(pose);
         EXPECT_EQ(pose->detectionMode, HandDetectionMode::leftOnly);
         // Picking one hand also withdraws acceptAnyHand; leaving it set would contradict the
         // chosen mode.
         EXPECT_FALSE(pose->acceptAnyHand);
         EXPECT_EQ(pose->action.type, PoseActionType::go);
       }},
      {"quickSlotEditCancel", [](QuickSlotEditDialog& d) { click(d, "detectHands_leftOnly"); },
       [](const QuickSlotEditAnswer& a) { EXPECT_TRUE(std::holds_alternative<std::monostate>(a)); }},
      {"quickSlotEditClose", [](QuickSlotEditDialog&) {},
       [](const QuickSlotEditAnswer& a) { EXPECT_TRUE(std::holds_alternative<std::monostate>(a)); }},
      {"quickSlotRerecord", [](QuickSlotEditDialog&) {},
       [](const QuickSlotEditAnswer& a) { EXPECT_TRUE(std::holds_alternative<QuickSlotEditResult>(a)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    QWidget parent;
    // Allocated with a parent, so the dialog may delete itself once answered and the parent frees
    // it if it is still there when this pass ends.
    auto* dialog = new QuickSlotEditDialog(VisionSlot::go, slotPose("g"), &parent);
    int answers = 0;
    dialog->onAnswered = [&](QuickSlotEditAnswer a) {
      ++answers;
      c.check(a);
    };
    // open() returns at once, unlike exec(), so the test can go on and press buttons.
    dialog->open();
    // slotPose sets no hold time, so this is the default of a PoseGesture, 400 ms.
    EXPECT_TRUE(child<QLabel>(*dialog, "holdTimeBand")->text() == QStringLiteral("Equilibrado (400 ms)"));
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("stopActionPanel")), nullptr);
    c.before(*dialog);
    click(*dialog, c.press);
    // Runs whatever the closing dialog has queued, so a second answer following the button's own
    // would be counted before the check.
    test::processEventsFor(10);
    EXPECT_EQ(answers, 1);
  }
}

TEST(QuickSlotEditDialogView, StopSlotEditsStopSettingsAndBodyPosesHaveNoHandsRow) {
  QWidget parent;
  PoseGesture pose = slotPose("s", PoseSource::body);
  auto* dialog = new QuickSlotEditDialog(VisionSlot::stop, pose, &parent);
  std::optional<QuickSlotEditAnswer> answer;
  dialog->onAnswered = [&](QuickSlotEditAnswer a) { answer = std::move(a); };
  dialog->open();
  // findChild is used directly because child would report the absence that is expected here.
  EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("detectHands_both")), nullptr);
  ASSERT_NE(dialog->findChild<QWidget*>(QStringLiteral("stopActionPanel")), nullptr);
  click(*dialog, "stopAudioSegment");
  child<QSlider>(*dialog, "holdTimeSlider")->setValue(2);  // 200 ms
  // At 200 ms the label names the quick band, whereas the default 400 ms falls in the balanced
  // one.
  EXPECT_EQ(child<QLabel>(*dialog, "holdTimeBand")->text(), QStringLiteral("Rápido (200 ms)"));
  click(*dialog, "quickSlotEditSave");
  ASSERT_TRUE(answer);
  const auto* saved = std::get_if<PoseGesture>(&*answer);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->action.stopAll);
  // The pose went in with the action go, the default of handPose. The slot decides the type, so
  // saving from the stop slot returns stop.
  EXPECT_EQ(saved->action.type, PoseActionType::stop);
  EXPECT_EQ(saved->holdTimeMs, 200);
  // With no hands row in a body pose's dialog, nothing changes this flag and it keeps its default.
  EXPECT_TRUE(saved->acceptAnyHand);
}

// The sheet goes away while its edit dialog is open: the awaited answer is nothing and the
// flow stops there, without writing the slot.
TEST(QuickSlotEditDialogView, DeletingTheParentWhileTheDialogIsOpenAnswersNothing) {
  ManualLoop loop;
  MemoryPreferenceStore store;
  VisionQuickSlots quickSlots(&store);
  quickSlots.assignSlot(VisionSlot::go, slotPose("g"));
  auto sheet = std::make_unique<QWidget>();
  auto alive = std::make_unique<AliveFlag>();
  int redraws = 0;
  // The QPointer turns null when the sheet is deleted, so the host does not keep a dangling
  // parent.
  QuickSlotFlowHost host = quickSlotDialogsHost(QPointer<QWidget>(sheet.get()));
  host.redraw = [&] { ++redraws; };
  QuickSlotFlows flows(quickSlots, host, alive->token());
  // The flow runs up to its wait for an answer, which is why the dialog can be looked up straight
  // afterwards.
  spawn(flows.edit(VisionSlot::go));
  auto* dialog = sheet->findChild<QuickSlotEditDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The flag falls before the sheet does. Deleting the sheet destroys the dialog and ends the
  // wait, and by then the flow's token must already say that its owner is gone, or it could redraw
  // a dead sheet.
  alive.reset();
  sheet.reset();
  test::processEventsFor(10);
  EXPECT_EQ(redraws, 0);
  EXPECT_TRUE(quickSlots.goPose());
}

TEST(QuickSlotCards, ButtonsFollowTheSlotAndReportTheirSlot) {
  MemoryPreferenceStore store;
  VisionQuickSlots quickSlots(&store);
  // Only the stop slot is filled, so one row shows both forms of a card: go offers recording, stop
  // offers editing and clearing.
  quickSlots.assignSlot(VisionSlot::stop, slotPose("s"));
  QuickSlotCardsRow row;
  row.refresh(quickSlots);
  std::vector<std::string> pressed;
  row.onRecord = [&](VisionSlot s) { pressed.push_back(std::string("record ") + memberName(s)); };
  row.onEdit = [&](VisionSlot s) { pressed.push_back(std::string("edit ") + memberName(s)); };
  row.onClear = [&](VisionSlot s) { pressed.push_back(std::string("clear ") + memberName(s)); };
  EXPECT_FALSE(child<QPushButton>(row, "quickSlotEdit_go")->isVisibleTo(&row));
  EXPECT_TRUE(child<QPushButton>(row, "quickSlotEdit_stop")->isVisibleTo(&row));
  EXPECT_FALSE(child<QPushButton>(row, "quickSlotRecord_stop")->isVisibleTo(&row));
  click(row, "quickSlotRecord_go");
  click(row, "quickSlotEdit_stop");
  click(row, "quickSlotClear_stop");
  EXPECT_EQ(pressed, (std::vector<std::string>{"record go", "edit stop", "clear stop"}));
  // Only the stop card is searched, so a label on another card cannot satisfy the check.
  EXPECT_TRUE(labelTexts(*row.card(VisionSlot::stop)).contains(QStringLiteral("Mão")));
}

TEST(QuickSlotCards, CancellingTheClearConfirmationKeepsTheSlot) {
  MemoryPreferenceStore store;
  VisionQuickSlots quickSlots(&store);
  quickSlots.assignSlot(VisionSlot::back, slotPose("b"));
  QWidget sheet;
  AliveFlag alive;
  QuickSlotFlows flows(quickSlots, quickSlotDialogsHost(QPointer<QWidget>(&sheet)), alive.token());
  spawn(flows.clear(VisionSlot::back));
  auto* dialog = sheet.findChild<QDialog*>(QStringLiteral("quickSlotClearDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(labelTexts(*dialog).contains(QStringLiteral("Limpar VOLTAR?")));
  click(*dialog, "quickSlotClearCancel");
  test::processEventsFor(10);
  EXPECT_TRUE(quickSlots.backPose());

  spawn(flows.clear(VisionSlot::back));
  // Reset first, so that a second dialog that does not appear is noticed and the cancelled one is
  // not clicked again.
  dialog = nullptr;
  // The cancelled dialog has the same name and may still be a child of the sheet, so the visible
  // one is taken.
  for (auto* d : sheet.findChildren<QDialog*>(QStringLiteral("quickSlotClearDialog"))) {
    if (d->isVisible()) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  click(*dialog, "quickSlotClearConfirm");
  test::processEventsFor(10);
  EXPECT_FALSE(quickSlots.backPose());
}

// ---- screenshots ----

class VisionPanelsScreenshots : public ::testing::Test {};

// Wraps a panel in a frameless scroll area that follows the width of its cell, so a tall panel
// scrolls and does not stretch the page. The scroll area takes ownership of the content.
QWidget* scrolled(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns background filling on for the widget it receives. Left
  // on, it would paint over the page's theme colour.
  content->setAutoFillBackground(false);
  return scroll;
}

TEST_F(VisionPanelsScreenshots, ActionPanels) {
  ManualLoop loop;
  OneShot<std::optional<std::vector<SimpleCue>>> list(loop);
  QWidget page;
  page.setObjectName(QStringLiteral("panelsPage"));
  applyTheme(&page, AppTheme::current().colors);
  auto* grid = new QGridLayout(&page);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(16);

  PoseAction module(PoseActionType::sendModuleCommand);
  // The model is driven as the buttons would drive it and its choices are written into an action,
  // so the panel opens as it would for a saved one.
  ModuleActionModel seed(module);
  seed.pickKind("carretel");
  seed.setSpeed(60);
  // 90000 ms is one and a half minutes, which shows a duration longer than a minute.
  seed.setDurationMs(90000);
  seed.setTarget("carretel_main");
  auto* modulePanel = new ModuleActionConfigPanel(seed.applyTo(module), [](const PoseAction&) {});
  grid->addWidget(scrolled(modulePanel, &page), 0, 0, 2, 1);

  PoseAction stop(PoseActionType::stopPlay);
  stop.stopFadeOut = 2.5;
  auto* middle = new QVBoxLayout;
  middle->setSpacing(16);
  middle->addWidget(new StopActionConfigPanel(stop, [](const PoseAction&) {}));
  PoseAction volume(PoseActionType::adjustVolume);
  volume.volumeDelta = -0.10;
  middle->addWidget(new VolumeActionConfigPanel(volume, [](const PoseAction&) {}));
  middle->addStretch(1);
  grid->addLayout(middle, 0, 1, 2, 1);

  PoseAction execute(PoseActionType::executeCue);
  execute.targetCueIndex = 1;
  execute.targetCueTitle = "第一幕 オープニング";
  // The lambda refers to list, which is declared before page and so is destroyed after the panel
  // that uses it.
  auto* executePanel = new ExecuteCueConfigPanel(execute, [](const PoseAction&) {}, nullptr, [&list] { return list.wait(); });
  grid->addWidget(scrolled(executePanel, &page), 0, 2, 2, 1);
  // Settled after the panel has begun waiting and before the screenshot, which would otherwise
  // show the loading state. Index 1 here has the title stored in the action, so the picked row and
  // the saved title agree. The long, Japanese and empty titles try the row layout.
  list.settle(std::vector<SimpleCue>{
      cue(CueType::audio, "Abertura — tema principal com um título bem comprido", "Ato 1"),
      cue(CueType::audio, "第一幕 オープニング", "森の場面"), cue(CueType::stopPlay, ""), cue(CueType::wait, "Pausa"),
      cue(CueType::vision, "Detector de pose"), cue(CueType::light, "Blackout")});
  loop.runUntilIdle();
  // At 1280 wide, two margins and two gaps of 16 leave 1216, which 5:4:4 splits into about 468,
  // 374 and 374 where the minimum sizes allow it.
  grid->setColumnStretch(0, 5);
  grid->setColumnStretch(1, 4);
  grid->setColumnStretch(2, 4);
  test::saveScreenshot(page, "vision_action_panels", 1280, 720);

  // The reel in real time, and the servo.
  QWidget second;
  second.setObjectName(QStringLiteral("panelsPage"));
  applyTheme(&second, AppTheme::current().colors);
  auto* row = new QHBoxLayout(&second);
  row->setContentsMargins(16, 16, 16, 16);
  ModuleActionModel realtime(module);
  realtime.pickKind("carretel");
  realtime.chooseRealtime();
  realtime.pickMotor("both");
  realtime.pickDirection(-1);
  row->addWidget(scrolled(new ModuleActionConfigPanel(realtime.applyTo(module), [](const PoseAction&) {}), &second));
  ModuleActionModel servo(module);
  servo.pickKind("servo");
  servo.setAngle(135);
  row->addWidget(scrolled(new ModuleActionConfigPanel(servo.applyTo(module), [](const PoseAction&) {}), &second));
  // No kind has been picked in this action, so the third column shows the panel in its unset state
  // with the warning.
  row->addWidget(scrolled(new ModuleActionConfigPanel(module, [](const PoseAction&) {}), &second));
  test::saveScreenshot(second, "vision_module_panels", 1280, 720);
}

TEST_F(VisionPanelsScreenshots, QuickSlotCardsAndEditDialog) {
  MemoryPreferenceStore store;
  VisionQuickSlots quickSlots(&store);
  quickSlots.assignSlot(VisionSlot::go, slotPose("g"));
  quickSlots.assignSlot(VisionSlot::stop, slotPose("s", PoseSource::both));
  QWidget page;
  page.setObjectName(QStringLiteral("panelsPage"));
  applyTheme(&page, AppTheme::current().colors);
  auto* layout = new QHBoxLayout(&page);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(24);
  auto* left = new QVBoxLayout;
  auto* cards = new QuickSlotCardsRow(&page);
  cards->refresh(quickSlots);
  left->addWidget(cards);
  left->addStretch(1);
  layout->addLayout(left, 1);
  // A copy is changed for the dialog, so its longer hold time and fade do not reach the slot the
  // cards were filled from.
  PoseGesture stopPose = *quickSlots.stopPose();
  stopPose.holdTimeMs = 900;
  stopPose.action.stopFadeOut = 1.5;
  auto* dialog = new QuickSlotEditDialog(VisionSlot::stop, stopPose, &page);
  // As a plain widget the dialog is laid out inside the page and appears in its picture; as a
  // window of its own it would be missing. Changing the flags can hide a widget, hence the
  // explicit show() below.
  dialog->setWindowFlags(Qt::Widget);
  dialog->setFixedWidth(420);
  layout->addWidget(dialog);
  dialog->show();
  test::saveScreenshot(page, "vision_quick_slots", 1280, 720);
}

}  // namespace
}  // namespace corvane
