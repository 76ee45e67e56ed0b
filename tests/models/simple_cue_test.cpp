/*
 * Pins the order and spelling of the cue types and the rules by which one SimpleCue is derived
 * from another. A cue is built from plain arguments, from a Fields aggregate or from JSON, and
 * copyWith then takes a sparse set of changes and returns a new cue. Reading both the copy and its
 * source shows which change wins, what is carried over and what the two share. The tests have no
 * state in common, so their order does not matter.
 */
#include "app/models/simple_cue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "app/models/cue_type.h"

using namespace corvane;

// The position in this table is the expected index, so inserting or moving a type anywhere but at
// the end breaks the test. goto_ has its underscore because goto is a C++ keyword, while its text
// stays "goto".
TEST(CueType, OrderNamesAndTexts) {
  const std::vector<std::pair<CueType, std::string>> expected = {
      {CueType::audio, "audio"},           {CueType::stop, "stop"},         {CueType::pause, "pause"},
      {CueType::stopPlay, "stopPlay"},     {CueType::wait, "wait"},         {CueType::goto_, "goto"},
      {CueType::volume, "volume"},         {CueType::vision, "vision"},     {CueType::pluma, "pluma"},
      {CueType::servo, "servo"},           {CueType::turnPage, "turnPage"}, {CueType::keyCommand, "keyCommand"},
      {CueType::actDivider, "actDivider"}, {CueType::unknown, "unknown"},   {CueType::light, "light"},
  };
  // This has to stop the test on a mismatch, because the loop below indexes kAllCueTypes with the
  // length of the expected table.
  ASSERT_EQ(kAllCueTypes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto [type, name] = expected[i];
    EXPECT_EQ(cueTypeIndex(type), static_cast<int>(i));
    EXPECT_EQ(kAllCueTypes[i], type);
    EXPECT_EQ(cueTypeName(type), name);
    EXPECT_EQ(cueTypeFromName(name), type);
    EXPECT_EQ(cueTypeToString(type), "CueType." + name);
  }
  // The lookup is case-sensitive, and a text outside the table gives an empty result, not
  // CueType::unknown.
  EXPECT_FALSE(cueTypeFromName("Audio"));
  EXPECT_FALSE(cueTypeFromName("play"));
  EXPECT_EQ(parentTypeToString(ParentType::sequential), "ParentType.sequential");
}

TEST(SimpleCue, NewCueDefaults) {
  const SimpleCue cue("c", CueType::audio, "Title", "");
  EXPECT_EQ(cue.volume(), 1.0);
  EXPECT_EQ(cue.parentType(), ParentType::none);
  EXPECT_EQ(cue.moduleParams(), nullptr);
  EXPECT_FALSE(cue.colorValue());
  EXPECT_FALSE(cue.rawType());
  EXPECT_EQ(cue.loopCount(), 0);
}

TEST(SimpleCue, ComparesByIdentityNotContent) {
  const SimpleCue a("same", CueType::stop, "T", "");
  const SimpleCue b("same", CueType::stop, "T", "");
  // A plain C++ copy keeps the identity of its source, so equality cannot rest on the address of
  // the SimpleCue object itself.
  const SimpleCue alias = a;
  EXPECT_EQ(a, alias);
  EXPECT_NE(a, b);
  EXPECT_NE(a, a.copyWith({}));  // copyWith always makes a new cue
}

TEST(SimpleCue, CopyWithClearFlagsWinOverValues) {
  const SimpleCue cue(SimpleCue::Fields{.id = "c",
                                        .type = CueType::audio,
                                        .title = "T",
                                        .targetId = "t",
                                        .volumePreset = "show",
                                        .visualGroup = "vg",
                                        .colorValue = 0xFF00FF00});
  // A change left unset means "keep", so emptying an optional field needs a flag of its own. Three
  // fields get a value and a flag together to show that the flag wins, while visualGroup gets only
  // the flag. Designated initializers must follow the declaration order, which is why the flags
  // come last.
  const auto cleared = cue.copyWith({.targetId = "other",
                                     .volumePreset = "speech",
                                     .colorValue = 1,
                                     .clearColorValue = true,
                                     .clearTargetId = true,
                                     .clearVisualGroup = true,
                                     .clearVolumePreset = true});
  EXPECT_FALSE(cleared.targetId());
  EXPECT_FALSE(cleared.volumePreset());
  EXPECT_FALSE(cleared.colorValue());
  EXPECT_FALSE(cleared.visualGroup());

  const auto kept = cue.copyWith({.title = "New"});
  EXPECT_EQ(kept.title(), "New");
  EXPECT_EQ(kept.targetId(), "t");
  EXPECT_EQ(kept.visualGroup(), "vg");
  EXPECT_EQ(kept.colorValue(), 0xFF00FF00);
  EXPECT_EQ(cue.title(), "T");  // the original is untouched
}

TEST(SimpleCue, CopyWithStartAndEndAliases) {
  const SimpleCue cue(SimpleCue::Fields{.id = "c", .startAt = 1.0, .endAt = 9.0});
  // Both names set the same field, and the short one takes precedence: 2.0 beats 3.0 here, and 3.0
  // counts only when start is absent.
  EXPECT_EQ(cue.copyWith({.start = 2.0, .startAtSeconds = 3.0}).startAt(), 2.0);
  EXPECT_EQ(cue.copyWith({.startAtSeconds = 3.0}).startAt(), 3.0);
  EXPECT_EQ(cue.copyWith({.end = 5.0, .endAtSeconds = 6.0}).endAt(), 5.0);
  EXPECT_EQ(cue.copyWith({.endAtSeconds = 6.0}).endAt(), 6.0);
  EXPECT_EQ(cue.copyWith({}).startAt(), 1.0);
  // No clamping in copyWith.
  EXPECT_EQ(cue.copyWith({.volume = 4.0}).volume(), 4.0);
}

TEST(SimpleCue, CopyWithCarriesTheFieldsItCannotChange) {
  auto read = SimpleCue::fromJson(
      *json::parse(R"({"id":"u","type":"hologram","channel":"ch","group_id":"g","parent_id":"p","is_child":true,)"
                   R"("parent_type":"parallel","notify_delay":true,"visual_group":"v","module_params":{"a":1}})"));
  ASSERT_TRUE(read);
  const auto& unknown = read.value();
  const auto copy = unknown.copyWith({.title = "x"});
  EXPECT_EQ(copy.channel(), "ch");
  EXPECT_EQ(copy.groupId(), "g");
  EXPECT_EQ(copy.parentId(), "p");
  EXPECT_TRUE(copy.isChild());
  EXPECT_EQ(copy.parentType(), ParentType::parallel);
  EXPECT_TRUE(copy.notifyDelay());
  EXPECT_EQ(copy.visualGroup(), "v");
  EXPECT_EQ(copy.rawType(), "hologram");
  EXPECT_EQ(copy.moduleParams(), unknown.moduleParams());  // the map is shared, not copied
  // Writing the raw text back lets a cue of an unrecognised type survive loading and saving
  // unchanged.
  EXPECT_EQ(copy.toJson()["type"], "hologram");

  // An unknown cue given a real kind writes that kind; its raw text stays but is no longer written.
  const auto retyped = unknown.copyWith({.type = CueType::wait});
  EXPECT_EQ(retyped.rawType(), "hologram");
  EXPECT_EQ(retyped.toJson()["type"], "wait");
}

TEST(SimpleCue, ModuleParamsCanBeReplacedButNotCleared) {
  const SimpleCue cue(SimpleCue::Fields{
      .id = "s", .type = CueType::servo, .moduleParams = std::make_shared<const Json>(Json{{"pin", 4}})});
  // A null pointer reads as "not given", so pin 4 stays.
  const auto same = cue.copyWith({.moduleParams = nullptr});
  EXPECT_EQ((*same.moduleParams())["pin"], 4);
  const auto replaced = cue.copyWith({.moduleParams = std::make_shared<const Json>(Json{{"pin", 5}})});
  EXPECT_EQ((*replaced.moduleParams())["pin"], 5);
  // The copy was pointed at another const map, so the source still reads 4.
  EXPECT_EQ((*cue.moduleParams())["pin"], 4);
}
