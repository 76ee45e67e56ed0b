/*
 * Drives TuyaLampService through whole light scenes in virtual time, against a fake lamp that
 * records the control writes and their times. The service builds its clients through a factory
 * given by the fixture, so its traffic runs over the fake connector, and service and client log
 * into the same vector. A test starts a cue with run(), steps the loop until the probe is done,
 * then compares the outcome with what the lamp recorded. Nothing moves unless the loop is
 * advanced, so a probe needs loop steps before its value is read.
 */
#include "app/devices/tuya_lamp_service.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/devices/fake_tuya_lamp.h"
#include "tests/devices/task_probe.h"
#include "tests/support/manual_loop.h"
#include "tests/support/memory_secret_store.h"

namespace corvane {
namespace {

const std::string kKey = "k3y-0f-th3-l4mp!";

// High nibble first, in lower case: 0x4f gives "4f". The log test needs this form to look for a
// key that was printed as hex.
std::string lightHexForTest(std::uint8_t b) {
  static const char* digits = "0123456789abcdef";
  return {digits[b >> 4], digits[b & 15]};
}

// Parentheses matter here: they give 16 copies of 0x42, where braces would give a vector of two
// elements.
std::vector<std::uint8_t> lampNonce() { return std::vector<std::uint8_t>(16, 0x42); }

SimpleCue lightCue(const std::string& id, Json params, double fadeIn = 0, double fadeOut = 0) {
  SimpleCue::Fields fields;
  fields.id = id;
  fields.type = CueType::light;
  fields.fadeIn = fadeIn;
  fields.fadeOut = fadeOut;
  // Keeps a lampId the test passed and otherwise falls back to lamp_1, the id SetUp stores, so
  // only a test that names another lamp misses the registration.
  params["lampId"] = params.value("lampId", std::string("lamp_1"));
  fields.moduleParams = std::make_shared<const Json>(std::move(params));
  return SimpleCue(std::move(fields));
}

class LampServiceTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the lamp's clock, the connector and the service all
  // refer to this loop.
  ManualLoop loop;
  std::shared_ptr<FakeTuyaLamp> lamp = std::make_shared<FakeTuyaLamp>(kKey, lampNonce());
  std::shared_ptr<FakeLampConnector> connector = std::make_shared<FakeLampConnector>(loop, lamp);
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::vector<std::string> logs;
  // Declared after logs, loop and connector because its callbacks use them through this; reverse
  // destruction takes the service down before they go.
  TuyaLampService service{loop, secrets,
                          [this](const std::string& host, const std::string& key) {
                            TuyaLocalClient::Options options;
                            options.log = [this](const std::string& line) { logs.push_back(line); };
                            return TuyaLocalClient::create(loop, connector, host, key, options);
                          },
                          [this](const std::string& line) { logs.push_back(line); }};
  int started = 0;

  void SetUp() override {
    // Puts the lamp on the loop's virtual time, so controlTimes can be compared with cue durations
    // in milliseconds.
    lamp->clock = [this] { return loop.now(); };
    // The record the service must find before it can reach a lamp. Its id has to equal the cue's
    // lampId, and its local_key has to be the key the fake lamp was built with.
    secrets->entries[kLampSecretKey] =
        Json{{"id", "lamp_1"}, {"host", "192.168.0.40"}, {"local_key", kKey}, {"version", "3.5"}}.dump();
  }

  // The callback counts into started, which lets a test check that a cue announced its start once
  // and not again for each fade step.
  Probe<LightSceneOutcome> run(SimpleCue cue, std::int64_t delayMs = 0) {
    return probe(service.runLightCue(std::move(cue), delayMs, [this] { ++started; }));
  }

  // Steps 10 ms at a time, so the clock can pass the finishing moment by up to one step. On
  // reaching the limit it returns without failing; the caller's own check on the probe has to
  // report that.
  void advanceUntil(const std::function<bool()>& done, Millis limit = 120'000) {
    for (Millis t = 0; !done() && t < limit; t += 10) loop.advance(10);
  }

  // Turns raw brightness into percent, 1000 becoming 100. A write without "22" counts as 0 instead
  // of being skipped, so that index i here and in controlTimes mean the same write.
  std::vector<int> whiteLevels() const {
    std::vector<int> out;
    for (const auto& dps : lamp->controlDps) out.push_back(dps.contains("22") ? dps["22"].get<int>() / 10 : 0);
    return out;
  }
};

TEST_F(LampServiceTest, FadesAreShrunkToFitTheDuration) {
  // The fades ask for 2 + 2 = 4 s but the scene has only 2 s, so each is halved to 1 s and no time
  // is left to hold the full level.
  auto scene = run(lightCue("c1", {{"lightMode", "white"}, {"brightness", 100}, {"temperature", 0}, {"durationMs", 2000}}, 2, 2));
  advanceUntil([&] { return scene.done(); });
  ASSERT_EQ(scene.value(), LightSceneOutcome::completed());
  EXPECT_EQ(started, 1);
  // Up over the first second, down over the second, then off.
  ASSERT_FALSE(lamp->controlDps.empty());
  // Raw 10 is level 1: the fade begins at the lowest lit level, not at 0.
  EXPECT_EQ(lamp->controlDps.front()["22"], 10);
  EXPECT_EQ(lamp->controlDps.back().dump(), R"({"20":false})");
  EXPECT_GE(lamp->controlTimes.back(), 2000);
  const auto levels = whiteLevels();
  // max_element returns the first of equal maxima, so the time looked up below is when the fade-in
  // reached the top.
  const auto peak = std::max_element(levels.begin(), levels.end());
  EXPECT_EQ(*peak, 100);
  const auto peakAt = lamp->controlTimes[static_cast<std::size_t>(peak - levels.begin())];
  EXPECT_GE(peakAt, 900);
  EXPECT_LE(peakAt, 1200);
  // The last entry is left out because the switch-off carries no "22" and shows up as 0.
  for (int level : std::vector<int>(levels.begin(), levels.end() - 1)) EXPECT_GE(level, 1);
  EXPECT_EQ(connector->openConnections(), 0);
}

TEST_F(LampServiceTest, AnOpenEndedSceneLeavesTheLampOnForALaterFadingStop) {
  // Without durationMs the scene completes after its single write and drops the connection, while
  // the service still remembers the cue and its level for the stop below.
  auto scene = run(lightCue("c1", {{"lightMode", "white"}, {"brightness", 60}, {"temperature", 10}}));
  advanceUntil([&] { return scene.done(); });
  ASSERT_EQ(scene.value(), LightSceneOutcome::completed());
  ASSERT_EQ(lamp->controlDps.size(), 1u);
  // Percentages go out tenfold: brightness 60 as 600, temperature 10 as 100.
  EXPECT_EQ(lamp->controlDps[0].dump(), R"({"20":true,"21":"white","22":600,"23":100})");
  EXPECT_EQ(connector->openConnections(), 0);
  EXPECT_EQ(service.activeCueId(), "c1");
  EXPECT_EQ(service.lastBrightness(), 60);

  auto otherStop = probe(service.stopLightCue(std::string("other"), 1.0));
  loop.runUntilIdle();
  EXPECT_TRUE(otherStop.done());
  EXPECT_EQ(lamp->controlDps.size(), 1u);  // another cue's stop changes nothing

  // With nullopt the stop applies to whichever cue is active, unlike the named stop above.
  auto stop = probe(service.stopLightCue(std::nullopt, 1.0));
  advanceUntil([&] { return stop.done(); });
  EXPECT_TRUE(stop.value());
  EXPECT_EQ(lamp->controlDps.back().dump(), R"({"20":false})");
  const auto levels = whiteLevels();
  // Index 0 is the scene's own write, so index 1 is the first step of the fading stop.
  EXPECT_EQ(levels[1], 60);  // fades from the last level
  EXPECT_FALSE(service.activeLampId());
}

TEST_F(LampServiceTest, AStrobeFadesInPlainAndStrobesOnlyAtFullLevel) {
  auto scene = run(lightCue("s", {{"lightMode", "strobe"}, {"brightness", 100}, {"hue", 0}}, 0.5));
  advanceUntil([&] { return scene.done(); });
  ASSERT_EQ(scene.value(), LightSceneOutcome::completed());
  ASSERT_GE(lamp->controlDps.size(), 2u);
  // The fade steps stay in colour mode; i + 1 keeps the final write, the switch to scene mode, out
  // of the loop.
  for (std::size_t i = 0; i + 1 < lamp->controlDps.size(); ++i) EXPECT_EQ(lamp->controlDps[i]["21"], "colour");
  EXPECT_EQ(lamp->controlDps.back()["21"], "scene");
}

TEST_F(LampServiceTest, AnOffCueWithAFade) {
  // A lamp that is already off has nothing to fade: one switch-off is sent and the cue ends well
  // before its 2 s fade would.
  lamp->status = {{"20", false}};
  auto already = run(lightCue("o", {{"lightMode", "off"}}, 0, 2));
  advanceUntil([&] { return already.done(); });
  EXPECT_EQ(already.value(), LightSceneOutcome::completed());
  EXPECT_EQ(started, 1);
  EXPECT_EQ(lamp->controlDps.size(), 1u);
  EXPECT_LT(loop.now(), 1000);

  // A lamp showing a scene gives no level to fade from, so the cue fails instead of jumping to
  // off.
  lamp->status = {{"20", true}, {"21", "scene"}, {"25", "0a0b0c"}};
  auto foreign = run(lightCue("o2", {{"lightMode", "off"}}, 0, 2));
  advanceUntil([&] { return foreign.done(); });
  EXPECT_EQ(foreign.value(), LightSceneOutcome::failed("Cena da lâmpada incompatível com fade."));

  lamp->status = {{"20", true}, {"21", "colour"}, {"24", "007803e80320"}};  // level 80
  auto fading = run(lightCue("o3", {{"lightMode", "off"}}, 0, 1));
  advanceUntil([&] { return fading.done(); });
  EXPECT_EQ(fading.value(), LightSceneOutcome::completed());
  EXPECT_EQ(lamp->controlDps.back().dump(), R"({"20":false})");
  // controlDps keeps growing over all three cues. The failed one wrote nothing, so index 1 belongs
  // to this fade, and it repeats the lamp's own colour so the light does not jump.
  const auto& firstStep = lamp->controlDps[1];  // after the first cue's switch-off
  EXPECT_EQ(firstStep["24"].get<std::string>(), "007803e80320");
}

TEST_F(LampServiceTest, StopDuringTheDelayEndsTheSceneAtOnceWithoutWriting) {
  auto scene = run(lightCue("d", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}}), 30'000);
  loop.advance(1000);
  const int before = service.generation();
  auto stop = probe(service.stopLightCue(std::nullopt, 0));
  loop.runUntilIdle();
  // The outcome must be there 1 ms after the stop, not when the 30 s delay would have run out.
  loop.advance(1);
  ASSERT_TRUE(scene.done());
  EXPECT_EQ(scene.value(), LightSceneOutcome::cancelled());
  EXPECT_TRUE(lamp->controlDps.empty());
  // No host was ever asked for: during the delay the service has not even connected.
  EXPECT_TRUE(connector->hosts.empty());
  EXPECT_GT(service.generation(), before);
  EXPECT_TRUE(stop.done());
}

TEST_F(LampServiceTest, ANewSceneCancelsAHoldingOneImmediately) {
  auto first = run(lightCue("a", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}, {"durationMs", 600'000}}));
  loop.advance(500);
  ASSERT_FALSE(first.done());
  const int generation = service.generation();
  auto second = run(lightCue("b", {{"lightMode", "white"}, {"brightness", 70}, {"temperature", 0}}));
  // Checked before the loop moves again, so the call itself must raise the generation; that is
  // what outdates the scene still holding for 600 s.
  EXPECT_EQ(service.generation(), generation + 1);
  loop.advance(10);
  EXPECT_EQ(first.value(), LightSceneOutcome::cancelled());
  advanceUntil([&] { return second.done(); });
  EXPECT_EQ(second.value(), LightSceneOutcome::completed());
}

TEST_F(LampServiceTest, FailuresCarryTheirTexts) {
  // A bad time and a bad mode are refused without any virtual time passing, hence runUntilIdle;
  // the lamp look-ups further down are given time to run.
  auto badTime = run(lightCue("t", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}, {"durationMs", -1}}));
  loop.runUntilIdle();
  EXPECT_EQ(badTime.value(), LightSceneOutcome::failed("Tempo de luz inválido."));
  auto badMode = run(lightCue("m", {{"lightMode", "rave"}}));
  loop.runUntilIdle();
  EXPECT_EQ(badMode.value(), LightSceneOutcome::failed("Ação de luz inválida."));
  auto otherLamp = run(lightCue("l", {{"lampId", "lamp_2"}, {"lightMode", "white"}, {"brightness", 5}, {"temperature", 0}}));
  advanceUntil([&] { return otherLamp.done(); });
  EXPECT_EQ(otherLamp.value(), LightSceneOutcome::failed("Cadastre a lâmpada desta célula neste aparelho."));
  // An empty store gives the same text as a store holding a different lamp.
  secrets->entries.clear();
  auto none = run(lightCue("n", {{"lightMode", "white"}, {"brightness", 5}, {"temperature", 0}}));
  advanceUntil([&] { return none.done(); });
  EXPECT_EQ(none.value(), LightSceneOutcome::failed("Cadastre a lâmpada desta célula neste aparelho."));
}

TEST_F(LampServiceTest, AnUnreachableLampFailsWithinFourSecondsAndStopIsNotHeldUp) {
  connector->neverAnswer = true;
  const Millis start = loop.now();
  auto scene = run(lightCue("u", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}}));
  advanceUntil([&] { return scene.done(); });
  EXPECT_EQ(scene.value(), LightSceneOutcome::failed("A lâmpada não confirmou o estado."));
  // The extra 10 ms allows for the step size of advanceUntil.
  EXPECT_LE(loop.now() - start, TuyaLocalClient::kTimeoutMs + 10);

  // A STOP while a scene waits for the unreachable lamp ends that scene at once.
  auto waiting = run(lightCue("u2", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}}));
  loop.advance(1000);
  service.cancelActiveScene();
  loop.advance(10);
  ASSERT_TRUE(waiting.done());
  EXPECT_EQ(waiting.value(), LightSceneOutcome::cancelled());
  loop.advance(TuyaLocalClient::kTimeoutMs);  // the abandoned attempt ends by its own limit
  EXPECT_EQ(connector->openConnections(), 0);
}

TEST_F(LampServiceTest, SingleWritesQueueAndASupersededOneIsCancelled) {
  auto first = probe(service.applyLightState("lamp_1", {{"lightMode", "off"}}));
  auto second = probe(service.applyLightState("lamp_1", {{"lightMode", "off"}}));
  // Cancels the write in progress and the one queued behind it. The single control write counted
  // at the end belongs to the third call, so neither cancelled one reached the lamp.
  service.cancelActiveScene();
  advanceUntil([&] { return first.done() && second.done(); });
  EXPECT_EQ(first.error(), "Luz cancelada.");
  EXPECT_EQ(second.error(), "Luz cancelada.");
  auto third = probe(service.applyLightState("lamp_1", {{"lightMode", "off"}}));
  advanceUntil([&] { return third.done(); });
  EXPECT_EQ(third.error(), "");
  EXPECT_EQ(lamp->controlDps.size(), 1u);
}

TEST_F(LampServiceTest, NoLogLineHoldsTheLocalKeyOrTheSessionKey) {
  // A failed handshake followed by a good scene makes both the error path and the normal path log
  // before the lines are searched.
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::badProof;
  auto failed = run(lightCue("k", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}}));
  advanceUntil([&] { return failed.done(); });
  lamp->misbehaviour = FakeTuyaLamp::Misbehaviour::none;
  auto ok = run(lightCue("k2", {{"lightMode", "white"}, {"brightness", 50}, {"temperature", 0}}));
  advanceUntil([&] { return ok.done(); });
  ASSERT_EQ(ok.value(), LightSceneOutcome::completed());
  // Without this check an empty log would let the search below pass with nothing examined.
  ASSERT_FALSE(logs.empty());
  const std::string session(lamp->sessionKey().begin(), lamp->sessionKey().end());
  std::string sessionHex;
  for (auto b : lamp->sessionKey()) sessionHex += lightHexForTest(b);
  for (const auto& line : logs) {
    EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    EXPECT_EQ(line.find(session), std::string::npos) << line;
    EXPECT_EQ(line.find(sessionHex), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace corvane
