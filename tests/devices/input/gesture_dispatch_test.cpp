/*
 * Feeds presses to a ButtonGestureResolver on a hand-moved clock and checks which action runs and
 * when, then feeds action maps to ButtonActionDispatcher and checks which callback each one
 * reaches. In the gesture tests, press() gives the resolver a key, its config and a callback that
 * appends "key=type" to fired, so one list shows both the order and the action chosen. Time moves
 * only through loop.advance(), so a window stays open until a test moves the clock past it. The
 * dispatcher test spawns the coroutine, drains the loop and compares the recorded calls.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/devices/input/button_action_dispatcher.h"
#include "app/devices/input/button_gesture_resolver.h"
#include "base/async.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

class GestureTest : public ::testing::Test {
 protected:
  void press(const std::string& key, const ActionConfig& config) {
    // run is the config the resolver chose to execute, which can differ from the one passed in:
    // after a double press its "type" holds what kDouble has under double_type.
    resolver.handlePress(key, config, [this, key](const ActionConfig& run) {
      fired.push_back(key + "=" + run.at("type"));
    });
  }
  ManualLoop loop;
  ButtonGestureResolver resolver{loop};
  std::vector<std::string> fired;
};

// The double_type entry is what makes a press wait. With no tap_window_ms here, the default of 500
// ms applies.
const ActionConfig kDouble{{"type", "go"}, {"double_type", "forward"}};

TEST_F(GestureTest, WithoutDoubleTypeEveryPressFiresAtOnce) {
  press("k", {{"type", "go"}});
  press("k", {{"type", "go"}});
  EXPECT_EQ(fired, (std::vector<std::string>{"k=go", "k=go"}));
}

TEST_F(GestureTest, TwoPressesInsideTheWindowFireOnlyTheDoubleAction) {
  press("k", kDouble);
  loop.advance(200);
  press("k", kDouble);
  EXPECT_EQ(fired, (std::vector<std::string>{"k=forward"}));
  // This goes far past the 500 ms window, so a timer left over from the first press would have
  // added "k=go" by now.
  loop.advance(2000);
  EXPECT_EQ(fired.size(), 1u) << "the cancelled single press never fires";
}

TEST_F(GestureTest, PressesFurtherApartThanTheWindowAreTwoSinglePresses) {
  press("k", kDouble);
  // 600 ms exceeds the 500 ms default, so the first press has already run as a single one when the
  // second arrives.
  loop.advance(600);
  press("k", kDouble);
  loop.advance(600);
  EXPECT_EQ(fired, (std::vector<std::string>{"k=go", "k=go"}));
}

TEST_F(GestureTest, AThirdQuickPressOpensANewWindow) {
  press("k", kDouble);
  press("k", kDouble);
  // The second press closed the window, so this one counts as a first press and waits for a
  // partner.
  press("k", kDouble);
  EXPECT_EQ(fired, (std::vector<std::string>{"k=forward"}));
  loop.advance(499);
  EXPECT_EQ(fired.size(), 1u);
  loop.advance(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"k=forward", "k=go"}));
}

TEST_F(GestureTest, KeysKeepWindowsOfTheirOwn) {
  press("a", kDouble);
  loop.advance(100);
  press("b", kDouble);
  loop.advance(100);
  // The second "a" comes 200 ms after the first with "b" in between. A window shared by all keys
  // would have been disturbed by "b".
  press("a", kDouble);
  loop.advance(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"a=forward", "b=go"}));
}

TEST_F(GestureTest, DisposeDropsWaitingPresses) {
  press("k", kDouble);
  resolver.dispose();
  loop.advance(1000);
  EXPECT_TRUE(fired.empty());
}

TEST(TapWindow, IsClampedAndDefaulted) {
  struct Case {
    std::optional<std::string> text;
    Millis expected;
  };
  // Numbers are clamped to 300..900, so "100" gives 300, "1200" gives 900 and "-20" gives 300.
  // Text that is absent, empty, not a number or too large for an integer gives the default, which
  // is why the twenty-digit value yields 500 and not 900.
  for (const Case& c : std::vector<Case>{{std::nullopt, 500}, {"100", 300}, {"250", 300}, {"300", 300},
                                         {"650", 650}, {"900", 900}, {"1200", 900}, {"5000", 900},
                                         {"abc", 500}, {"", 500}, {"-20", 300}, {"99999999999999999999", 500}}) {
    ActionConfig config{{"type", "go"}};
    if (c.text) config["tap_window_ms"] = *c.text;
    EXPECT_EQ(ButtonGestureResolver::tapWindow(config), c.expected) << c.text.value_or("<absent>");
  }
}

TEST_F(GestureTest, TheClampedWindowIsTheOneWaitedFor) {
  ActionConfig shortWindow = kDouble;
  shortWindow["tap_window_ms"] = "100";
  press("k", shortWindow);
  // 250 ms lies outside the requested 100 ms but inside the clamped 300 ms, so only the clamped
  // window can pair these presses.
  loop.advance(250);
  press("k", shortWindow);
  EXPECT_EQ(fired, (std::vector<std::string>{"k=forward"})) << "100 ms is raised to 300 ms";
}

// Every callback records itself with its arguments.
struct Recorder {
  std::vector<std::string> calls;
  // The callbacks capture this, so the recorder has to outlive whatever dispatch uses them.
  ButtonActionCallbacks callbacks() {
    ButtonActionCallbacks c;
    c.onAudio = [this](const std::string& id) { calls.push_back("audio " + id); };
    c.onBack = [this] { calls.push_back("back"); };
    c.onForward = [this] { calls.push_back("forward"); };
    c.onGo = [this] { calls.push_back("go"); };
    c.onGoto = [this](const std::string& id) { calls.push_back("goto " + id); };
    c.onModuleAction = [this](std::string label, std::int64_t delay) -> Task<void> {
      calls.push_back("module " + label + " " + std::to_string(delay));
      co_return;
    };
    c.onMuteToggle = [this] { calls.push_back("mute"); };
    c.onPause = [this] { calls.push_back("pause"); };
    c.onStop = [this](double fade) { calls.push_back("stop " + std::to_string(fade)); };
    c.onVolumeDelta = [this](double d) { calls.push_back("volume " + std::to_string(d)); };
    return c;
  }
};

TEST(ActionDispatcher, EachTypeCallsItsCallbackWithItsArguments) {
  struct Case {
    ActionConfig config;
    std::vector<std::string> expected;
  };
  // An unreadable or absent fade becomes 0, and an empty or absent target means no call. A type
  // that is missing, unknown or in another letter case ("GO") goes to the module action, with
  // "Comando" as the default label and 0 as the default delay.
  const std::vector<Case> cases = {
      {{{"type", "go"}}, {"go"}},
      {{{"type", "back"}}, {"back"}},
      {{{"type", "forward"}}, {"forward"}},
      {{{"type", "stop"}, {"fade", "1.5"}}, {"stop 1.500000"}},
      {{{"type", "stop"}, {"fade", "slow"}}, {"stop 0.000000"}},
      {{{"type", "stop"}}, {"stop 0.000000"}},
      {{{"type", "pause"}}, {"pause"}},
      {{{"type", "goto"}, {"target", "c2"}}, {"goto c2"}},
      {{{"type", "goto"}, {"target", ""}}, {}},
      {{{"type", "audio"}, {"target", "c3"}}, {"audio c3"}},
      {{{"type", "audio"}}, {}},
      {{{"type", "volume_up"}}, {"volume 0.100000"}},
      {{{"type", "volume_down"}}, {"volume -0.100000"}},
      {{{"type", "mute"}}, {"mute"}},
      {{{"type", "smoke"}, {"label", "Fog"}, {"delay", "2000"}}, {"module Fog 2000"}},
      {{{"type", "smoke"}}, {"module Comando 0"}},
      {{{"label", "No type"}, {"delay", "soon"}}, {"module No type 0"}},
      {{{"type", "GO"}}, {"module Comando 0"}},
  };
  for (const Case& c : cases) {
    ManualLoop loop;
    Recorder r;
    spawn(ButtonActionDispatcher::dispatchLegacyCommand(r.callbacks(), c.config));
    loop.runUntilIdle();
    EXPECT_EQ(r.calls, c.expected) << json::dump(Json(c.config));
  }
}

}  // namespace
}  // namespace corvane
