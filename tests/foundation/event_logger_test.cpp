/*
 * Checks the path of a log entry from the logger calls to the file on disk. Warnings and errors
 * are redacted, turned into JSON lines and queued; a batch timer, a flush or the logger's
 * destruction gets them written, and a full file is rotated. The fixture supplies a manual loop, a
 * settable clock and a temporary documents folder, so timers and timestamps are exact while the
 * background writes happen in real time. The last test puts the in-memory ring logger in front and
 * checks what it keeps and what it forwards.
 */
#include "app/foundation/event_logger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/async.h"
#include "base/main_loop.h"
#include "app/foundation/ring_logger.h"
#include "tests/support/manual_loop.h"
#include "tests/support/temp_folder.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

using corvane::testing::readText;

class TempFolder : public corvane::testing::TempFolder {
 public:
  TempFolder() : corvane::testing::TempFolder("corvane-log") {}
};


std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// 2023-11-14T22:13:20 UTC.
constexpr std::int64_t kWallMicros = 1'700'000'000'123'000;

class EventLoggerTest : public ::testing::Test {
 protected:
  // Expected timestamps are written in UTC; with another zone the hour in them would shift. tzset
  // makes the new TZ take effect.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  EventLogger::Options options(Loop* on) {
    EventLogger::Options o;
    o.loop = on;
    o.documentsFolder = [path = docs.path().string()] { return path; };
    // Reads the fixture's field on each call, so assigning micros in a test changes the time of
    // the entries that follow.
    o.wallMicros = [this] { return micros; };
    return o;
  }

  // Waits, in real time, for the background write that flush() hands to the pool.
  void flushAndWait(EventLogger& logger, bool force = false) {
    bool done = false;
    // The coroutine reaches its captures through this lambda object, so the lambda has to be a
    // named local that lives until done is set.
    auto body = [&]() -> Task<void> {
      co_await logger.flush(force);
      done = true;
    };
    spawn(body());
    while (!done) ASSERT_TRUE(loop.waitForExternal());
  }

  fs::path logFile() const { return docs.path() / "logs" / "corvane.log"; }

  TempFolder docs;
  ManualLoop loop;
  std::int64_t micros = kWallMicros;
};

}  // namespace

TEST_F(EventLoggerTest, WarningsAndErrorsBecomeRedactedJsonLinesInOrder) {
  EventLogger logger(options(&loop));
  // The expected line has these keys in this same order, so the context must keep insertion order
  // and not sort them.
  Json ctx = {{"1", "de ana@example.com"}, {"n", 3}, {"ok", false}, {"ids", Json::array({"10.1.2.3", 7})}};
  logger.warning("TAG ana@example.com", "falhou em 192.168.1.20", ctx);
  // Adds 456 microseconds: the time then prints six decimals, .123456, while a whole millisecond
  // prints three, .123.
  micros = kWallMicros + 456;
  logger.error("STOP", "Erro ao parar: uid=abcdefghij");
  flushAndWait(logger);

  auto lines = readLines(logFile());
  ASSERT_EQ(lines.size(), 2u);
  // Message and context strings are redacted, also inside arrays, but the tag is written as given.
  // Numbers and booleans keep their JSON types.
  EXPECT_EQ(lines[0], R"({"ts":"2023-11-14T22:13:20.123","level":"warning","tag":"TAG ana@example.com",)"
                      R"("message":"falhou em [ip redacted]",)"
                      R"("ctx":{"1":"de [email redacted]","n":3,"ok":false,"ids":["[ip redacted]",7]}})");
  // An id keeps its last six characters, abcdefghij becoming ***efghij. With no data given, the
  // line has no ctx key at all.
  EXPECT_EQ(lines[1], R"({"ts":"2023-11-14T22:13:20.123456","level":"error","tag":"STOP",)"
                      R"("message":"Erro ao parar: uid=***efghij"})");
  EXPECT_EQ(readText(logFile()).back(), '\n');
  EXPECT_EQ(logger.logFilePath(), logFile().string());
}

TEST_F(EventLoggerTest, InfoAndDebugLeaveNoLineAndArmNoTimer) {
  EventLogger logger(options(&loop));
  logger.info("GO", "Disparando");
  logger.info("GO", "com dados", Json{{"a", 1}});
  logger.log(LoggerLevel::debug, "GO", "debug", nullptr);
  EXPECT_EQ(loop.pendingTimers(), 0u);
  flushAndWait(logger, true);
  // The forced flush creates the file even with nothing queued, so its size of 0 shows that no
  // entry was kept.
  ASSERT_TRUE(fs::exists(logFile()));
  EXPECT_EQ(fs::file_size(logFile()), 0u);
}

TEST_F(EventLoggerTest, OneBatchTimerOf350MsIsArmedAtATime) {
  EventLogger logger(options(&loop));
  logger.warning("A", "um");
  logger.error("B", "dois");
  // The second entry joins the batch already waiting instead of arming a timer of its own.
  EXPECT_EQ(loop.pendingTimers(), 1u);
  loop.advance(349);
  EXPECT_EQ(loop.pendingTimers(), 1u);
  loop.advance(1);
  EXPECT_EQ(loop.pendingTimers(), 0u);
  // Once the timer has fired, the next entry must arm a new one, or later lines would wait for an
  // explicit flush.
  logger.warning("C", "três");
  EXPECT_EQ(loop.pendingTimers(), 1u);
  flushAndWait(logger);
  EXPECT_EQ(readLines(logFile()).size(), 3u);
}

// A write requested while one runs returns at once; the running writer must still write
// those lines before it ends, with nothing else logged afterwards to pick them up.
TEST_F(EventLoggerTest, LinesLoggedDuringAWriteAreWrittenByThatWriterInOrder) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, released = false;
  int batches = 0;
  auto o = options(&loop);
  // Holds the writer inside its first batch until released is set; later batches pass straight
  // through, otherwise they would be counted as new entries.
  o.beforeBatch = [&] {
    std::unique_lock lock(m);
    if (batches++ > 0) return;
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  };
  EventLogger logger(o);
  // The loop is not advanced in this test, so the error itself has to start the background write.
  logger.error("E", "primeiro");
  {
    std::unique_lock lock(m);
    // The time limit turns a writer that fails to start into a test failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  // The writer is now held in the hook, so both lines arrive while a write is running.
  logger.error("E", "segundo");
  logger.error("E", "terceiro");
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Only watches: with no flush call and no loop step, nothing but the running writer can pick up
  // the two later lines.
  while (logger.isFlushing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(logger.isFlushing());
  auto lines = readLines(logFile());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("primeiro"), std::string::npos);
  EXPECT_NE(lines[1].find("segundo"), std::string::npos);
  EXPECT_NE(lines[2].find("terceiro"), std::string::npos);
}

TEST_F(EventLoggerTest, FlushNowPutsQueuedLinesOnDiskBeforeReturning) {
  {
    EventLogger logger(options(&loop));
    logger.error("CorvaneGuard", "ZoneError: falha", Json{{"stack", "#0 main"}});
    // Writes on the calling thread's time, so the line can be read at once without running the
    // loop.
    logger.flushNow();
    ASSERT_EQ(readLines(logFile()).size(), 1u);
    logger.warning("EXIT", "fechando");
  }  // destroying the log writes what is still queued
  EXPECT_EQ(readLines(logFile()).size(), 2u);
}

TEST_F(EventLoggerTest, WithoutALoopWarningsStillReachTheFile) {
  // Confirms that there is no main loop to fall back on, so the null loop in the options really
  // means none.
  ASSERT_FALSE(hasMainLoop());
  EventLogger logger(options(nullptr));
  logger.warning("BOOT", "antes do loop");
  logger.flushNow();
  EXPECT_EQ(readLines(logFile()).size(), 1u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(EventLoggerTest, RotatesAtExactlyTheLimitKeepingFiveOlderFiles) {
  // The length of the line this test logs, measured by a log of its own.
  std::uintmax_t lineLength = 0;
  {
    // The probe uses the same fixed clock, tag and message, so its line is as long as the one
    // logged below. A separate folder keeps it out of the files under test.
    TempFolder probeDocs;
    auto o = options(&loop);
    o.documentsFolder = [p = probeDocs.path().string()] { return p; };
    EventLogger probe(o);
    probe.error("ROT", "linha");
    probe.flushNow();
    lineLength = fs::file_size(probeDocs.path() / "logs" / "corvane.log");
  }
  struct Case {
    std::uintmax_t before;
    bool rotated;
  };
  // The line brings the file to 1,048,575 bytes in the first case, one short of the limit, and to
  // exactly 1,048,576 in the second, which must rotate.
  for (Case c : {Case{1'048'576 - lineLength - 1, false}, Case{1'048'576 - lineLength, true}}) {
    SCOPED_TRACE(c.before);
    fs::remove_all(docs.path() / "logs");
    fs::create_directories(docs.path() / "logs");
    std::ofstream(logFile(), std::ios::binary) << std::string(c.before, 'x');
    // Each older file holds its own number, so its content tells where it was moved from.
    for (int n = 1; n <= 5; ++n) std::ofstream(logFile().string() + "." + std::to_string(n)) << n;
    {
      EventLogger logger(options(&loop));
      logger.error("ROT", "linha");
      flushAndWait(logger);
    }
    auto numbered = [&](int n) { return readText(logFile().string() + "." + std::to_string(n)); };
    if (c.rotated) {
      // Rotation follows the write: the new line ends up in .1 with the old content, and a fresh
      // empty file takes its place.
      EXPECT_EQ(fs::file_size(logFile()), 0u);
      EXPECT_EQ(fs::file_size(logFile().string() + ".1"), 1'048'576u);
      EXPECT_EQ(numbered(2), "1");
      EXPECT_EQ(numbered(3), "2");
      EXPECT_EQ(numbered(4), "3");
      // Every file moves up by one and the former .5 is dropped, so no .6 appears.
      EXPECT_EQ(numbered(5), "4");
      EXPECT_FALSE(fs::exists(logFile().string() + ".6"));
    } else {
      EXPECT_EQ(fs::file_size(logFile()), 1'048'575u);
      EXPECT_EQ(numbered(1), "1");
      EXPECT_EQ(numbered(5), "5");
    }
  }
}

TEST_F(EventLoggerTest, UnavailableDocumentsFolderDropsLinesUntilItAppears) {
  // The folder callback may run on the writer's thread while the test changes the path, so both
  // sides take this lock.
  std::mutex m;
  std::string documents;  // none yet
  auto setDocuments = [&](std::string path) {
    std::lock_guard lock(m);
    documents = std::move(path);
  };
  // A plain file used as a parent folder makes creating anything below it fail.
  std::ofstream(docs.path() / "blocker") << "a file, not a folder";
  auto o = options(&loop);
  o.documentsFolder = [&] {
    std::lock_guard lock(m);
    return documents;
  };
  EventLogger logger(o);
  logger.error("A", "sem pasta");
  flushAndWait(logger, true);
  setDocuments((docs.path() / "blocker" / "Documents").string());  // cannot be created
  logger.error("B", "pasta impossível");
  flushAndWait(logger, true);
  EXPECT_EQ(logger.logFilePath(), "");
  // The blocker is still the sole entry, so the failed attempts left no stray folder behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(docs.path()), fs::directory_iterator()), 1);

  setDocuments((docs.path() / "late").string());
  logger.error("C", "pasta disponível");
  flushAndWait(logger);
  auto lines = readLines(docs.path() / "late" / "logs" / "corvane.log");
  // Only the third entry is there: lines flushed while no folder was usable are dropped, not saved
  // up for later.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("pasta disponível"), std::string::npos);
}

TEST(LoggerLevels, TextForms) {
  // The two enums spell the level differently, warning against warn, and the text includes the
  // enum's name.
  EXPECT_EQ(toString(LoggerLevel::warning), "LoggerLevel.warning");
  EXPECT_EQ(toString(LoggerLevel::debug), "LoggerLevel.debug");
  EXPECT_EQ(toString(LogLevel::warn), "LogLevel.warn");
  EXPECT_EQ(toString(LogLevel::info), "LogLevel.info");
}

TEST_F(EventLoggerTest, RingKeepsTheLast2000AndForwardsOnlyWarningsAndErrorsToTheFile) {
  EventLogger logger(options(&loop));
  CorvaneRingLogger ring(&logger);
  ring.info("GO", "passo 0", Json{{"i", 0}});
  // With "passo 0" this makes 2001 entries for 2000 places, so the oldest is overwritten and the
  // next write position is 1.
  for (int i = 1; i <= 2000; ++i) ring.info("GO", "passo " + std::to_string(i));
  EXPECT_EQ(ring.count(), 2000u);
  EXPECT_EQ(ring.overwritePosition(), 1u);
  auto entries = ring.entries();
  EXPECT_EQ(entries.front().message, "passo 1");
  EXPECT_EQ(entries.back().message, "passo 2000");
  EXPECT_EQ(entries.back().level, LogLevel::info);
  EXPECT_EQ(loop.pendingTimers(), 0u);

  ring.warn("STOP", "aviso");
  ring.error("EXEC_CUE", "Falha: ana@example.com", Json{{"cue", "C:\\show\\a.wav"}});
  EXPECT_EQ(ring.count(), 2000u);
  // Two more entries move the position from 1 to 3 while the count stays at 2000.
  EXPECT_EQ(ring.overwritePosition(), 3u);
  ASSERT_TRUE(ring.entries().back().data);
  // The ring keeps the data as given; redaction happens on the way to the file, where the same
  // path appears as "[local path redacted]".
  EXPECT_EQ(ring.entries().back().data->dump(), R"({"cue":"C:\\show\\a.wav"})");
  flushAndWait(logger);
  auto lines = readLines(logFile());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find("\"ctx\""), std::string::npos);
  EXPECT_NE(lines[0].find(R"("level":"warning","tag":"STOP","message":"aviso")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("message":"Falha: [email redacted]","ctx":{"cue":"[local path redacted]"})"),
            std::string::npos);
}
