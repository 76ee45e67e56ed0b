/*
 * Sends keyboard, MIDI and hardware button presses through HomeInputRouter and checks what they do
 * to the home controller: dispatched cues, needle position, banner and log lines. The controller
 * gets the router as its learn mode and the router is then attached to the controller, so a GO can
 * flow in both directions. Keys enter through handleKeyDown and other devices through
 * routeHardwareEvent, while bindings live in separate button and MIDI configuration managers. Time
 * is virtual, so queued work and timers happen when a test runs or advances the loop. Ordinary
 * presses count once a playlist is loaded and markStarted has been called, hence the started
 * helper.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/home/home_input_router.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

// Key bindings are stored under "key:" plus the decimal logical key code, so the letter a (97) is
// "key:97".
const std::string kEscape = "key:" + std::to_string(kLogicalKeyEscape);

class InputRouterTest : public HomeTest {
 public:
  void SetUp() override {
    HomeTest::SetUp();
    // The router must exist before build, because the controller takes its raw pointer as
    // learnMode; attach can follow only once build has made the state.
    router = std::make_unique<HomeInputRouter>(loop, prefs, [] { return AppLocalizations::forLanguage(Language::en); });
    build([this](HomeDependencies& d) { d.learnMode = router.get(); });
    router->attach(*state);
  }
  void TearDown() override {
    // The router is disposed while the controller it is attached to still exists, but its object
    // is freed after the base teardown, since the controller holds a raw pointer to it.
    router->dispose();
    HomeTest::TearDown();
    router.reset();
  }
  void started(std::vector<SimpleCue> cues = {cueOf("a"), cueOf("b"), cueOf("c")}) {
    load(std::move(cues));
    router->markStarted();
  }
  // Returns whether the router consumed the key, which is decided before the loop runs; the action
  // itself may be queued, so the loop is drained before the caller checks its effects. The edit
  // callback sets flags such as repeat or text focus.
  bool key(std::uint64_t logical, std::function<void(KeyPress&)> edit = {}) {
    KeyPress p;
    p.logicalKey = logical;
    p.label = "K";
    if (edit) edit(p);
    const bool consumed = router->handleKeyDown(p);
    loop.runUntilIdle();
    return consumed;
  }
  bool panicked() const { return logged("STOP", "⛔ PÂNICO ACIONADO — corte imediato de tudo"); }
  void bind(const std::string& k, ActionConfig config) { router->buttons().setConfig(k, std::move(config)); }

  MemoryPreferenceStore prefs;
  std::unique_ptr<HomeInputRouter> router;
};

// The same key goes through three stages: a waiting capture takes it first, then listening mode
// records it as learned, and only with both off does its binding run.
TEST_F(InputRouterTest, CaptureComesBeforeLearnModeWhichComesBeforeTheMapping) {
  started();
  bind("key:97", {{"type", "go"}});
  router->buttons().setListening(true);
  auto captured = start(router->buttons().captureNextKey());
  EXPECT_TRUE(key('a'));
  ASSERT_TRUE(captured->has_value());
  EXPECT_EQ(**captured, "key:97");
  EXPECT_FALSE(router->buttons().learnedKey().state()) << "a capture is not also learned";

  EXPECT_TRUE(key('a'));
  EXPECT_EQ(router->buttons().learnedKey().state(), "key:97");
  // go returns false because the router, as learn mode, takes the GO and records it as "go" in
  // place of dispatching cue a.
  EXPECT_TRUE(go() == false) << "a GO while learning is only reported";
  EXPECT_EQ(router->buttons().learnedKey().state(), "go");
  EXPECT_TRUE(dispatchedIds().empty());

  router->buttons().setListening(false);
  EXPECT_TRUE(key('a'));
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(logged("HW_EVENT", "▶▶ GO via botão key:97"));
}

TEST_F(InputRouterTest, EscapeIsPanicEvenWhileLoadingAndABoundEscapeRunsItsBinding) {
  // No playlist has been loaded yet, so this press shows that panic does not wait for loading or
  // for markStarted.
  ASSERT_TRUE(state->fields().isLoading);
  EXPECT_TRUE(key(kLogicalKeyEscape));
  EXPECT_TRUE(panicked());

  started();
  // A binding on Escape replaces the built-in panic for that key: forward takes the needle from 1
  // to 2.
  bind(kEscape, {{"type", "forward"}});
  EXPECT_TRUE(key(kLogicalKeyEscape));
  EXPECT_EQ(needle(), 2);
}

TEST_F(InputRouterTest, SpaceRunsGoOnlyUnderItsConditions) {
  struct Case {
    const char* name;
    std::function<void(InputRouterTest&)> arrange;
    std::function<void(KeyPress&)> press;
    bool runs;
    // Defaults to the value of runs, which must stay declared before it. The bound space case
    // overrides it: the key is consumed by its mute binding although no GO runs.
    bool consumed = runs;
  };
  const std::vector<Case> cases = {
      {"plain", {}, {}, true},
      {"setting off", [](InputRouterTest& t) { t.prefs.setBool("windows_space_go_enabled", false); t.router->loadMappings(); }, {}, false},
      {"space bound", [](InputRouterTest& t) { t.bind("key:32", {{"type", "mute"}}); }, {}, false, true},
      {"text field", {}, [](KeyPress& p) { p.textInputFocused = true; }, false},
      {"dialog on top", {}, [](KeyPress& p) { p.otherWindowOnTop = true; }, false},
      {"held down", {}, [](KeyPress& p) { p.isRepeat = true; }, false},
      {"other route", [](InputRouterTest& t) { t.router->setHomeRouteCurrent([] { return false; }); }, {}, false},
  };
  for (const Case& c : cases) {
    // The framework has already called SetUp once, so each pass first closes that fixture and then
    // builds a new router and controller; the framework's own TearDown closes the last one.
    TearDown();
    SetUp();
    started();
    if (c.arrange) c.arrange(*this);
    const bool consumed = key(kLogicalKeySpace, c.press);
    EXPECT_EQ(consumed, c.consumed) << c.name;
    EXPECT_EQ(dispatchedIds().size(), c.runs ? 1u : 0u) << c.name;
  }
}

TEST_F(InputRouterTest, SpaceDoesNothingWhileThePlaylistLoads) {
  // Marking the start without a load leaves the controller in its loading state, which alone is
  // enough to keep Space from being consumed or running GO.
  router->markStarted();
  EXPECT_FALSE(key(kLogicalKeySpace));
  EXPECT_TRUE(dispatchedIds().empty());
}

TEST_F(InputRouterTest, ABoundKeyTypedInATextFieldOrDialogRunsNothingButEscapeStillPanics) {
  started();
  bind("key:115", {{"type", "stop"}});
  bind("key:103", {{"type", "go"}});
  // Codes 103 and 115 are g and s. Returning false matters as much as not running the action,
  // because the unconsumed key can still reach the text field or dialog.
  EXPECT_FALSE(key('g', [](KeyPress& p) { p.textInputFocused = true; }));
  EXPECT_FALSE(key('s', [](KeyPress& p) { p.otherWindowOnTop = true; }));
  EXPECT_TRUE(dispatchedIds().empty());
  EXPECT_FALSE(panicked());
  // Here false does not mean ignored: panic runs, and the key is still passed on.
  EXPECT_FALSE(key(kLogicalKeyEscape, [](KeyPress& p) { p.otherWindowOnTop = true; })) << "the dialog gets it too";
  EXPECT_TRUE(panicked());
}

// With a double action bound, the single action has to wait for the 500 ms window. A second press
// at 200 ms runs forward (needle 1 to 2), and the further 1000 ms proves that no late GO follows.
TEST_F(InputRouterTest, ADoublePressOfAKeyRunsOnlyTheDoubleAction) {
  started();
  bind("key:98", {{"type", "go"}, {"double_type", "forward"}});
  key('b');
  loop.advance(200);
  key('b');
  loop.advance(1000);
  EXPECT_TRUE(dispatchedIds().empty());
  EXPECT_EQ(needle(), 2);
  // The needle now stands on b. Nothing is dispatched at 499 ms, and the GO comes at 500 ms.
  key('b');
  loop.advance(499);
  EXPECT_TRUE(dispatchedIds().empty());
  loop.advance(1);
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"b"})) << "a single press fires when its window ends";
}

// Early presses are discarded, not queued: loading the playlist and advancing 5000 ms afterwards
// replays none of them. The same MIDI press works once markStarted has been called.
TEST_F(InputRouterTest, PressesDuringStartUpAreDroppedWithALogLine) {
  router->midi().setConfig("midi:NOTE:60", {{"type", "go"}});
  // Hardware button index "0" is looked up under the binding key "ws:0".
  bind("ws:0", {{"type", "go"}});
  router->routeHardwareEvent("midi_press", "midi:NOTE:60");
  router->routeHardwareEvent("button_press", "0");
  router->onControllerAction(1, "go");
  load({cueOf("a")});
  loop.advanceUntilIdle(5000);
  EXPECT_TRUE(dispatchedIds().empty());
  EXPECT_TRUE(logged("HW_EVENT", "Entrada ignorada durante a inicialização: midi_press midi:NOTE:60"));
  EXPECT_TRUE(logged("HW_EVENT", "Entrada ignorada durante a inicialização: button_press 0"));

  router->markStarted();
  router->routeHardwareEvent("midi_press", "midi:NOTE:60");
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(logged("MIDI", "▶ midi:NOTE:60 → go"));
  EXPECT_TRUE(logged("MIDI", "▶▶ GO via midi:NOTE:60"));
}

TEST_F(InputRouterTest, MidiCaptureAndMidiMappingsWithADoubleTypeFireAtOnce) {
  started();
  auto captured = std::make_shared<std::string>();
  // The manager and the output are passed as parameters because a coroutine lambda's captures live
  // in the lambda object, a temporary that is gone after this statement. The shared pointer keeps
  // the result alive for both sides.
  spawn([](MidiConfigManager& m, std::shared_ptr<std::string> out) -> Task<void> {
    Task<std::string> capturing = m.startCapture();
    *out = co_await std::move(capturing);
  }(router->midi(), captured));
  router->routeHardwareEvent("midi_press", "midi:CC:7");
  loop.runUntilIdle();
  EXPECT_EQ(*captured, "midi:CC:7");
  EXPECT_TRUE(logged("MIDI", "Capturado em listen mode: midi:CC:7"));
  EXPECT_TRUE(dispatchedIds().empty());

  // Unlike a key, a MIDI press does not wait for a possible second one: forward has run with no
  // time advanced, even though a double action is configured.
  router->midi().setConfig("midi:CC:7", {{"type", "forward"}, {"double_type", "back"}});
  router->routeHardwareEvent("midi_press", "midi:CC:7");
  loop.runUntilIdle();
  EXPECT_EQ(needle(), 2);
}

TEST_F(InputRouterTest, SteppingTheVolumeWhileMutedUnmutesTheScreenAndTheAudioPlayer) {
  started();
  // From 0.95 the step up ends at the ceiling of 1.0, reported as 100%, and a result above zero
  // lifts mute in both state holders.
  state->setMasterVolume(0.95);
  state->toggleMute();
  loop.runUntilIdle();
  ASSERT_TRUE(audioPlayerBloc->state().isMuted());
  bind("ws:3", {{"type", "volume_up"}});
  router->routeHardwareEvent("button_press", "3");
  loop.runUntilIdle();
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 1.0);
  EXPECT_FALSE(state->fields().isMuted);
  EXPECT_FALSE(audioPlayerBloc->state().isMuted());
  EXPECT_EQ(banner(), "Volume 100%");

  state->setMasterVolume(0.05);
  state->toggleMute();
  // 0.05 minus 0.1 would be negative, so the volume stops at 0.0.
  router->stepMasterVolume(-0.1);
  loop.runUntilIdle();
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.0);
  EXPECT_TRUE(state->fields().isMuted) << "a result of 0 leaves mute alone";
  EXPECT_TRUE(audioPlayerBloc->state().isMuted());
}

TEST_F(InputRouterTest, ButtonsReportUnboundAndInvalidPressesAndLockADelayedCustomCommand) {
  started();
  router->routeHardwareEvent("button_press", "7");
  EXPECT_EQ(banner(), "Physical button pressed (not configured)");
  // A negative index and a non-numeric one are both rejected with an error log line, unlike index
  // 7, which is valid but unbound and gets a banner.
  router->routeHardwareEvent("button_press", "-1");
  router->routeHardwareEvent("button_press", "x2");
  EXPECT_EQ(levelOf("HW_EVENT", "Índice de botão inválido: -1 (tipo: String)"), LogLevel::error);
  EXPECT_TRUE(logged("HW_EVENT", "Índice de botão inválido: x2 (tipo: String)"));

  // The delay is text in milliseconds. Until it has passed, the button counts as having a sequence
  // in progress and a repeated press is ignored; at 2000 ms the command reports and the lock is
  // released.
  bind("ws:2", {{"type", "fog"}, {"label", "Fog"}, {"delay", "2000"}});
  router->routeHardwareEvent("button_press", "2");
  loop.runUntilIdle();
  EXPECT_TRUE(router->sequenceActive("2"));
  router->routeHardwareEvent("button_press", "2");
  EXPECT_TRUE(logged("HW_EVENT", "Ignorando repetição do botão ws:2 (sequência em andamento)."));
  loop.advance(2000);
  loop.runUntilIdle();
  EXPECT_EQ(banner(), "Fog (triggered after delay)");
  EXPECT_FALSE(router->sequenceActive("2"));
}

TEST_F(InputRouterTest, ForwardWrapsGotoAndAudioFindTheirCells) {
  // Positions count from 1 and include cells that cannot be landed on: a is 1, the divider 2, b 3
  // and the hidden cell 4. Forward from 3 therefore wraps to 1, and forward from 1 skips to 3.
  started({cueOf("a"), divider("d"), cueOf("b"), hidden("h")});
  state->moveNeedleTo(3, false);
  router->stepNeedleForward();
  EXPECT_EQ(needle(), 1);
  EXPECT_TRUE(logged("HW_EVENT", "Comando FORWARD: Looping para o início da lista."));
  EXPECT_EQ(banner(), "Positioned: T-a");
  router->stepNeedleForward();
  EXPECT_EQ(needle(), 3);
  EXPECT_TRUE(logged("HW_EVENT", "Comando FORWARD: Avançando para #3."));

  router->gotoCueById("a");
  EXPECT_EQ(needle(), 1);
  EXPECT_EQ(banner(), "Positioned at: T-a");
  router->gotoCueById("zzz");
  EXPECT_EQ(banner(), "Alvo do GOTO não encontrado na lista atual.");
  // Cue b is found by its id, although the needle stands on a when the call is made.
  router->playAudioCueById("b", true);
  loop.runUntilIdle();
  EXPECT_EQ(dispatchedIds(), (std::vector<std::string>{"b"}));
  router->playAudioCueById("zzz", true);
  EXPECT_EQ(banner(), "Áudio não encontrado na playlist");
}

// Old key codes turn into button bindings saved as JSON under btn_cfg_all. Only right for GO
// together with left for stop gains the double actions and the 500 ms window; swapped arrows, a
// lone arrow or other keys get plain bindings.
TEST_F(InputRouterTest, LegacyGoAndStopKeysBecomeBindings) {
  const auto right = static_cast<std::int64_t>(kLogicalKeyArrowRight);
  const auto left = static_cast<std::int64_t>(kLogicalKeyArrowLeft);
  struct Case {
    const char* name;
    std::optional<std::int64_t> goCode, stopCode;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"arrows", right, left,
       Json::parse(R"({"key:4294968067":{"double_type":"forward","label":"Executar próxima célula","tap_window_ms":"500","type":"go"},
                       "key:4294968066":{"double_type":"back","fade":"0.0","label":"Parar execução","tap_window_ms":"500","type":"stop"}})")},
      {"other pair", 103, 115,
       Json::parse(R"({"key:103":{"label":"Executar próxima célula","type":"go"},
                       "key:115":{"fade":"0.0","label":"Parar execução","type":"stop"}})")},
      {"arrows swapped", left, right,
       Json::parse(R"({"key:4294968066":{"label":"Executar próxima célula","type":"go"},
                       "key:4294968067":{"fade":"0.0","label":"Parar execução","type":"stop"}})")},
      {"go only", right, std::nullopt,
       Json::parse(R"({"key:4294968067":{"label":"Executar próxima célula","type":"go"}})")},
      {"existing binding kept", 109, std::nullopt, Json::parse(R"({"key:109":{"type":"mute"}})")},
  };
  for (const Case& c : cases) {
    MemoryPreferenceStore store;
    HomeInputRouter fresh(loop, store);
    // The binding must be there before the migration, which then leaves mute on key 109 but still
    // runs the clearing callback.
    if (std::string(c.name) == "existing binding kept") fresh.buttons().setConfig("key:109", {{"type", "mute"}});
    bool cleared = false;
    auto done = start(fresh.migrateLegacyExternalControls(c.goCode, c.stopCode, [&cleared]() -> Task<void> {
      cleared = true;
      co_return;
    }));
    loop.runUntilIdle();
    EXPECT_TRUE(*done) << c.name;
    EXPECT_TRUE(cleared) << c.name;
    EXPECT_EQ(json::parse(*store.getText("btn_cfg_all")), c.expected) << c.name;
  }

  MemoryPreferenceStore untouched;
  HomeInputRouter none(loop, untouched);
  // With neither code present the migration succeeds without writing anything; the callback is
  // empty, so it must not be invoked.
  auto done = start(none.migrateLegacyExternalControls(std::nullopt, std::nullopt, {}));
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_FALSE(untouched.containsKey("btn_cfg_all"));
}

}  // namespace
}  // namespace corvane
