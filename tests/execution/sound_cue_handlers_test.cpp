/*
 * Sends cues through the dispatcher and checks what the handlers asked of a scripted engine, a
 * sound mirror and the host, each of which records its calls as short strings. An audio cue
 * reports completed as soon as its play is under way, and the outcome arrives later on the loop,
 * so those tests run the loop before they look at marks, notices or progress. Goto, wait, volume
 * and pause cues are checked right after the dispatch. Tables share one fixture, so a row must
 * first clear the records it is going to compare.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "tests/execution/cue_execution_fixture.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds a standard sound cue and a plain view of the notices to the shared fixture.
class AudioCueTest : public CueExecutionTest {
 protected:
  // The edit runs last, so a test can override the title or volume set here. The 0.7 is how the
  // tests recognise the cue's own volume.
  static SimpleCue sound(std::string id, const std::function<void(SimpleCue::Fields&)>& edit = {}) {
    return makeCue(std::move(id), CueType::audio, [&](auto& f) {
      f.title = "Abertura";
      f.volume = 0.7;
      if (edit) edit(f);
    });
  }
  // Reduces notices to their texts in the order they were raised, so a table row can list them as
  // plain strings. Flags are checked apart from this.
  std::vector<std::string> noticeTexts() const {
    std::vector<std::string> out;
    for (const auto& n : host.notices) out.push_back(n.message);
    return out;
  }
};

// The preset picks the volume: show gives 0.6 and speech 0.4. Without a preset, or with an unknown
// name, the cue's own 0.7 is used.
TEST_F(AudioCueTest, PlaysLocallyAtThePresetOrItsOwnVolume) {
  struct Row {
    std::optional<std::string> preset;
    const char* play;
  };
  for (const Row& row : {Row{"show", "play:a:0.6"}, Row{"speech", "play:a:0.4"}, Row{std::nullopt, "play:a:0.7"},
                         Row{"other", "play:a:0.7"}}) {
    SCOPED_TRACE(row.play);
    engine.calls.clear();
    // If a were still listed as playing, this go would take the stop-and-restart route instead of
    // a first start.
    engine.playingIds.clear();
    host.calls.clear();
    host.cueList = {sound("a", [&](auto& f) { f.volumePreset = row.preset; })};
    EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
    loop.runUntilIdle();
    EXPECT_THAT(engine.callsStartingWith("play:"), ElementsAre(row.play));
    EXPECT_TRUE(host.called("startCueProgress:a"));
    // A start that succeeds on an unmarked cue has nothing to write back, so the list entry is not
    // replaced.
    EXPECT_FALSE(host.called("replace:0"));
  }
  EXPECT_THAT(mirror.calls, IsEmpty());
}

// The mirror is asked first. If it accepts, nothing plays here; if not, the sound plays locally,
// and the operator is told only when a companion exists that refused.
TEST_F(AudioCueTest, MirrorRouteAndItsFallbacks) {
  struct Row {
    const char* name;
    bool mirrorFlag;
    // Gives the cue the older parameters instead of the mirror flag; both must lead to the same
    // route.
    bool legacyModule;
    // What the mirror answers to the play request. It is separate from companion, because having
    // one does not mean that it accepts.
    bool accept;
    bool companion;
    std::string companionName;
    const char* log;
    // Empty when no companion exists, since playing here is then the normal case and not a
    // fallback worth reporting.
    std::vector<std::string> notices;
    bool playsLocally;
  };
  const std::vector<Row> table = {
      {"companion takes it", true, false, true, true, "Palco", "GO no aparelho de som: \"Abertura\"", {}, false},
      {"legacy audio-module cue takes the mirror route",
       false,
       true,
       true,
       true,
       "",
       "GO no aparelho de som: \"Abertura\"",
       {},
       false},
      {"no companion: plays here without a notice",
       true,
       false,
       false,
       false,
       "",
       "Tocando neste aparelho: \"Abertura\"",
       {},
       true},
      {"companion refuses: notice names it",
       true,
       false,
       false,
       true,
       "Palco",
       "Tocando neste aparelho: \"Abertura\"",
       {"Palco indisponível — tocando neste aparelho."},
       true},
      {"nameless companion refuses",
       true,
       false,
       false,
       true,
       "",
       "Tocando neste aparelho: \"Abertura\"",
       {"Aparelho de som indisponível — tocando neste aparelho."},
       true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    engine.calls.clear();
    engine.playingIds.clear();
    host.calls.clear();
    host.logs.clear();
    host.notices.clear();
    mirror.calls.clear();
    mirror.acceptPlay = row.accept;
    mirror.companion = row.companion;
    mirror.name = row.companionName;
    host.cueList = {sound("a", [&](auto& f) {
      Json p = Json::object();
      if (row.mirrorFlag) p["soundMirrorEnabled"] = true;
      // Replaces the whole object, so a legacy row carries only the older keys.
      if (row.legacyModule) p = {{"audioModuleEnabled", true}, {"moduleIndex", 2}};
      f.moduleParams = params(p);
      f.volumePreset = "show";
    })};
    EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
    loop.runUntilIdle();
    // Holds for every row: even without a companion the request is made, and it carries the
    // preset's volume rather than the cue's 0.7.
    EXPECT_THAT(mirror.calls, ElementsAre("play:a:0.6"));
    EXPECT_TRUE(host.logged("EXEC_SOUND_MIRROR", row.log));
    EXPECT_EQ(noticeTexts(), row.notices);
    for (const auto& n : host.notices) EXPECT_TRUE(n.flags.isError);
    EXPECT_EQ(engine.callsStartingWith("play:").size(), row.playsLocally ? 1u : 0u);
    // The progress bar belongs to local playback only; a sound that the companion took gets none
    // on this host.
    EXPECT_EQ(host.called("startCueProgress:a"), row.playsLocally);
    // The list keeps its own, unmigrated copy.
    EXPECT_EQ(host.cueList[0].moduleParams()->contains("audioModuleEnabled"), row.legacyModule);
  }
}

TEST_F(AudioCueTest, GoOnAPlayingCueStopsItAtOnceAndStartsItAgain) {
  engine.playingIds = {"a"};
  host.cueList = {sound("a")};
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  loop.runUntilIdle();
  // The stop must come before the play, and it carries a 0 where a fade would otherwise delay the
  // restart.
  EXPECT_THAT(engine.calls, ElementsAre("stop:a:0", "play:a:0.7"));
  // The dispatcher clears the bar, the restart clears it again, then it starts anew.
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:a", "clearCueProgress:a", "startCueProgress:a"));
}

// The outcome of a play arrives after the dispatch has returned, so the error mark must go to
// wherever the cue is by then. A replacement happens only when the mark really changes.
TEST_F(AudioCueTest, TheGuardedPlayOutcomeMarksTheListEntryFoundById) {
  struct Row {
    const char* name;
    ScriptedAudioEngine::PlayReply reply;
    bool markedBefore;
    std::optional<bool> markAfter;  // none: the entry is not replaced
    bool failureReported;
  };
  const std::vector<Row> table = {
      {"failure marks the cue", ScriptedAudioEngine::PlayReply::errorEvent, false, true, true},
      {"failure on a marked cue only reports", ScriptedAudioEngine::PlayReply::errorEvent, true, std::nullopt, true},
      {"success clears an old mark", ScriptedAudioEngine::PlayReply::playingEvent, true, false, false},
      {"success on a clean cue changes nothing", ScriptedAudioEngine::PlayReply::playingEvent, false, std::nullopt,
       false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.calls.clear();
    host.logs.clear();
    host.notices.clear();
    engine.playingIds.clear();
    engine.playReplies["b"] = row.reply;
    // The cue starts at index 1. After y is inserted in front it sits at 2, so a handler that kept
    // the old index would mark x.
    host.cueList = {makeCue("x", CueType::wait), sound("b", [&](auto& f) { f.hasError = row.markedBefore; })};
    const auto result = startDispatch(1);
    // The dispatch is complete before the outcome is known: a start that fails later does not
    // change this result.
    ASSERT_EQ(*result, CueActionResult::completed());
    // The list changed meanwhile: the continuation finds the cue at its new place.
    host.cueList.insert(host.cueList.begin(), makeCue("y", CueType::wait));
    loop.runUntilIdle();
    EXPECT_EQ(host.called("replace:2"), row.markAfter.has_value());
    // Without a replacement the mark must be what it was before, hence the fallback to
    // markedBefore.
    EXPECT_EQ(host.cueList[2].hasError(), row.markAfter.value_or(row.markedBefore));
    // Reported on every failure, even when the cue was already marked and its entry stays as it
    // is.
    EXPECT_EQ(host.logged("EXEC_ACTION", "FALHA após retries: \"Abertura\""), row.failureReported);
    EXPECT_EQ(noticeTexts(), row.failureReported ? std::vector<std::string>{"Erro ao reproduzir: Abertura"}
                                                 : std::vector<std::string>{});
    // Only an unsuccessful start takes the progress bar away again.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "clearCueProgress:b"), row.failureReported ? 2 : 1);
  }
}

TEST_F(AudioCueTest, ASkippedPlayIsLoggedAndChangesNothing) {
  // Silence keeps the attempt open, so the cancel below has something to interrupt.
  engine.playReplies["a"] = ScriptedAudioEngine::PlayReply::silence;
  host.cueList = {sound("a")};
  dispatchAt(0);
  guardian.cancelAllPlays();
  loop.runUntilIdle();
  EXPECT_TRUE(host.logged("EXEC_ACTION", "Play ignorado/interrompido: \"Abertura\""));
  // The bar had been started with the play, so a skipped play has to take it away as its last act.
  EXPECT_EQ(host.calls.back(), "clearCueProgress:a");
  // A skip is neither failure nor success: it does not set the error mark.
  EXPECT_FALSE(host.called("replace:0"));
}

TEST_F(AudioCueTest, ALateOutcomeLeavesAClosedOrChangedScreenAlone) {
  engine.playReplies["a"] = ScriptedAudioEngine::PlayReply::errorEvent;
  host.cueList = {sound("a")};
  startDispatch(0);
  // Closed between the start and its outcome. The error then finds no screen to mark or notify.
  host.isMounted = false;
  loop.runUntilIdle();
  EXPECT_FALSE(host.called("replace:0"));
  EXPECT_THAT(host.notices, IsEmpty());

  host.isMounted = true;
  host.calls.clear();
  startDispatch(0);
  // The screen is open, but the cue has left the list. With no entry to find, no notice is raised
  // either.
  host.cueList = {makeCue("other", CueType::wait)};
  loop.runUntilIdle();
  EXPECT_THAT(host.notices, IsEmpty());

  // A host that is gone altogether is not touched at all.
  host.cueList = {sound("a")};
  startDispatch(0);
  // Cleared after the dispatch, so anything recorded from here on could come only from the late
  // outcome.
  host.calls.clear();
  host.kill();
  loop.runUntilIdle();
  EXPECT_THAT(host.calls, IsEmpty());
}

class FlowCueTest : public CueExecutionTest {};

// Only the id of another audio cue leads to a dispatch. The other rows still complete and simply
// do nothing, so a bad jump does not hold up the show.
TEST_F(FlowCueTest, GotoStartsOnlyAnotherAudioCue) {
  struct Row {
    const char* name;
    std::optional<std::string> target;
    bool dispatches;
  };
  const std::vector<Row> table = {
      {"audio target", "song", true},      {"itself", "jump", false},          {"missing id", "nowhere", false},
      {"non-audio target", "hold", false}, {"no target", std::nullopt, false},
  };
  // Lets the host carry out the requested dispatch for real, so the target's play can be seen at
  // the engine.
  host.dispatcher = dispatcher.get();
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.calls.clear();
    engine.calls.clear();
    engine.playingIds.clear();
    host.cueList = {makeCue("hold", CueType::wait), makeCue("song", CueType::audio),
                    makeCue("jump", CueType::goto_, [&](auto& f) { f.targetId = row.target; })};
    EXPECT_EQ(dispatchAt(2), CueActionResult::completed());
    // Index 1 is song. The goto hands over a list position that it found from the target id.
    EXPECT_EQ(host.called("dispatch:1"), row.dispatches);
    EXPECT_EQ(engine.callsStartingWith("play:song").size(), row.dispatches ? 1u : 0u);
    // Index 2 is the jump cue itself; no needle call may be made for it.
    EXPECT_FALSE(host.called("needle:2"));
  }
}

TEST_F(FlowCueTest, WaitRunsAsItsProgressBar) {
  host.cueList = {makeCue("w", CueType::wait, [](auto& f) { f.delayMs = 2500; })};
  // Completed comes back without the test letting 2500 ms pass, so the handler does not wait
  // itself. The duration is left to the progress bar.
  EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
  EXPECT_TRUE(host.logged("EXEC_ACTION", "Executando ESPERA de 2500ms"));
  EXPECT_THAT(host.calls, ElementsAre("clearCueProgress:w", "startCueProgress:w"));
}

// The target decides who fades: no target means the master, a sound playing on the companion is
// controlled there, and any other target goes to the local engine. The values 0.3 and 2 must
// arrive unchanged on each route.
TEST_F(FlowCueTest, VolumeFadesTheMasterTheCompanionOrTheLocalPlayer) {
  struct Row {
    const char* name;
    std::optional<std::string> target;
    bool onCompanion;
    std::vector<std::string> hostCalls, mirrorCalls, engineCalls;
  };
  const std::vector<Row> table = {
      {"no target: master", std::nullopt, false, {"fadeMaster:0.3:2"}, {}, {}},
      {"target on the companion", "s", true, {}, {"control:gain:s:0.3:2"}, {}},
      {"target played here", "s", false, {}, {}, {"gain:s:0.3:2"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.calls.clear();
    mirror.calls.clear();
    engine.calls.clear();
    mirror.companion = row.onCompanion;
    // A companion alone is not enough; it must be playing this very sound to receive the gain.
    mirror.companionPlaying = row.onCompanion ? std::set<std::string>{"s"} : std::set<std::string>{};
    host.cueList = {makeCue("v", CueType::volume, [&](auto& f) {
      f.volume = 0.3;
      f.fadeOut = 2;
      f.targetId = row.target;
      f.targetAll = true;  // not used by this kind
    })};
    EXPECT_EQ(dispatchAt(0), CueActionResult::completed());
    // Takes off the first record so that a row lists only the handler's own calls. It relies on
    // the dispatcher having recorded its clear before the handler ran.
    host.calls.erase(host.calls.begin());  // the dispatcher's clearCueProgress
    EXPECT_EQ(host.calls, row.hostCalls);
    EXPECT_EQ(mirror.calls, row.mirrorCalls);
    EXPECT_EQ(engine.calls, row.engineCalls);
  }
}

// The returned ids are what a later go has to resume, so both their order and their completeness
// matter.
TEST_F(FlowCueTest, PauseCollectsWhatItPausedInOrder) {
  struct Row {
    const char* name;
    std::function<void(SimpleCue::Fields&)> edit;
    // Two sources of what is playing, the engine's list and the host's. They can differ, and the
    // handler merges them without repeats: a, b and b, c give a, b, c.
    std::vector<std::string> enginePlaying, stateActive;
    std::set<std::string> onCompanion;
    std::vector<std::string> paused, enginePauses, mirrorCalls;
  };
  // Listed targets keep the cue's order, not the engine's: x, c, a gives c, a, with c known only
  // from the host's state. A single targetId is paused without a look at either list.
  const std::vector<Row> table = {
      {"all with nothing playing", [](auto& f) { f.targetAll = true; }, {}, {}, {}, {}, {}, {}},
      {"all: engine order, then further state ids",
       [](auto& f) { f.targetAll = true; },
       {"a", "b"},
       {"b", "c"},
       {},
       {"a", "b", "c"},
       {"pause:a", "pause:b", "pause:c"},
       {}},
      {"listed targets skip what does not play",
       [](auto& f) {
         f.targetIds = {"x", "c", "a"};
       },
       {"a"},
       {"c"},
       {},
       {"c", "a"},
       {"pause:c", "pause:a"},
       {}},
      {"one specific target is paused unchecked",
       [](auto& f) { f.targetId = "y"; },
       {},
       {},
       {},
       {"y"},
       {"pause:y"},
       {}},
      {"a sound on the companion is paused there",
       [](auto& f) { f.targetAll = true; },
       {"a"},
       {"m"},
       {"m"},
       {"a", "m"},
       {"pause:a"},
       {"control:pause:m:-:0"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    host.logs.clear();
    engine.calls.clear();
    mirror.calls.clear();
    engine.playingIds = row.enginePlaying;
    host.activeIds = row.stateActive;
    // A companion is present only in rows that place a sound on it.
    mirror.companion = !row.onCompanion.empty();
    mirror.companionPlaying = row.onCompanion;
    host.cueList = {makeCue("p", CueType::pause, row.edit)};
    const CueActionResult result = dispatchAt(0);
    ASSERT_TRUE(result.is<CueActionPauseActivated>()) << toString(result);
    // Sounds paused on the companion are in this list as well, next to the local ones.
    EXPECT_EQ(result.as<CueActionPauseActivated>()->pausedCueIds, row.paused);
    EXPECT_EQ(engine.calls, row.enginePauses);
    EXPECT_EQ(mirror.calls, row.mirrorCalls);
    const auto lines = host.messagesOf("PAUSE_HANDLER");
    // Guards the access to the last line and asks for the earlier progress lines besides the
    // summary.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "⏸️ Pause Cell ativado - " + std::to_string(row.paused.size()) +
                                " áudio(s) pausado(s). Aguardando 2° GO para resume.");
  }
  // Logs are cleared at the top of each row, so these lines describe the last one: a plays on the
  // engine, m is known from the host's state.
  EXPECT_TRUE(host.logged("PAUSE_HANDLER", "⏸️ Executando Pause Cell - targetAll=true"));
  EXPECT_TRUE(host.logged("PAUSE_HANDLER", "📊 Áudios ativos (state): [m]"));
  EXPECT_TRUE(host.logged("PAUSE_HANDLER", "📊 Áudios ativos (engine): [a]"));
  EXPECT_TRUE(host.logged("PAUSE_HANDLER", "⏸️ Pausando áudio: m"));
}

}  // namespace
}  // namespace corvane
