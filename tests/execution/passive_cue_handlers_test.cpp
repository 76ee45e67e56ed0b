/*
 * Dispatches dividers, page turns and vision cells: a divider is skipped, while the other two come
 * back as a deferred action for the caller to carry out. What a handler does here is therefore
 * visible in its result and its log lines, and the tests compare both. Vision actions carry values
 * read from the cue's parameters, with fallbacks when one is missing or of the wrong kind.
 */
#include <gmock/gmock.h>

#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

class PassiveCueTest : public CueExecutionTest {};

TEST_F(PassiveCueTest, DividersSkipTurnPagesDefer) {
  // The divider has targetAll and a delay set, and the result is still skipped.
  host.cueList = {makeCue("act", CueType::actDivider,
                          [](auto& f) {
                            f.title = "Ato II";
                            f.targetAll = true;
                            f.delayMs = 5000;
                          }),
                  makeCue("page", CueType::turnPage)};
  EXPECT_EQ(dispatchAt(0), CueActionResult::skipped());
  EXPECT_TRUE(host.logged("EXEC_ACT_DIVIDER", "🎭 Separador de Ato: \"Ato II\" — pulando automaticamente..."));
  EXPECT_EQ(dispatchAt(1), CueActionResult(CueActionDeferred{TurnPageAction{}}));
  EXPECT_TRUE(host.logged("EXEC_TURN_PAGE", "📄 Virar Página: procurando próxima playlist..."));
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(PassiveCueTest, VisionCellsHandBackTheScreenTheyAskFor) {
  // Differs from the host's default of 0.8, so a row expecting 0.35 shows that the fallback volume
  // is read from the host.
  host.master = 0.35;
  struct Row {
    const char* name;
    std::string title;
    Json p;
    CueDeferredAction expected;
    std::optional<std::string> warning;
  };
  // A missing or wrongly typed value takes the default: master volume, no hand, sensitivity 180,
  // and "Volume Knob" for an empty title. A whole number is accepted as a volume, so 1 becomes
  // 1.0. An instrument type that is not text ends like no instrument at all.
  const std::vector<Row> table = {
      {"wrist volume with defaults",
       "",
       {{"instrument_type", "wristVolume"}},
       VisionWristVolumeAction{"Volume Knob", 0.35, std::nullopt, 180},
       std::nullopt},
      {"wrist volume with settings",
       "Knob",
       {{"instrument_type", "wristVolume"}, {"initial_volume", 1}, {"preferred_hand", "left"}, {"sensitivity", 90.5}},
       VisionWristVolumeAction{"Knob", 1.0, "left", 90.5},
       std::nullopt},
      {"wrong kinds count as missing",
       "Knob",
       {{"instrument_type", "wristVolume"}, {"initial_volume", "loud"}, {"sensitivity", "high"}, {"preferred_hand", 3}},
       VisionWristVolumeAction{"Knob", 0.35, std::nullopt, 180},
       std::nullopt},
      {"pose detector with defaults",
       "P",
       {{"instrument_type", "poseDetector"}},
       VisionPoseDetectorAction{"", "Poses"},
       std::nullopt},
      {"pose detector with its group",
       "P",
       {{"instrument_type", "poseDetector"}, {"group_id", "g1"}, {"group_name", "Braços"}},
       VisionPoseDetectorAction{"g1", "Braços"},
       std::nullopt},
      {"invisible drum",
       "D",
       {{"instrument_type", "invisibleDrum"}},
       VisionUnavailableAction{"Bateria Invisível disponível apenas no Windows"},
       "⚠️ Bateria Invisível Unity descontinuada no mobile"},
      {"hand power",
       "H",
       {{"instrument_type", "handPower"}},
       VisionUnavailableAction{"Vision Unity disponível apenas no Windows"},
       "⚠️ Vision Unity genérico descontinuado no mobile"},
      {"no instrument", "N", Json::object(), VisionUnavailableAction{"Vision Unity disponível apenas no Windows"},
       "⚠️ Vision Unity genérico descontinuado no mobile"},
      {"instrument of the wrong kind",
       "N",
       {{"instrument_type", 4}},
       VisionUnavailableAction{"Vision Unity disponível apenas no Windows"},
       "⚠️ Vision Unity genérico descontinuado no mobile"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Lines from an earlier row would otherwise be read as lines[0].
    host.logs.clear();
    host.cueList = {makeCue("v", CueType::vision, [&](auto& f) {
      f.title = row.title;
      f.moduleParams = params(row.p);
    })};
    EXPECT_EQ(dispatchAt(0), CueActionResult(CueActionDeferred{row.expected}));
    const auto lines = host.messagesOf("EXEC_VISION");
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Executando célula Vision: " + row.title);
    EXPECT_EQ(lines.size() > 1 ? std::optional<std::string>(lines[1]) : std::nullopt, row.warning);
  }
}

TEST_F(PassiveCueTest, AVisionCellWithoutParametersIsUnavailable) {
  // The cue has no parameters object here, unlike the empty object in the table; both lead to the
  // same action.
  host.cueList = {makeCue("v", CueType::vision)};
  EXPECT_EQ(dispatchAt(0),
            CueActionResult(CueActionDeferred{VisionUnavailableAction{"Vision Unity disponível apenas no Windows"}}));
}

}  // namespace
}  // namespace corvane
