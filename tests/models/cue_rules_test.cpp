/*
 * Checks the pure rules that turn a cue's stored fields into what the show acts on: automation
 * flags, volume, command targets, automatic colour and the migration of old module parameters.
 * Cues are built in memory and passed through free functions, with no loop, file or shared state,
 * so the tests can run in any order. The normalizing and migrating functions return a cue, and an
 * equal one when there is nothing to change.
 */
#include "app/models/cue_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/models/cue_automation.h"
#include "app/models/simple_cue.h"

using namespace corvane;

namespace {
SimpleCue withFlags(bool loop, bool next, bool instant) {
  return SimpleCue(SimpleCue::Fields{
      .id = "a", .type = CueType::audio, .loop = loop, .triggerNext = next, .triggerNextInstant = instant});
}
}  // namespace

// Loop beats both triggers, and the plain trigger beats the instant one. The fourth expected value
// is true when a set flag had to be cleared: loop with instant gives loop alone and true, while
// instant alone stays and gives false.
TEST(CueAutomation, Precedence) {
  struct Row {
    bool loop, next, instant;
    CueAutomation expected;
  };
  const Row rows[] = {
      {true, true, true, {true, false, false, true}},      {false, true, true, {false, true, false, true}},
      {false, false, true, {false, false, true, false}},   {true, false, false, {true, false, false, false}},
      {true, false, true, {true, false, false, true}},     {false, true, false, {false, true, false, false}},
      {false, false, false, {false, false, false, false}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(CueAutomation::from(r.loop, r.next, r.instant), r.expected) << r.loop << r.next << r.instant;
    EXPECT_EQ(effectiveTriggerNextInstant(withFlags(r.loop, r.next, r.instant)), r.expected.triggerNextInstant);
  }
}

TEST(CueAutomation, NormalizeReturnsTheSameCueWhenNothingChanges) {
  const auto clean = withFlags(false, false, true);
  EXPECT_EQ(normalizeAutomation(clean), clean);

  const auto conflicting = withFlags(true, true, true);
  const auto normalized = normalizeAutomation(conflicting);
  EXPECT_NE(normalized, conflicting);
  EXPECT_TRUE(normalized.loop());
  EXPECT_FALSE(normalized.triggerNext());
  EXPECT_FALSE(normalized.triggerNextInstant());
  // The input still has its flag: normalizing works on a copy.
  EXPECT_TRUE(conflicting.triggerNext());
}

// The preset's channel replaces the cue's own volume and is not multiplied with it: "show" gives
// 0.7, not 0.4 * 0.7 = 0.28. Names are case-sensitive, so "Show" falls back to 0.4 just as no
// preset does.
TEST(CueRules, EffectiveVolumeReplacesWithThePresetChannel) {
  const auto cue = [](std::optional<std::string> preset) {
    return SimpleCue(SimpleCue::Fields{.id = "v", .volume = 0.4, .volumePreset = std::move(preset)});
  };
  EXPECT_DOUBLE_EQ(effectiveCueVolume(cue("show"), 0.7, 0.2), 0.7);
  EXPECT_DOUBLE_EQ(effectiveCueVolume(cue("speech"), 0.7, 0.2), 0.2);
  EXPECT_DOUBLE_EQ(effectiveCueVolume(cue("Show"), 0.7, 0.2), 0.4);
  EXPECT_DOUBLE_EQ(effectiveCueVolume(cue(std::nullopt), 0.7, 0.2), 0.4);
}

TEST(CueRules, ValidCommandTargets) {
  // Joins the names of the accepted targets in the order of `kAllCueTypes`, each followed by a
  // space. The expected strings therefore depend on that order, and a new cue type has to be added
  // to `any`.
  const auto allowed = [](CueType command) {
    std::string kinds;
    for (const auto target : kAllCueTypes) {
      if (isValidCommandTarget(command, target)) kinds += std::string(cueTypeName(target)) + " ";
    }
    return kinds;
  };
  const std::string any =
      "audio stop pause stopPlay wait goto volume vision pluma servo turnPage keyCommand actDivider unknown light ";
  EXPECT_EQ(allowed(CueType::stop), "audio pluma servo light ");
  EXPECT_EQ(allowed(CueType::stopPlay), "audio pluma servo light ");
  EXPECT_EQ(allowed(CueType::pause), "audio ");
  EXPECT_EQ(allowed(CueType::goto_), "audio ");
  EXPECT_EQ(allowed(CueType::volume), "audio ");
  // Types without a target rule of their own accept every target, themselves included.
  for (const auto other : {CueType::audio, CueType::wait, CueType::vision, CueType::light, CueType::unknown}) {
    EXPECT_EQ(allowed(other), any) << cueTypeName(other);
  }
}

TEST(CueRules, AutoColorHashesUtf16UnitsOfIdOrPath) {
  const auto color = [](std::string id, std::string path) {
    return autoColor(SimpleCue(std::move(id), CueType::audio, "", std::move(path)));
  };
  // The hash goes h = h * 31 + unit: 97, then 3,105, then 96,354, and 96,354 % 16 = 2. The path is
  // ignored while there is an id.
  EXPECT_EQ(color("abc", "ignored"), 0xFF69F0AEu);  // h = 96354, entry 2
  // An empty id falls back to the path, which gives the same hash; with both empty the hash stays
  // 0 and picks the first entry.
  EXPECT_EQ(color("", "abc"), 0xFF69F0AEu);
  EXPECT_EQ(color("", ""), kAutoColorPalette[0]);
  // U+1F600 is two UTF-16 units: h = 0xD83D * 31 + 0xDE00 = 1772899, entry 3.
  EXPECT_EQ(color("\xF0\x9F\x98\x80", ""), kAutoColorPalette[3]);
  // "é" is one unit (0xE9 = 233, entry 9), not its two UTF-8 bytes.
  EXPECT_EQ(color("\xC3\xA9", ""), kAutoColorPalette[233 % 16]);
  // However long the text, the hash stays non-negative and the colour is a palette entry.
  const auto longColor = color(std::string(5000, 'z'), "");
  EXPECT_NE(std::find(kAutoColorPalette.begin(), kAutoColorPalette.end(), longColor), kAutoColorPalette.end());
}

TEST(CueRules, MigrationOnlyTouchesAudioCuesRoutedToAnAudioModule) {
  const auto params = [](const char* text) { return std::make_shared<const Json>(*json::parse(text)); };
  // The old routing keys `audioModuleEnabled` and `moduleIndex` and the stale `soundMirrorRev` go,
  // the mirror is switched on, and unrelated keys such as `other` survive.
  const SimpleCue legacy(SimpleCue::Fields{
      .id = "a",
      .type = CueType::audio,
      .moduleParams = params(R"({"soundMirrorEnabled":false,"audioModuleEnabled":true,"moduleIndex":2,)"
                             R"("soundMirrorRev":"r","other":1})")});
  const auto migrated = migrateAudioModuleParams(legacy);
  EXPECT_NE(migrated, legacy);
  // An existing key keeps its place when set.
  EXPECT_EQ(json::dump(*migrated.moduleParams()), R"({"soundMirrorEnabled":true,"other":1})");

  // Three near misses: another cue type, the text "true" where a boolean is needed, and no
  // parameters at all. Each must come back equal to what went in.
  for (const auto& untouched : {
           SimpleCue(SimpleCue::Fields{
               .id = "p", .type = CueType::pluma, .moduleParams = params(R"({"audioModuleEnabled":true})")}),
           SimpleCue(SimpleCue::Fields{
               .id = "f", .type = CueType::audio, .moduleParams = params(R"({"audioModuleEnabled":"true"})")}),
           SimpleCue(SimpleCue::Fields{.id = "n", .type = CueType::audio}),
       }) {
    EXPECT_EQ(migrateAudioModuleParams(untouched), untouched) << untouched.id();
  }
}
