/*
 * Checks the models behind the panels that edit a pose's action: module command, stop, volume and
 * cue. Each model is built from a stored action, is changed through its setters, and writes its
 * values into an action with applyTo, whose result the tests inspect. The action given to applyTo
 * may be newer than the one the model was opened with, and fields that belong to other panels must
 * come through unchanged. The module model also turns its settings into a JSON parameter text,
 * which is compared character by character in several tests. The cue model additionally needs its
 * list loaded, or the load reported as failed, before it offers rows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/vision/pose_action_panels.h"

namespace corvane {
namespace {

// Missing parameters are recorded as a failure but do not stop the test; they and text that does
// not parse both fall back to an empty object.
Json paramsOf(const PoseAction& action) {
  EXPECT_TRUE(action.moduleParams);
  auto parsed = json::parse(action.moduleParams.value_or("{}"));
  return parsed ? *parsed : Json::object();
}

PoseAction moduleAction() { return PoseAction(PoseActionType::sendModuleCommand); }

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(ModuleActionModel, AFreshActionOffersOnlyTheKindsAndTheTarget) {
  ModuleActionModel model(moduleAction());
  EXPECT_TRUE(model.showsKindWarning());
  // A command is already set before a kind is picked, although no chips show it yet.
  EXPECT_EQ(model.command(), "click");
  EXPECT_FALSE(model.showsModeCards());
  EXPECT_FALSE(model.showsCommandChips());
  EXPECT_FALSE(model.showsRepeats() || model.showsSpeed() || model.showsDuration() || model.showsPosition() ||
               model.showsAngle());
}

// A stored kind that the panel does not know still counts as a kind, so no warning appears, but it
// has no option entry. Editing the target must then leave the stored command and parameters as
// they were.
TEST(ModuleActionModel, AnUnknownStoredKindSelectsNothingAndUsesTheGeneralRule) {
  PoseAction action = moduleAction();
  action.moduleType = "fumaca";
  action.moduleCommand = "puff";
  action.moduleParams = R"({"level":3,"action":"old"})";
  ModuleActionModel model(action);
  EXPECT_FALSE(model.showsKindWarning());
  EXPECT_EQ(model.option(), nullptr);
  EXPECT_FALSE(model.showsCommandChips());
  model.setTarget("x");
  const PoseAction out = model.applyTo(action);
  EXPECT_EQ(out.moduleCommand, "puff");
  const Json params = paramsOf(out);
  EXPECT_EQ(keys(params), (std::vector<std::string>{"action", "level"}));
  // The old value stays even though the command is "puff": for an unknown kind an "action" that is
  // already stored is not overwritten.
  EXPECT_EQ(params["action"], "old");
}

TEST(ModuleActionModel, EachKindEmitsItsCommandAndParameters) {
  struct Case {
    std::string kind;
    std::string command;
    std::string params;
  };
  // The parameters are compared as text, so key order and number format count. The same default
  // speed of 75 is sent in three ways: 75.0 as a percentage for "carretel", 0.75 as a fraction for
  // "agua" and the integer 75 inside the stage for "servo". For "servo" the command and the
  // "action" parameter also differ, "servo_go" against "sequence".
  const std::vector<Case> cases = {
      {"carretel", "forward",
       R"({"action":"forward","direction":1,"force_percent":75.0,"duration_ms":3000,"use_ramp_up":true,"use_ramp_down":true,"motor":"A"})"},
      {"agua", "forward", R"({"action":"forward","speed":0.75,"duration_ms":3000,"hold_mode":false})"},
      {"servo", "servo_go",
       R"({"action":"sequence","zero_angle":90,"servo_id":"s0","stages":[{"angle":90,"speed":75,"wait_after_ms":0,"profile":0}]})"},
      {"sino", "click", R"({"action":"click","repeats":1})"},
      {"velocimetro", "set_position", R"({"action":"set_position","position":50})"},
      {"retrato", "reveal", R"({"action":"reveal"})"},
      {"toc", "tap", R"({"action":"tap"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const PoseAction action = moduleAction();
    ModuleActionModel model(action);
    model.pickKind(c.kind);
    const PoseAction out = model.applyTo(action);
    EXPECT_EQ(out.moduleType, c.kind);
    EXPECT_EQ(out.moduleCommand, c.command);
    EXPECT_EQ(out.moduleParams, c.params);
    EXPECT_EQ(out.moduleControlMode, "singleShot");
  }
}

TEST(ModuleActionModel, ReelStopHidesTheDurationButStillSendsItBackwards) {
  ModuleActionModel model(moduleAction());
  model.pickKind("carretel");
  EXPECT_TRUE(model.showsDuration());
  model.pickCommand("stop");
  EXPECT_FALSE(model.showsDuration());
  const Json params = paramsOf(model.applyTo(moduleAction()));
  // "stop" sends -1, while "forward" sends 1.
  EXPECT_EQ(params["direction"], -1);
  // Hiding a control only affects the panel; its value is still sent.
  EXPECT_EQ(params["duration_ms"], 3000);
}

TEST(ModuleActionModel, BellLockHidesTheCounterButSendsTheRepeats) {
  ModuleActionModel model(moduleAction());
  model.pickKind("sino");
  // Set while the counter is still visible; picking another command of the same kind must not
  // reset it.
  model.setRepeats(4);
  model.pickCommand("lock");
  EXPECT_FALSE(model.showsRepeats());
  const Json params = paramsOf(model.applyTo(moduleAction()));
  EXPECT_EQ(params["action"], "lock");
  EXPECT_EQ(params["repeats"], 4);
}

TEST(ModuleActionModel, TappingTheChosenKindAgainRestoresItsDefaults) {
  ModuleActionModel model(moduleAction());
  model.pickKind("carretel");
  model.pickCommand("backward");
  model.setSpeed(20);
  // Picking a kind resets its settings even if it is already the chosen one: the command goes from
  // "backward" to "forward" and the speed from 20 to 75.
  model.pickKind("carretel");
  EXPECT_EQ(model.command(), "forward");
  EXPECT_DOUBLE_EQ(model.speed(), 75);
}

TEST(ModuleActionModel, RealTimeReelAddsMotorAndDirection) {
  const PoseAction action = moduleAction();
  ModuleActionModel model(action);
  model.pickKind("carretel");
  model.chooseRealtime();
  model.pickMotor("both");
  model.pickDirection(-1);
  EXPECT_FALSE(model.showsCommandChips() || model.showsSpeed() || model.showsDuration());
  const PoseAction out = model.applyTo(action);
  // Real time replaces the kind's own command, and the parameters take another shape: "speed" in
  // place of "force_percent", and no "action". The duration is still sent although its control is
  // hidden.
  EXPECT_EQ(out.moduleCommand, "set_raw_power");
  EXPECT_EQ(out.moduleControlMode, "realtime");
  EXPECT_EQ(out.moduleParams, R"({"speed":75.0,"duration_ms":3000,"realtime_motor":"both","realtime_direction":-1})");

  // Back to single shot the kind's command returns, so a chip is selected again.
  model.chooseSingleShot();
  EXPECT_EQ(model.command(), "forward");
}

TEST(ModuleActionModel, AnotherKindLeavesRealTimeItCannotShow) {
  ModuleActionModel model(moduleAction());
  model.pickKind("carretel");
  model.chooseRealtime();
  model.pickKind("sino");
  // Picking a kind without real time must also leave that mode, or the action would go out as
  // "set_raw_power" with no control on show to change it back.
  EXPECT_FALSE(model.isRealtime());
  EXPECT_TRUE(model.showsRepeats());
  EXPECT_EQ(model.applyTo(moduleAction()).moduleCommand, "click");
}

// Opening an action the panel saved shows what was saved, and the next edit of another
// control keeps it instead of writing the defaults.
TEST(ModuleActionModel, ReopeningReadsBackTheSavedValues) {
  // `edit` changes the panel before saving, and `check` looks at a second panel opened from the
  // saved action.
  struct Case {
    std::string kind;
    std::function<void(ModuleActionModel&)> edit;
    std::function<void(const ModuleActionModel&)> check;
    std::string params;  // after the reopened panel's next edit (the target)
  };
  // Reading back has to undo the scaling of each kind: for "agua" a speed of 40 is stored as 0.4
  // and must show as 40 again.
  const std::vector<Case> cases = {
      {"agua", [](ModuleActionModel& m) { m.setSpeed(40); },
       [](const ModuleActionModel& m) { EXPECT_DOUBLE_EQ(m.speed(), 40); },
       R"({"action":"forward","speed":0.4,"duration_ms":3000,"hold_mode":false})"},
      {"carretel", [](ModuleActionModel& m) { m.setSpeed(30); m.setDurationMs(90000); },
       [](const ModuleActionModel& m) {
         EXPECT_DOUBLE_EQ(m.speed(), 30);
         EXPECT_DOUBLE_EQ(m.durationMs(), 90000);
       },
       R"({"action":"forward","direction":1,"force_percent":30.0,"duration_ms":90000,"use_ramp_up":true,"use_ramp_down":true,"motor":"A"})"},
      {"servo", [](ModuleActionModel& m) { m.setAngle(135); m.setSpeed(20); },
       [](const ModuleActionModel& m) {
         // Both values are read back from the single stage; "zero_angle" stays at 90 whatever the
         // angle is.
         EXPECT_EQ(m.angle(), 135);
         EXPECT_DOUBLE_EQ(m.speed(), 20);
       },
       R"({"action":"sequence","zero_angle":90,"servo_id":"s0","stages":[{"angle":135,"speed":20,"wait_after_ms":0,"profile":0}]})"},
      {"sino", [](ModuleActionModel& m) { m.setRepeats(7); },
       [](const ModuleActionModel& m) { EXPECT_EQ(m.repeats(), 7); }, R"({"action":"click","repeats":7})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ModuleActionModel first(moduleAction());
    first.pickKind(c.kind);
    c.edit(first);
    const PoseAction saved = first.applyTo(moduleAction());

    // Built from the saved action alone, so whatever the check finds has passed through the stored
    // fields.
    ModuleActionModel reopened(saved);
    c.check(reopened);
    // The target is stored outside the parameters, so this edit must reproduce their text exactly.
    // A value that was not read back would show up here as a default.
    reopened.setTarget("alvo");
    const PoseAction again = reopened.applyTo(saved);
    EXPECT_EQ(again.moduleParams, c.params);
    EXPECT_EQ(again.moduleTarget, "alvo");
  }
}

TEST(ModuleActionModel, ReopeningARealTimeReelKeepsMotorAndDirection) {
  ModuleActionModel first(moduleAction());
  first.pickKind("carretel");
  first.chooseRealtime();
  first.pickMotor("B");
  first.pickDirection(-1);
  // Motor and direction differ from what a single shot sends, so they can only come from the saved
  // real-time parameters.
  ModuleActionModel reopened(first.applyTo(moduleAction()));
  EXPECT_TRUE(reopened.isRealtime());
  EXPECT_EQ(reopened.realtimeMotor(), "B");
  EXPECT_EQ(reopened.realtimeDirection(), -1);
}

TEST(ModuleActionModel, TargetIsTrimmedAndClearedAndOtherFieldsStay) {
  PoseAction action = moduleAction();
  action.moduleTarget = "antigo";
  ModuleActionModel model(action);
  model.setTarget("  sino_1 \t");
  PoseAction latest = action;
  latest.stopFadeOut = 4.5;  // a field of another panel, changed by the parent meanwhile
  // The result starts from the action passed in, not from the one the model was opened with;
  // otherwise the parent's newer fade would be lost.
  PoseAction out = model.applyTo(latest);
  EXPECT_EQ(out.moduleTarget, "sino_1");
  EXPECT_DOUBLE_EQ(out.stopFadeOut, 4.5);
  // Only blanks are left after trimming to nothing, which clears the target instead of storing an
  // empty one or bringing back "antigo".
  model.setTarget("   ");
  out = model.applyTo(latest);
  EXPECT_FALSE(out.moduleTarget);
}

TEST(ModuleDurationText, ReadsAsSecondsOrMinutes) {
  // Below 60000 ms the text shows seconds with one decimal. From there on it shows minutes and
  // whole seconds, leaving out zero seconds. Rounding comes before the split: 119700 ms is 119.7
  // s, rounds to 120 s and gives "2m", not "1m 60s".
  const std::vector<std::pair<double, std::string>> cases = {
      {3000, "3.0s"}, {500, "0.5s"}, {59900, "59.9s"}, {60000, "1m"}, {90000, "1m 30s"}, {600000, "10m"}, {119700, "2m"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(moduleDurationText(ms), text) << ms;
  EXPECT_EQ(moduleCommandLabel("double_tap"), "Duplo");
  // A command without a label of its own is shown as it is.
  EXPECT_EQ(moduleCommandLabel("custom"), "custom");
}

TEST(StopActionModel, NewStopStopsAllAtOnceAndTheSliderSetsTheFade) {
  PoseAction action(PoseActionType::stop);
  StopActionModel model(action);
  EXPECT_TRUE(model.stopAll());
  EXPECT_EQ(model.fadeText(), "0.0s");
  // The note belongs to a fade of zero and goes away as soon as the slider sets one.
  EXPECT_TRUE(model.showsImmediateNote());
  model.setFadeOut(2.5);
  EXPECT_FALSE(model.showsImmediateNote());
  model.setStopAll(false);
  // Changed after the model was opened, so it survives only if applyTo works on the action it is
  // given.
  action.volumeDelta = 0.1;
  const PoseAction out = model.applyTo(action);
  EXPECT_DOUBLE_EQ(out.stopFadeOut, 2.5);
  EXPECT_FALSE(out.stopAll);
  EXPECT_EQ(out.volumeDelta, 0.1);
}

TEST(VolumeActionModel, DirectionsChipsAndFigure) {
  // The steps of a case run on one model, so each starts from what the previous one left.
  struct Step {
    std::function<void(VolumeActionModel&)> act;
    double delta;
    std::string figure;
  };
  struct Case {
    std::optional<double> stored;
    std::string openFigure;
    std::vector<Step> steps;
  };
  // No stored value opens at +5%, whereas a stored zero opens at 0%. Setting a magnitude keeps the
  // direction, so -0.10 with 0.25 gives -0.25, and from zero it counts as lowering. raise() and
  // lower() go back to a step of 0.05 in their direction, whatever the magnitude was.
  const std::vector<Case> cases = {
      {std::nullopt, "+5%", {{[](VolumeActionModel& m) { m.raise(); }, 0.05, "+5%"}}},
      {-0.10, "-10%",
       {{[](VolumeActionModel& m) { m.setMagnitude(0.25); }, -0.25, "-25%"},
        {[](VolumeActionModel& m) { m.raise(); }, 0.05, "+5%"},
        {[](VolumeActionModel& m) { m.raise(); }, 0.05, "+5%"},
        {[](VolumeActionModel& m) { m.lower(); }, -0.05, "-5%"}}},
      {0.0, "0%", {{[](VolumeActionModel& m) { m.setMagnitude(0.02); }, -0.02, "-2%"}}},
  };
  for (const auto& c : cases) {
    PoseAction action(PoseActionType::adjustVolume);
    action.volumeDelta = c.stored;
    VolumeActionModel model(action);
    EXPECT_EQ(model.figureText(), c.openFigure);
    for (const auto& step : c.steps) {
      step.act(model);
      EXPECT_DOUBLE_EQ(*model.applyTo(action).volumeDelta, step.delta);
      EXPECT_EQ(model.figureText(), step.figure);
    }
  }
}

TEST(VolumeActionModel, AStoredZeroSelectsNoCardAndTheSliderStaysInRange) {
  PoseAction action(PoseActionType::adjustVolume);
  action.volumeDelta = 0;
  VolumeActionModel model(action);
  EXPECT_FALSE(model.isRaising());
  EXPECT_FALSE(model.isLowering());
  // The slider shows magnitudes from 0.01 to 0.25, so zero appears as 0.01 and 0.5 as 0.25. The
  // clamping is for display only: the delta itself remains 0.
  EXPECT_DOUBLE_EQ(model.sliderMagnitude(), 0.01);
  EXPECT_DOUBLE_EQ(model.delta(), 0);
  action.volumeDelta = 0.5;
  EXPECT_DOUBLE_EQ(VolumeActionModel(action).sliderMagnitude(), 0.25);
}

SimpleCue cue(CueType type, std::string title, std::string subtitle = {}) {
  SimpleCue::Fields f;
  // Has to come before the title is moved from below.
  f.id = "c-" + title;
  f.type = type;
  f.title = std::move(title);
  f.subtitle = std::move(subtitle);
  return SimpleCue(std::move(f));
}

TEST(ExecuteCueModel, RowsBannerAndSelection) {
  PoseAction action(PoseActionType::executeCue);
  ExecuteCueModel model(action);
  EXPECT_TRUE(model.isLoading());
  // Still loading is not the same as empty, so the warning waits for the load to end.
  EXPECT_FALSE(model.showsEmptyWarning());
  model.finishLoad(std::vector<SimpleCue>{cue(CueType::audio, "Abertura", "Ato 1"), cue(CueType::stopPlay, ""),
                                         cue(CueType::goto_, "Volta")});
  EXPECT_TRUE(model.showsList());
  EXPECT_TRUE(model.showsPickNote());
  EXPECT_FALSE(model.showsBanner());
  const auto rows = model.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].detail, "AUDIO — Ato 1");
  EXPECT_EQ(rows[1].title, "(sem titulo)");
  // Without a subtitle the detail is the type alone, with no dash.
  EXPECT_EQ(rows[1].detail, "STOPPLAY");
  EXPECT_EQ(rows[1].icon, "skip_next");
  EXPECT_EQ(rows[2].detail, "GOTO");
  EXPECT_EQ(rows[2].number, "#3");

  ASSERT_TRUE(model.select(1));
  // select() counts from zero while the texts count from one. An untitled cue is listed as "(sem
  // titulo)", but the banner and the saved action name it by its number.
  EXPECT_EQ(model.bannerText(), "#2 — Cue #2");
  EXPECT_TRUE(model.rows()[1].selected);
  const PoseAction out = model.applyTo(action);
  EXPECT_EQ(out.targetCueIndex, 1);
  EXPECT_EQ(out.targetCueTitle, "Cue #2");
  // Three rows allow indices 0 to 2, so 3 is refused.
  EXPECT_FALSE(model.select(3));
}

TEST(ExecuteCueModel, AStoredIndexBeyondTheListKeepsTheBanner) {
  PoseAction action(PoseActionType::executeCue);
  action.targetCueIndex = 9;
  action.targetCueTitle = "Final";
  ExecuteCueModel model(action);
  model.finishLoad(std::vector<SimpleCue>{cue(CueType::audio, "A")});
  EXPECT_TRUE(model.showsBanner());
  // No cue exists at index 9, so the banner falls back on the stored title; the number is the
  // index plus one.
  EXPECT_EQ(model.bannerText(), "#10 — Final");
  EXPECT_FALSE(model.showsPickNote());
  EXPECT_FALSE(model.rows()[0].selected);
}

TEST(ExecuteCueModel, AFailedOrMissingOrEmptyLoadWarnsAndOffersNoRows) {
  // 0 is a failed load, 1 a load that ends without a list, and 2 an empty list.
  for (int kind = 0; kind < 3; ++kind) {
    PoseAction action(PoseActionType::executeCue);
    action.targetCueIndex = 0;
    action.targetCueTitle = "Kept";
    ExecuteCueModel model(action);
    if (kind == 0) model.failLoad();
    if (kind == 1) model.finishLoad(std::nullopt);
    if (kind == 2) model.finishLoad(std::vector<SimpleCue>{});
    EXPECT_TRUE(model.showsEmptyWarning());
    EXPECT_FALSE(model.showsList());
    EXPECT_TRUE(model.rows().empty());
    EXPECT_FALSE(model.select(0));
    // A load that brings nothing must not erase the cue chosen earlier.
    EXPECT_EQ(model.applyTo(action).targetCueTitle, "Kept");
  }
}

}  // namespace
}  // namespace corvane
