/*
 * Checks how the button and MIDI mapping managers load, migrate and save their maps in a
 * preference store, and how a captured key reaches a waiting coroutine. The loading tests seed the
 * in-memory prefs, build a manager on the fixture's loop and store, call load with a logger that
 * collects into lines, and compare the manager's state with what is stored. The capture tests
 * spawn a coroutine that awaits the next key, complete or cancel it from outside, and run the loop
 * until idle before they read the result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/devices/input/button_config_manager.h"
#include "app/devices/input/midi_config_manager.h"
#include "base/async.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

struct LogLine {
  std::string tag, message;
};

class MappingsTest : public ::testing::Test {
 protected:
  // The logger copies both views into strings, because the text behind a string_view may be gone
  // once the call returns.
  InputLog log() {
    return [this](std::string_view tag, std::string_view message) {
      lines.push_back({std::string(tag), std::string(message)});
    };
  }
  // The key must be present and hold valid JSON: both results are dereferenced untested.
  Json stored(const char* key) { return *json::parse(*prefs.getText(key)); }

  ManualLoop loop;
  MemoryPreferenceStore prefs;
  std::vector<LogLine> lines;
};

TEST_F(MappingsTest, LoadNormalisesValuesToTextsAndWritesThemBack) {
  // The number 1.5 and the integer 500 must come back as the texts "1.5" and "500", both in memory
  // and in the store.
  prefs.setText("btn_cfg_all", R"({"key:32":{"type":"go","fade":1.5},"ws:0":{"type":"stop","tap_window_ms":500}})");
  ButtonConfigManager buttons(loop, prefs);
  buttons.load(log());
  ASSERT_TRUE(buttons.hasConfig("key:32"));
  EXPECT_EQ(buttons.configFor("key:32")->at("fade"), "1.5");
  EXPECT_EQ(buttons.configFor("ws:0")->at("tap_window_ms"), "500");
  EXPECT_EQ(stored("btn_cfg_all"),
            Json::parse(R"({"key:32":{"fade":"1.5","type":"go"},"ws:0":{"tap_window_ms":"500","type":"stop"}})"));
  EXPECT_EQ(buttons.configs().entries().front().first, "key:32");
  // The store holds no windows_space_go_enabled here, so this checks that the setting is on by
  // default.
  EXPECT_TRUE(buttons.windowsSpaceGoEnabled());
}

TEST_F(MappingsTest, BadStoredButtonMapIsLoggedAndKeepsWhatWasHeld) {
  ButtonConfigManager buttons(loop, prefs);
  buttons.setConfig("key:65", {{"type", "go"}});
  // The three texts fail at different depths: one is not JSON, one has an entry that is not an
  // object, and one is an array instead of a map.
  for (const char* bad : {"{not json", R"({"key:1":"go"})", "[1,2]"}) {
    prefs.setText("btn_cfg_all", bad);
    lines.clear();
    buttons.load(log());
    EXPECT_TRUE(buttons.hasConfig("key:65")) << bad;
    ASSERT_EQ(lines.size(), 1u) << bad;
    // rfind with position 0 tests for a prefix. The rest of the message, which depends on the
    // failure, is left open.
    EXPECT_EQ(lines[0].message.rfind("❌ Erro ao carregar cache de botões: ", 0), 0u) << lines[0].message;
    EXPECT_EQ(*prefs.getText("btn_cfg_all"), bad) << "a bad map stays in the store";
  }
}

TEST_F(MappingsTest, LegacySlotsMigrateOnceAndAreRemoved) {
  // Slot N becomes the key "ws:N". Slot 1 is absent on purpose, so the test also shows that a gap
  // does not stop the migration before slot 2.
  prefs.setBool("windows_space_go_enabled", false);
  prefs.setText("btn_cfg_0_label", "Go");
  prefs.setText("btn_cfg_0_type", "go");
  prefs.setText("btn_cfg_2_label", "Stop");
  prefs.setText("btn_cfg_2_type", "stop");
  prefs.setText("btn_cfg_2_fade", "2.0");
  prefs.setText("btn_cfg_2_payload", "x");
  prefs.setText("btn_cfg_3_label", "half a slot");  // no type: left alone
  ButtonConfigManager buttons(loop, prefs);
  buttons.load(log());
  EXPECT_FALSE(buttons.windowsSpaceGoEnabled());
  EXPECT_EQ(stored("btn_cfg_all"),
            Json::parse(R"({"ws:0":{"label":"Go","type":"go"},"ws:2":{"fade":"2.0","label":"Stop","payload":"x","type":"stop"}})"));
  for (const char* gone : {"btn_cfg_0_label", "btn_cfg_0_type", "btn_cfg_2_fade", "btn_cfg_2_payload"}) {
    EXPECT_FALSE(prefs.containsKey(gone)) << gone;
  }
  EXPECT_TRUE(prefs.containsKey("btn_cfg_3_label"));
}

TEST_F(MappingsTest, LegacySlotOfTheWrongKindAndFailedSavesReachTheCaller) {
  // An integer where a text is expected makes the read throw, and load lets that exception through
  // instead of logging it as it does for a bad map.
  prefs.setInt("btn_cfg_1_label", 7);
  prefs.setText("btn_cfg_1_type", "go");
  ButtonConfigManager buttons(loop, prefs);
  EXPECT_THROW(buttons.load(log()), std::runtime_error);

  // From here the store refuses writes. The button manager passes the failure to its caller, while
  // the MIDI manager turns it into one log line.
  prefs.failWrites(true);
  EXPECT_THROW(buttons.save(), std::runtime_error);
  MidiConfigManager midi(loop, prefs);
  midi.save(log());  // logged, not thrown
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message.rfind("Erro ao salvar configurações MIDI: ", 0), 0u);
}

TEST_F(MappingsTest, ButtonCaptureYieldsTheKeyOrNoneAndRunsItsFinishOnce) {
  ButtonConfigManager buttons(loop, prefs);
  int finished = 0;
  // The outer optional tells whether the coroutine has finished, the inner one whether it got a
  // key. A single optional could not tell a cancelled capture from one still waiting.
  auto first = std::make_shared<std::optional<std::optional<std::string>>>();
  // The lambda captures nothing and takes its inputs as parameters, since parameters live in the
  // coroutine frame while captures would die with the temporary lambda.
  spawn([](ButtonConfigManager& b, auto out) -> Task<void> {
    Task<std::optional<std::string>> capturing = b.captureNextKey();
    out->emplace(co_await std::move(capturing));
  }(buttons, first));
  buttons.onCaptureFinished = [&] { ++finished; };
  EXPECT_TRUE(buttons.isCapturing());
  buttons.completeCapture("key:65");
  EXPECT_FALSE(buttons.isCapturing());
  loop.runUntilIdle();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(**first, "key:65");
  EXPECT_EQ(finished, 1);

  auto second = std::make_shared<std::optional<std::optional<std::string>>>();
  spawn([](ButtonConfigManager& b, auto out) -> Task<void> {
    Task<std::optional<std::string>> capturing = b.captureNextKey();
    out->emplace(co_await std::move(capturing));
  }(buttons, second));
  // The callback is installed again, so a cancel that ran it would raise the count to 2.
  buttons.onCaptureFinished = [&] { ++finished; };
  buttons.cancelCapture();
  loop.runUntilIdle();
  ASSERT_TRUE(second->has_value());
  // A cancelled button capture ends normally with no key, whereas a cancelled MIDI capture throws.
  EXPECT_FALSE(second->value().has_value());
  EXPECT_EQ(finished, 1) << "a cancel does not run the finish callback";
}

TEST_F(MappingsTest, LearnModeReportsOnlyWhileOn) {
  ButtonConfigManager buttons(loop, prefs);
  // A key reported before listening starts is dropped, not kept for later.
  buttons.reportLearnedKey("key:1");
  EXPECT_FALSE(buttons.learnedKey().state());
  buttons.setListening(true);
  buttons.reportLearnedKey("ws:2");
  EXPECT_EQ(buttons.learnedKey().state(), "ws:2");
  // Switching learn mode off also clears the key learned so far.
  buttons.setListening(false);
  EXPECT_FALSE(buttons.learnedKey().state());
}

TEST_F(MappingsTest, MidiMapLoadsObjectsOnlyAndCaptureCancels) {
  // The text entry "junk" is skipped and the other two load, so the count is 2. In the button map
  // one such entry makes the whole load fail.
  prefs.setText("midi_button_config", R"({"midi:NOTE:60":{"type":"go"},"midi:CC:7":"junk","midi:PC:1":{"type":"stop","fade":0}})");
  MidiConfigManager midi(loop, prefs);
  midi.load(log());
  EXPECT_EQ(midi.configs().size(), 2u);
  EXPECT_EQ(midi.configFor("midi:PC:1")->at("fade"), "0");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "Configurações carregadas: 2 mapeamento(s)");

  auto error = std::make_shared<std::string>();
  // The exception is caught inside the coroutine and stored as text, so the test can compare it
  // after the loop has run.
  spawn([](MidiConfigManager& m, std::shared_ptr<std::string> out) -> Task<void> {
    try {
      Task<std::string> capturing = m.startCapture();
      *out = co_await std::move(capturing);
    } catch (const std::exception& e) {
      *out = std::string("error:") + e.what();
    }
  }(midi, error));
  EXPECT_TRUE(midi.listening());
  midi.cancelCapture();
  loop.runUntilIdle();
  EXPECT_EQ(*error, "error:cancelled");
  EXPECT_FALSE(midi.listening());
  midi.completeCapture("midi:NOTE:1");  // nothing waits: nothing happens
}

}  // namespace
}  // namespace corvane
