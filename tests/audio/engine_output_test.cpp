// The sound output going away under the engine: the cues that sounded end as failed ones,
// the others stay ready, and the output's news are logged.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/foundation/event_logger.h"
#include "tests/audio/engine_fixture.h"

namespace corvane::testing {
namespace {

class EngineOutput : public EngineFixture {};

TEST_F(EngineOutput, APlayerThatLosesItsOutputEndsItsCueWithAnErrorAndTheLoadedOnesStayReady) {
  const auto a = sound("a.wav", 10);
  const auto b = sound("b.wav", 10);
  ASSERT_TRUE(preload("a", a));
  // Taken before "b" is loaded, because createPlayer appends a record for each new player and
  // last() would then give the one of "b".
  FakePlayerRecord& recordA = plugin->last();
  ASSERT_TRUE(preload("b", b));
  PlayOptions o;
  o.path = a;
  o.endAt = 8;  // with an end point and its fallback timer
  ASSERT_TRUE(play("a", o).ok);
  // Half a second in, the cue is far from its 8 s end point and still playing. That matters
  // because loseOutput does nothing on a player that isn't playing.
  loop.advance(500);
  ASSERT_TRUE(engine->isPlaying("a"));
  events.clear();

  recordA.live->loseOutput("audio output lost: card (it stopped asking for sound)");
  loop.runUntilIdle();
  EXPECT_EQ(names(), std::vector<std::string>{"error:a"});
  ASSERT_NE(last(EngineEventType::error, "a"), nullptr);
  EXPECT_EQ(last(EngineEventType::error, "a")->message, "audio output lost: card (it stopped asking for sound)");
  EXPECT_FALSE(engine->isPlaying("a"));
  EXPECT_FALSE(engine->isPreloaded("a"));
  EXPECT_TRUE(recordA.disposed) << "the cue's player is released";
  EXPECT_TRUE(engine->isPreloaded("b"));
  // Nothing of the ended playback fires later: no completion from its fallback timer.
  loop.advance(10'000);
  // Virtual time now stands at 10.5 s, past both the 8 s end point and the 10 s length of the
  // sound, so a timer left armed would have added an event by here.
  EXPECT_EQ(names(), std::vector<std::string>{"error:a"});
}

TEST_F(EngineOutput, TheOutputsNewsReachItsListenersAndTheEventLog) {
  // mkdtemp writes the folder's final name over the trailing X characters, so this must be a
  // writable array and not a pointer to a literal.
  char pattern[] = "/tmp/corvane-engine-log-XXXXXX";
  const std::string docs = mkdtemp(pattern);
  EventLogger::Options options;
  options.loop = &loop;
  options.documentsFolder = [docs] { return docs; };
  EventLogger log(options);
  engine->setEventLog(&log);
  std::vector<AudioOutputEvent> seen;
  auto sub = engine->onOutputEvent([&](const AudioOutputEvent& e) { seen.push_back(e); });

  plugin->tellOutput({AudioOutputEvent::Kind::lost, "system (JACK Audio Connection Kit)", "the JACK server shut down"});
  ASSERT_TRUE(engine->outputProblem());
  EXPECT_EQ(engine->outputProblem()->kind, AudioOutputEvent::Kind::lost);
  // A back event clears the standing problem, while the listener still gets both events in order.
  plugin->tellOutput({AudioOutputEvent::Kind::back, "system (JACK Audio Connection Kit)", {}});
  EXPECT_FALSE(engine->outputProblem());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].kind, AudioOutputEvent::Kind::back);

  // The file is read straight afterwards, so the pending entries must be written out first.
  log.flushNow();
  std::ifstream file(docs + "/logs/corvane.log");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find(R"("level":"warning","tag":"AUDIO")"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("the JACK server shut down"), std::string::npos) << text.str();
  std::filesystem::remove_all(docs);
}

}  // namespace
}  // namespace corvane::testing
