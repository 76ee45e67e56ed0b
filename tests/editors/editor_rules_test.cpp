// The pure rules of the editors: typed numbers, trim times, the trim fit, fades, balance,
// delays, and the audio editor's opening values and saved cue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/editors/audio_cue_editor_values.h"
#include "app/editors/cue_automation_rules.h"
#include "app/editors/editor_numbers.h"
#include "app/editors/trim_rules.h"
#include "base/json.h"

namespace corvane {
namespace {

// These tests pin down the editor rules as plain functions, from single values up to a whole
// editing session. The first half feeds tables of texts and numbers to the parsers, formatters and
// limits for trims, fades, balance and delays. The second half opens a cue into an
// AudioCueEditorValues, changes it through free functions that take the values by reference, and
// turns it back into a cue with buildDraftCue. A file's real length is known only after
// applyDuration, so trim results differ before and after that call.
SimpleCue audioCue(SimpleCue::Fields f) {
  if (f.id.empty()) f.id = "a1";
  f.type = CueType::audio;
  return SimpleCue(std::move(f));
}

// The fixed levels make preset results predictable: 0.7 is what the editor shows once the "show"
// preset is chosen. The last text is the file label used when the cue has no path.
AudioCueEditorValues open(SimpleCue cue) { return openAudioCueEditorValues(cue, 0.7, 0.4, "Unknown file"); }

TEST(EditorNumbers, TypedDecimalsReadInEveryLocaleAndNeverInfinite) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Comma and point both work as the decimal mark, but only one may appear. Exponents and the
  // words inf and nan are refused, although the standard number parsers would accept them.
  const Case cases[] = {{"1,5", 1.5},  {"1.5", 1.5},     {" 2 ", 2.0},    {"-1", -1.0},         {"+3", 3.0},
                        {"1,5,0", {}}, {"abc", {}},      {"", {}},        {"inf", {}},          {"nan", {}},
                        {"1e3", {}}};
  for (const auto& c : cases) {
    const auto got = parseTypedDecimal(c.text);
    // Presence is compared first, so a text that should be refused but parses is reported, and the
    // values are only read when both sides have one.
    EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got && c.value) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
    }
  }
  // Digits beyond a double's range are not infinity.
  EXPECT_FALSE(parseTypedDecimal(std::string(400, '9')).has_value());
  EXPECT_EQ(parseTypedWholeNumber("12a"), std::nullopt);
  // The digits are fine but the value exceeds 2147483647, the largest 32-bit integer, so nothing
  // comes back instead of a wrapped number.
  EXPECT_EQ(parseTypedWholeNumber("99999999999"), std::nullopt);
  EXPECT_EQ(parseTypedWholeNumber(" 7 "), 7);
  EXPECT_EQ(formatOneDecimal(2.5), "2.5");
  EXPECT_EQ(formatOneDecimal(std::numeric_limits<double>::quiet_NaN()), "0.0");
}

TEST(TrimRules, FormatsAndParsesTrimTimes) {
  EXPECT_EQ(formatTrimTime(75.5), "01:15.500");
  EXPECT_EQ(formatTrimTime(0), "00:00.000");
  // Minutes do not roll over into hours: 3725 is 62 * 60 + 5.
  EXPECT_EQ(formatTrimTime(3725), "62:05.000");
  EXPECT_EQ(formatTrimTime(std::numeric_limits<double>::infinity()), "00:00.000");
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The part before the colon may have a fraction as well: "1.5:0" is 1.5 * 60 + 0 = 90. A missing
  // minute part, a second colon and a minus sign are refused.
  const Case cases[] = {{"1:15.5", 75.5}, {"75,25", 75.25}, {"90", 90.0}, {"1.5:0", 90.0}, {" 1:15,5 ", 75.5},
                        {"abc", {}},      {"1:2:3", {}},    {"-3", {}},   {":5", {}},      {"", {}}};
  for (const auto& c : cases) {
    const auto got = parseTrimTime(c.text);
    // ASSERT ends the test on a mismatch, so the expected value below is read only when it exists.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
    }
  }
}

TEST(TrimRules, NormalizeTrimFitsThePointsIntoTheFile) {
  struct Case {
    double start, end, duration;
    TrimPoints want;
  };
  // An end of 0 means the end of the file, and start and end stay at least 0.001 apart. With start
  // 50, end 0 and length 42.5, the end becomes 42.5 and the start is pulled back to 42.499. With
  // 10 and 10 there is room after the start, so the end moves to 10.001. A length of zero or NaN
  // gives 0 and 0.
  const Case cases[] = {
      {0, 0, 42.5, {0, 42.5}},        {50, 0, 42.5, {42.499, 42.5}}, {5, 60, 42.5, {5, 42.5}},
      {-2, 10, 30, {0, 10}},          {10, 10, 30, {10, 10.001}},    {3, 8, 0, {0, 0}},
      {3, 8, std::nan(""), {0, 0}},
  };
  for (const auto& c : cases) {
    const auto got = normalizeTrim(c.start, c.end, c.duration);
    EXPECT_NEAR(got.start, c.want.start, 1e-9) << c.start << " " << c.end << " " << c.duration;
    EXPECT_NEAR(got.end, c.want.end, 1e-9) << c.start << " " << c.end << " " << c.duration;
  }
  // The folder is cut at either kind of slash, then leading digits with their underscore are
  // removed. A prefix that is not digits, as in "b_c.mp3", belongs to the name and stays.
  EXPECT_EQ(getCleanFileName("C:\\show\\1699999_Intro.mp3"), "Intro.mp3");
  EXPECT_EQ(getCleanFileName("/data/media/123_x.wav"), "x.wav");
  EXPECT_EQ(getCleanFileName("12_"), "");
  EXPECT_EQ(getCleanFileName("C:\\a\\b_c.mp3"), "b_c.mp3");
}

TEST(TrimRules, FadesNeverTakeMoreThanTheClipAndWarnAboveNinetyPercent) {
  // The clip runs from 10 to 14, so it is 4 long. The slider range is at least 10 and grows with
  // the clip, as the lengths 3 and 30 show below.
  const auto l = fadeLimits(10, 14, 2, 1.7);
  EXPECT_DOUBLE_EQ(l.clip, 4);
  EXPECT_DOUBLE_EQ(l.inMax, 10);
  // A fade may take only what the other one leaves: 4 - 1.7 = 2.3, so 3.5 is cut to that.
  EXPECT_NEAR(clampFadeIn(3.5, 1.7, l.clip), 2.3, 1e-12);
  // (2 + 1.7) / 4 is 92.5 percent, shown as 93. Fades of 1 and 1 use half the clip and give no
  // warning.
  EXPECT_EQ(fadesWarningPercent(2, 1.7, l.clip), 93);
  EXPECT_EQ(fadesWarningPercent(1, 1, l.clip), std::nullopt);
  EXPECT_DOUBLE_EQ(fadeLimits(0, 30, 0, 0).outMax, 30);
  EXPECT_DOUBLE_EQ(fadeLimits(0, 3, 0, 0).outMax, 10);
  EXPECT_DOUBLE_EQ(clampFadeOut(std::numeric_limits<double>::quiet_NaN(), 0, 4), 0);
  EXPECT_DOUBLE_EQ(clampFadeOut(-1, 0, 4), 0);
  // An empty trim still counts as 0.1 long, which keeps the fade share from dividing by zero.
  EXPECT_DOUBLE_EQ(fadeLimits(5, 5, 0, 0).clip, 0.1);
}

TEST(TrimRules, BalanceSnapsToTheCentreAndNamesItsSide) {
  // Values close to the centre on either side become exactly 0, and values out of range are cut to
  // the end, 7 to 1.
  EXPECT_EQ(snapBalance(0.04), 0);
  EXPECT_EQ(snapBalance(-0.049), 0);
  EXPECT_EQ(snapBalance(7), 1);
  EXPECT_EQ(balanceSideText(0), std::nullopt);
  EXPECT_EQ(balanceSideText(-0.5), "E 50%");
  EXPECT_EQ(balanceSideText(0.35), "D 35%");
  EXPECT_EQ(balanceSideText(-1), "E 100%");
}

TEST(DelayRules, FormatsParsesAndLabelsDelays) {
  // Multiples of 100 ms are written with one decimal and other values with three, so 1250 keeps
  // its last digits as "1.250".
  EXPECT_EQ(formatDelaySeconds(0), "0.0");
  EXPECT_EQ(formatDelaySeconds(1500), "1.5");
  EXPECT_EQ(formatDelaySeconds(60000), "60.0");
  EXPECT_EQ(formatDelaySeconds(1250), "1.250");
  EXPECT_EQ(formatDelaySeconds(750), "0.750");
  EXPECT_EQ(parseDelayField("1,5"), 1500);
  EXPECT_EQ(parseDelayField("1.5"), 1500);
  // 86400 seconds is the longest delay accepted; half a second more is refused, not cut down.
  EXPECT_EQ(parseDelayField("86400"), 86'400'000);
  EXPECT_EQ(parseDelayField("2.0004"), 2000);
  for (const char* bad : {"86400.5", "-1", "abc", "1,5,0", "", "inf"}) EXPECT_EQ(parseDelayField(bad), std::nullopt) << bad;
  // Joining the labels checks their number, order and wording in a single comparison.
  std::string labels;
  for (auto ms : kDelayChips) labels += delayChipLabel(ms) + ",";
  EXPECT_EQ(labels, "OFF,500ms,1s,2s,5s,10s,1 min,2 min,5 min,");
  EXPECT_EQ(delayValueLabel(750), "750ms");
  // The value label stays in seconds for long delays, unlike the chip for the same 120000 ms,
  // which reads "2 min".
  EXPECT_EQ(delayValueLabel(120000), "120.0s");
  // The slider range is at least 10000 and stretches to hold a longer stored delay. Its steps are
  // 100 ms, so 120000 gives 1200, and 10050 gives 101 because the part step counts as one.
  EXPECT_EQ(delaySliderMax(120000), 120000);
  EXPECT_EQ(delaySliderDivisions(120000), 1200);
  EXPECT_EQ(delaySliderDivisions(10050), 101);
  EXPECT_EQ(delaySliderMax(0), 10000);
}

TEST(DelayRules, AutomationSwitchesLeaveAtMostOneOn) {
  // The result describes the whole group of switches, not one change, so turning an option on also
  // says that the other two are off.
  auto a = setAutomation(CueAutomationOption::triggerNext, true);
  EXPECT_TRUE(a.triggerNext);
  EXPECT_FALSE(a.loop);
  a = setAutomation(CueAutomationOption::triggerNext, false);
  EXPECT_FALSE(a.loop || a.triggerNext || a.triggerNextInstant);
  EXPECT_EQ(toString(CueAutomationOption::triggerNextInstant), "CueAutomationOption.triggerNextInstant");
}

TEST(AudioEditorValues, OpeningRulesForTheEndPoint) {
  // With no length known, an end of 0 opens on a provisional 60, and endFollowsClip remembers that
  // the real end is still to come.
  auto v = open(audioCue({.endAt = 0}));
  EXPECT_DOUBLE_EQ(v.trimEnd, 60);
  EXPECT_TRUE(v.endFollowsClip);
  // A stored end past the provisional length stretches the clip to 75 + 10, leaving room after the
  // thumb. An end before the start is moved to start + 10, so 5 gives 15.
  v = open(audioCue({.endAt = 75}));
  EXPECT_DOUBLE_EQ(v.clipDuration, 85);
  v = open(audioCue({.startAt = 5, .endAt = 3}));
  EXPECT_DOUBLE_EQ(v.trimEnd, 15);
  v = open(audioCue({.startAt = -4}));
  EXPECT_DOUBLE_EQ(v.trimStart, 0);
  EXPECT_EQ(v.fileLabel, "Unknown file");
}

TEST(AudioEditorValues, ADurationFitsTheTrimAndAnEndAtTheFileEndSavesAsZero) {
  auto v = open(audioCue({.path = "/x/a.wav", .endAt = 0}));
  applyDuration(v, 42.5);
  EXPECT_DOUBLE_EQ(v.trimEnd, 42.5);
  EXPECT_EQ(buildDraftCue(v).endAt(), 0);  // still "to the end"
  // A fixed end past the file is cut to 42.5. As that is now the file's end, it is saved as 0,
  // just like an end that followed the clip from the beginning.
  v = open(audioCue({.path = "/x/a.wav", .endAt = 60}));
  applyDuration(v, 42.5);
  EXPECT_DOUBLE_EQ(v.trimEnd, 42.5);
  EXPECT_EQ(buildDraftCue(v).endAt(), 0);
  // A start beyond the file goes back to 0 here, whereas normalizeTrim pulls it to just before the
  // end.
  v = open(audioCue({.path = "/x/a.wav", .startAt = 50}));
  applyDuration(v, 42.5);
  EXPECT_DOUBLE_EQ(v.trimStart, 0);
  EXPECT_EQ(v.startText, "00:00.000");
}

TEST(AudioEditorValues, TypedTrimTimesClampAndBadTextsComeBack) {
  auto v = open(audioCue({.endAt = 90}));
  EXPECT_TRUE(updateTrimStart(v, "1:15.5"));
  EXPECT_DOUBLE_EQ(v.trimStart, 75.5);
  EXPECT_EQ(v.startText, "01:15.500");
  // 95 lies after the end of 90, so the start stops 0.001 before it and the call still counts as
  // accepted.
  EXPECT_TRUE(updateTrimStart(v, "95"));
  EXPECT_NEAR(v.trimStart, 89.999, 1e-9);
  for (const char* bad : {"abc", "1:2:3", "-3"}) {
    // The bad text is put into the field first, as typing would do; otherwise the check could not
    // tell a restored text from one that was never touched.
    v.endText = bad;
    EXPECT_FALSE(updateTrimEnd(v, bad));
    EXPECT_EQ(v.endText, "01:30.000") << bad;
  }
  // Loaded file: OUT past the end goes to the end; already there, the typed text stays.
  auto w = open(audioCue({.path = "/x/a.wav"}));
  applyDuration(w, 40);
  // Moving to 39 first makes the next step a real change, which is why "2:00" is accepted then and
  // refused once the end already stands at 40.
  EXPECT_TRUE(updateTrimEnd(w, "39"));
  EXPECT_TRUE(updateTrimEnd(w, "2:00"));
  EXPECT_DOUBLE_EQ(w.trimEnd, 40);
  w.endText = "2:00";
  EXPECT_FALSE(updateTrimEnd(w, "2:00"));
  EXPECT_EQ(w.endText, "2:00");
}

TEST(AudioEditorValues, ThumbsOnOneValueKeepTheStartBelowTheEnd) {
  auto v = open(audioCue({.path = "/x/a.wav"}));
  applyDuration(v, 30);
  // Both thumbs on one value are tried at each end of the file, because the gap must open to the
  // right at 0 and to the left at 30.
  applyTrimRange(v, 0, 0);
  EXPECT_LT(v.trimStart, v.trimEnd);
  applyTrimRange(v, 30, 30);
  EXPECT_LT(v.trimStart, v.trimEnd);
  EXPECT_LE(v.trimEnd, 30);
  updateTrimStart(v, "5");
  EXPECT_LT(v.trimStart, v.trimEnd);
  EXPECT_TRUE(std::isfinite(buildDraftCue(v).startAt()));
}

TEST(AudioEditorValues, DraftCueCarriesTheEditsAndTheIdentity) {
  Json legacy = {{"audioModuleEnabled", true}, {"audioModuleSlot", 2}, {"keep", "me"}};
  SimpleCue cue = audioCue({.id = "cue-7",
                            .title = "Intro",
                            .path = "/x/a.wav",
                            .tags = {"t"},
                            .colorValue = 0xFF448AFF});
  // A loop count of 0 stands for an endless loop. The editor then offers 3 as a starting count,
  // but save writes 0 until finiteLoop is turned on.
  cue = cue.copyWith({.loop = true, .loopCount = 0, .moduleParams = std::make_shared<const Json>(legacy)});
  auto v = open(cue);
  EXPECT_TRUE(v.mirrorEnabled);  // migrated from the audio-module routing
  EXPECT_FALSE(v.finiteLoop);
  EXPECT_EQ(v.loopCount, 3);
  applyDuration(v, 20);
  v.title = "";
  v.colorValue.reset();
  updateVolumeFromPreset(v, "show");
  // The shown level is the preset's 0.7, while the cue's own volume is saved as 1.0: neither the
  // preset level nor the refused 0.2 is written into it.
  setManualVolume(v, 0.2);  // refused while a preset is chosen
  EXPECT_DOUBLE_EQ(v.shownVolume, 0.7);
  SimpleCue out = buildDraftCue(v);
  EXPECT_EQ(out.id(), "cue-7");
  EXPECT_EQ(out.title(), "");
  EXPECT_EQ(out.volumePreset(), "show");
  EXPECT_DOUBLE_EQ(out.volume(), 1.0);
  EXPECT_EQ(out.colorValue(), std::nullopt);
  EXPECT_EQ(out.loopCount(), 0);
  EXPECT_EQ(out.tags(), std::vector<std::string>{"t"});
  ASSERT_NE(out.moduleParams(), nullptr);
  EXPECT_EQ(out.moduleParams()->value("soundMirrorEnabled", false), true);
  // The two older routing keys are removed once their meaning is stored under soundMirrorEnabled,
  // so a cue does not carry both forms.
  EXPECT_FALSE(out.moduleParams()->contains("audioModuleEnabled"));
  EXPECT_FALSE(out.moduleParams()->contains("audioModuleSlot"));
  v.finiteLoop = true;
  EXPECT_EQ(buildDraftCue(v).loopCount(), 3);
  setLoopCountText(v, "12a");
  EXPECT_FALSE(validLoopCount(v));
  EXPECT_FALSE(canSave(v));
  // With the loop off the count is not used, so the unreadable "12a" no longer blocks saving.
  applyAutomation(v, CueAutomationOption::loop, false);
  EXPECT_TRUE(canSave(v));
  updateVolumeFromPreset(v, std::nullopt);
  EXPECT_EQ(buildDraftCue(v).volumePreset(), std::nullopt);
}

TEST(AudioEditorValues, PreviewGainFollowsTheFadesAndTheLastPass) {
  auto v = open(audioCue({.path = "/x/a.wav", .fadeIn = 2, .fadeOut = 4, .startAt = 10, .endAt = 30}));
  applyDuration(v, 60);
  setManualVolume(v, 0.8);
  // The fade-in covers 10 to 12 and the fade-out 26 to 30. Halfway through either one, at 11 and
  // at 28, the gain is half of 0.8.
  EXPECT_NEAR(previewVolumeAt(v, 10), 0, 1e-12);
  EXPECT_NEAR(previewVolumeAt(v, 11), 0.4, 1e-12);
  EXPECT_NEAR(previewVolumeAt(v, 12), 0.8, 1e-12);
  EXPECT_NEAR(previewVolumeAt(v, 28), 0.4, 1e-12);
  // Once the fade-in has been played it is not applied again, so 10.5 has the full level although
  // it lies inside the fade.
  v.preview.fadeInPassed = true;
  EXPECT_NEAR(previewVolumeAt(v, 10.5), 0.8, 1e-12);
  v.loop = true;
  v.finiteLoop = false;
  EXPECT_NEAR(previewVolumeAt(v, 29), 0.8, 1e-12);  // endless: never fades out
  v.finiteLoop = true;
  v.loopCount = 3;
  // With three passes and one done, the second is playing and keeps its level to the end. With two
  // done the last pass is playing, and only that one fades out.
  v.preview.loopPassesDone = 1;
  EXPECT_NEAR(previewVolumeAt(v, 29), 0.8, 1e-12);
  v.preview.loopPassesDone = 2;
  EXPECT_LT(previewVolumeAt(v, 29), 0.8);
}

}  // namespace
}  // namespace corvane
