// The audio file transfer between a show computer and a paired device over 127.0.0.1.
#include <gtest/gtest.h>

#include "app/library/bundles/sha256.h"
#include "app/mirror/audio_sync.h"
#include "transfer_fixture.h"

namespace corvane {
namespace {

using namespace mirrortest;
namespace fs = std::filesystem;

using Transfer = TransferFixture;

// The device starts with 40,000 of the 100,000 bytes in a file named by the hash plus ".part", and
// the transfer fills in the rest. The finished file is named by the hash and the source's
// extension in lower case, and the partial file is gone.
TEST_F(Transfer, ResumesAPartialFileAndVerifiesTheResult) {
  const std::string bytes = randomBytes(100'000);
  const std::string hash = *sha256OfFile(source("song.WAV", bytes));
  writeFile(inbox / (hash + ".part"), bytes.substr(0, 40'000));
  run("t1", dir / "show" / "song.WAV");
  ASSERT_TRUE(waitFor([&] { return !ready.empty() && !sender->hasTransfer("t1"); }));
  EXPECT_EQ(ready[0].first, hash);
  EXPECT_EQ(fs::path(ready[0].second).filename().string(), hash + ".wav");
  EXPECT_EQ(readFile(ready[0].second), bytes);
  EXPECT_FALSE(fs::exists(inbox / (hash + ".part")));
  ASSERT_FALSE(progress.empty());
  // Progress counts the bytes that were already on disk. A transfer that began again from zero
  // would report one chunk here, without the 40,000.
  EXPECT_EQ(progress.front(), 40'000 + kAudioChunkBytes);
  EXPECT_EQ(progress.back(), 100'000);
}

// Reading, encoding, writing and hashing wait for the workers: while they hold every job,
// neither loop sends a chunk, writes a byte or hashes the file, and the transfer goes on as
// the jobs are run.
TEST_F(Transfer, TheFileWorkRunsOnTheWorkersNotOnTheLoop) {
  std::deque<std::function<void()>> held;
  sender->workers.submitJob = [&](std::function<void()> job) { held.push_back(std::move(job)); };
  // Both ends share one queue, so a single round below releases whatever either of them has
  // waiting.
  receiver->workers.submitJob = sender->workers.submitJob;
  std::vector<std::string> received;
  auto sub = client->onMessage([&](const RemoteMessage& m) { received.push_back(m.type); });
  // Two full chunks and a tail of 100 bytes, which makes the three audioChunk messages counted at
  // the end and covers a last chunk shorter than the rest.
  const std::string bytes = randomBytes(2 * kAudioChunkBytes + 100);
  const std::string hash = *sha256OfFile(source("held.wav", bytes));
  const fs::path part = inbox / (hash + ".part");
  auto partSize = [&] { return fs::exists(part) ? fs::file_size(part) : std::uintmax_t{0}; };
  auto runDry = [] {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  };

  // Spawned rather than waited for: the hash sits in the held queue, and the test itself has to
  // run it.
  spawn(sender->startTransfer(deviceId, "h", (dir / "show" / "held.wav").string()));
  ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
  runDry();
  EXPECT_FALSE(sender->hasTransfer("h"));  // the hash is the workers' job
  EXPECT_EQ(std::count(received.begin(), received.end(), "audioManifest"), 0);
  int rounds = 0;
  // The bound on rounds turns a transfer that queues jobs without ever finishing into a failure
  // instead of an endless loop.
  while (ready.empty() && rounds < 40) {
    ++rounds;
    ASSERT_TRUE(waitFor([&] { return !held.empty() || !ready.empty(); }));
    if (!ready.empty()) break;
    // What was on its way has landed; with the jobs held, nothing more moves.
    runDry();
    // These counts are taken once the traffic has settled. The second run of the loop must leave
    // them unchanged, or an end did file work without a worker.
    const auto chunks = std::count(received.begin(), received.end(), "audioChunk");
    const auto size = partSize();
    runDry();
    EXPECT_EQ(std::count(received.begin(), received.end(), "audioChunk"), chunks) << rounds;
    EXPECT_EQ(partSize(), size) << rounds;
    EXPECT_TRUE(ready.empty()) << rounds;
    // The batch is moved out before it runs, because a job may lead to another being queued, and
    // adding to a deque while walking it invalidates the iterators. New jobs wait for the next
    // round.
    auto jobs = std::move(held);
    held.clear();
    for (auto& job : jobs) job();
  }
  ASSERT_TRUE(waitFor([&] { return !ready.empty() && !sender->hasTransfer("h"); }));
  EXPECT_EQ(std::count(received.begin(), received.end(), "audioChunk"), 3);
  EXPECT_EQ(readFile(ready[0].second), bytes);
  // The hash, the folder's check, three reads, three writes and the final hash, at least.
  EXPECT_GE(rounds, 6);
}

// Two requests arrive while the first read is still held: one from offset 0, then one from the
// second chunk. When both reads finish, the first belongs to a position the device has left, so
// the chunk from the newer offset is the one to go out.
TEST_F(Transfer, AResumeDuringAReadDropsTheStaleChunk) {
  receiver.reset();  // this test answers the show computer by hand
  const std::string bytes = randomBytes(3 * kAudioChunkBytes);
  const std::string hash = *sha256OfFile(source("r.wav", bytes));
  run("r", dir / "show" / "r.wav");
  ASSERT_TRUE(sender->hasTransfer("r"));
  // Jobs are held from here on, after the transfer is open, so the hash is already done and the
  // queue receives the reads.
  std::deque<std::function<void()>> held;
  sender->workers.submitJob = [&](std::function<void()> job) { held.push_back(std::move(job)); };
  std::vector<RemoteMessage> chunks;
  auto sub = client->onMessage([&](const RemoteMessage& m) {
    if (m.type == "audioChunk") chunks.push_back(m);
  });
  auto request = [&](std::int64_t offset) {
    client->send(makeRemoteMessage("audioSyncRequest", Json{{"transferId", "r"}, {"hash", hash}, {"resumeOffset", offset}},
                                   std::nullopt, "req_r_" + std::to_string(offset)));
  };
  request(0);
  // The first read must be queued before the second request goes out. Otherwise the requests could
  // be handled with no read pending between them, and nothing would be stale.
  ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
  request(kAudioChunkBytes);
  ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
  for (auto& job : held) job();
  held.clear();
  ASSERT_TRUE(waitFor([&] { return !chunks.empty(); }));
  // Extra turns of the loop give a wrongly sent stale chunk time to arrive, so the count below
  // means something.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].payload.value("offset", -1), kAudioChunkBytes);
  // The index counts from the latest request, not from the start of the file: the chunk at offset
  // kAudioChunkBytes has index 0. The default of -1 makes a missing field fail.
  EXPECT_EQ(chunks[0].payload.value("index", -1), 0);
  EXPECT_EQ(*base64Decode(chunks[0].payload.value("bytes", "")), bytes.substr(kAudioChunkBytes, kAudioChunkBytes));
  EXPECT_TRUE(sender->hasTransfer("r"));
  // The read ahead of the next chunk lands before the test ends.
  ASSERT_TRUE(waitFor([&] { return !held.empty(); }));
  for (auto& job : held) job();
  held.clear();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The chunk after it has been read but stays unsent, since the test has not acknowledged the
  // first one.
  EXPECT_EQ(chunks.size(), 1u);
}

// A message sealed on a worker keeps its place: what is sent after it waits behind it, and the
// device takes every frame in its sequence.
TEST_F(Transfer, AMessageSealedAsideKeepsItsPlaceInTheSequence) {
  std::vector<std::string> order;
  auto sub = client->onMessage([&](const RemoteMessage& m) {
    // A prefix match, so that the connection's other messages do not enter the order.
    if (m.type.rfind("probe", 0) == 0) order.push_back(m.type);
  });
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    // 16,384 bytes become 21,848 characters of base64, so sealing this takes far more work than
    // the empty message sent right after it. Without a kept place, the small one could go first.
    host->sendSealedAside(deviceId, makeRemoteMessage("probeLarge" + n, Json{{"bytes", base64Encode(randomBytes(16'384))}},
                                                      std::nullopt, "large_" + n));
    host->sendTo(deviceId, makeRemoteMessage("probeSmall" + n, Json::object(), std::nullopt, "small_" + n));
  }
  ASSERT_TRUE(waitFor([&] { return order.size() == 6; }));
  EXPECT_EQ(order, (std::vector<std::string>{"probeLarge0", "probeSmall0", "probeLarge1", "probeSmall1", "probeLarge2",
                                             "probeSmall2"}));
  EXPECT_EQ(client->state(), RemoteConnectionState::connected);
}

// The 20,000 wrong bytes and the 30,000 sent after them add up to the right size, so the length
// alone would not reveal the damage. Removing the partial file matters as well: if it stayed, the
// next attempt would resume from the same wrong bytes.
TEST_F(Transfer, AlteredBytesLeaveNoFinalFileAndKeepAGoodOne) {
  const std::string bytes = randomBytes(50'000);
  const std::string hash = *sha256OfFile(source("a.mp3", bytes));
  // A partial file whose bytes differ from the source: the assembled file fails its hash.
  writeFile(inbox / (hash + ".part"), randomBytes(20'000, 99));
  run("t1", dir / "show" / "a.mp3");
  ASSERT_TRUE(waitFor([&] { return !sender->hasTransfer("t1"); }));
  // The two ends finish separately, so the device's clean-up is waited for on its own after the
  // sender has dropped the transfer.
  EXPECT_TRUE(waitFor([&] { return !fs::exists(inbox / (hash + ".part")); }));
  EXPECT_TRUE(ready.empty());
  EXPECT_FALSE(fs::exists(inbox / (hash + ".mp3")));

  // The next attempt starts from nothing and succeeds.
  run("t2", dir / "show" / "a.mp3");
  ASSERT_TRUE(waitFor([&] { return !ready.empty(); }));
  EXPECT_EQ(readFile(inbox / (hash + ".mp3")), bytes);
}

TEST_F(Transfer, CancellingMidwayDeletesThePartialFile) {
  const std::string bytes = randomBytes(3'000'000);
  const std::string hash = *sha256OfFile(source("long.ogg", bytes));
  run("t1", dir / "show" / "long.ogg");
  // Three reports prove that chunks are flowing, and the source is large enough that plenty
  // remains to be sent when the cancel comes.
  ASSERT_TRUE(waitFor([&] { return progress.size() >= 3; }));
  sender->cancelTransfer("t1");
  // The sender forgets the transfer within the call itself. The device learns of it by message, so
  // its side is polled below.
  EXPECT_FALSE(sender->hasTransfer("t1"));
  EXPECT_TRUE(waitFor([&] { return receiver->transferCount() == 0 && !fs::exists(inbox / (hash + ".part")); }));
  EXPECT_TRUE(ready.empty());
  EXPECT_FALSE(fs::exists(inbox / (hash + ".ogg")));
}

TEST_F(Transfer, NothingLeftToSendCompletesAtOnce) {
  // An empty source, and a partial file that already holds every byte (a run that stopped
  // before its rename): neither waits for a chunk that never comes.
  const std::string empty = *sha256OfFile(source("empty.wav", ""));
  run("e", dir / "show" / "empty.wav");
  ASSERT_TRUE(waitFor([&] { return ready.size() == 1 && !sender->hasTransfer("e"); }, 3000));
  EXPECT_EQ(fs::file_size(inbox / (empty + ".wav")), 0u);

  const std::string bytes = randomBytes(30'000);
  const std::string hash = *sha256OfFile(source("whole.flac", bytes));
  // The partial file is as long as the source, so the resume offset is 30,000 of 30,000 and what
  // remains is to give the file its final name.
  writeFile(inbox / (hash + ".part"), bytes);
  run("w", dir / "show" / "whole.flac");
  ASSERT_TRUE(waitFor([&] { return ready.size() == 2 && !sender->hasTransfer("w"); }, 3000));
  EXPECT_EQ(readFile(inbox / (hash + ".flac")), bytes);
  // With no chunk to send, neither transfer reports progress. Code that waits for a last progress
  // report would miss such a completion.
  EXPECT_TRUE(progress.empty());
}

// The manifest is sent by hand with the hash and the extension in upper case. The device must
// match them to the lower-case file it holds, report the hash in lower case and open no transfer.
TEST_F(Transfer, AnUppercaseHashFindsTheHeldFile) {
  const std::string bytes = randomBytes(1'000);
  const std::string hash = *sha256OfFile(source("x.mp3", bytes));
  writeFile(inbox / (hash + ".mp3"), bytes);
  std::string upper = hash;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  host->sendTo(deviceId, makeRemoteMessage("audioManifest",
                                           Json{{"transferId", "u"}, {"hash", upper}, {"size", 1000}, {"extension", ".MP3"}},
                                           std::nullopt, "manifest_u"));
  ASSERT_TRUE(waitFor([&] { return !ready.empty(); }));
  EXPECT_EQ(ready[0].first, hash);
  EXPECT_EQ(receiver->transferCount(), 0u);
}

// Three limits are tried in turn: free space (1,000 bytes for a file of 100,000), the size of one
// file (one byte too many) and the number of transfers open at once.
TEST_F(Transfer, ManifestsBeyondTheLimitsAreRefusedAtOnce) {
  const std::string bytes = randomBytes(100'000);
  source("big.wav", bytes);
  receiver->freeSpace = [](const fs::path&) -> std::optional<std::int64_t> { return 1'000; };
  run("full", dir / "show" / "big.wav");
  EXPECT_TRUE(waitFor([&] { return !sender->hasTransfer("full"); }, 3000));
  EXPECT_EQ(receiver->transferCount(), 0u);

  // The pretended shortage ends here, so that it cannot be what refuses the manifests that follow.
  receiver->freeSpace = nullptr;
  const std::string hash(64, 'a');
  host->sendTo(deviceId, makeRemoteMessage("audioManifest",
                                           Json{{"transferId", "huge"}, {"hash", hash}, {"size", kMaxAudioTransferBytes + 1}},
                                           std::nullopt, "manifest_huge"));
  // Two manifests more than may be open. Nobody sends chunks for them, so the accepted ones stay
  // open and can be counted.
  for (int i = 0; i < int(kMaxOpenClientTransfers) + 2; ++i) {
    const std::string id = "open" + std::to_string(i);
    host->sendTo(deviceId, makeRemoteMessage("audioManifest",
                                             Json{{"transferId", id}, {"hash", std::string(63, 'b') + char('0' + i % 10)},
                                                  {"size", 10}},
                                             std::nullopt, "manifest_" + id));
  }
  // The result is ignored because the count is checked below. The turns after it let the surplus
  // manifests arrive, so that going over the limit would show as well as falling short.
  waitFor([&] { return receiver->transferCount() >= kMaxOpenClientTransfers; }, 3000);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(receiver->transferCount(), kMaxOpenClientTransfers);
  EXPECT_TRUE(ready.empty());
}

TEST_F(Transfer, TheSenderCancelsOnlyForItsOwnDevicesBadAnswers) {
  receiver.reset();  // this test answers the show computer by hand
  auto other = pairClient("Other");
  ASSERT_TRUE(other);
  const std::string bytes = randomBytes(40'000);
  const std::string hash = *sha256OfFile(source("a.wav", bytes));
  std::vector<RemoteMessage> got;
  auto sub = client->onMessage([&](const RemoteMessage& m) { got.push_back(m); });
  int sent = 0;
  // Sends one message by hand, then turns the loop so that the show computer has handled it and
  // any reply is in before the next check. The counter gives each message its own id.
  auto answer = [&](RemoteClient& from, const std::string& type, Json payload) {
    from.send(makeRemoteMessage(type, std::move(payload), std::nullopt, "hand_" + std::to_string(++sent)));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  auto chunks = [&] { return std::count_if(got.begin(), got.end(), [](const RemoteMessage& m) { return m.type == "audioChunk"; }); };

  run("t1", dir / "show" / "a.wav");
  ASSERT_TRUE(sender->hasTransfer("t1"));
  answer(*other, "audioSyncRequest", Json{{"transferId", "t1"}, {"hash", hash}, {"resumeOffset", 0}});
  EXPECT_TRUE(sender->hasTransfer("t1"));  // another device cannot steer it
  EXPECT_EQ(chunks(), 0);
  // The source has 40,000 bytes, so this offset is one past the last valid one. Offset 40,000
  // itself would mean that nothing is left to send.
  answer(*client, "audioSyncRequest", Json{{"transferId", "t1"}, {"hash", hash}, {"resumeOffset", 40'001}});
  EXPECT_FALSE(sender->hasTransfer("t1"));

  struct Case {
    const char* name;
    std::function<void(const std::string& id)> misbehave;
  };
  const std::vector<Case> cases = {
      {"negative resume", [&](const std::string& id) {
         answer(*client, "audioSyncRequest", Json{{"transferId", id}, {"hash", hash}, {"resumeOffset", -1}});
       }},
      {"commit with a chunk in flight", [&](const std::string& id) {
         answer(*client, "audioSyncRequest", Json{{"transferId", id}, {"hash", hash}, {"resumeOffset", 0}});
         // The chunk that answers the request has not been acknowledged, so the commit comes too
         // early.
         answer(*client, "audioCommit", Json{{"transferId", id}, {"hash", hash}});
       }},
      {"acknowledgement of another length", [&](const std::string& id) {
         answer(*client, "audioSyncRequest", Json{{"transferId", id}, {"hash", hash}, {"resumeOffset", 0}});
         // Index and offset fit the first chunk, but the length does not.
         answer(*client, "audioChunkAck",
                Json{{"transferId", id}, {"hash", hash}, {"index", 0}, {"offset", 0}, {"length", 100}});
       }},
      {"request of another hash", [&](const std::string& id) {
         answer(*client, "audioSyncRequest", Json{{"transferId", id}, {"hash", std::string(64, '0')}, {"resumeOffset", 0}});
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own id because the list of received messages keeps growing, and an earlier
    // case's cancel must not satisfy a later one.
    const std::string id = "case" + std::to_string(n++);
    run(id, dir / "show" / "a.wav");
    ASSERT_TRUE(sender->hasTransfer(id)) << c.name;
    c.misbehave(id);
    EXPECT_FALSE(sender->hasTransfer(id)) << c.name;
    EXPECT_TRUE(waitFor([&] {
      return std::any_of(got.begin(), got.end(), [&](const RemoteMessage& m) {
        return m.type == "audioSyncCancel" && m.payload.value("transferId", "") == id;
      });
    }, 3000)) << c.name;
  }
  // The fixture's TearDown disconnects its own client, not this second one.
  finish(other->disconnect());
}

TEST(TransferNames, ExtensionsAndNamesStayInTheirFolder) {
  // Known extensions are put in lower case. Anything else, including a missing one or one with a
  // path separator, becomes ".mp3" instead of an error.
  const std::vector<std::pair<std::optional<std::string>, std::string>> extensions = {
      {".WAV", ".wav"}, {".exe", ".mp3"}, {"..", ".mp3"}, {"/x.wav", ".mp3"}, {"\\.wav", ".mp3"},
      {std::nullopt, ".mp3"}, {".flac", ".flac"}};
  for (const auto& [in, out] : extensions) EXPECT_EQ(storedAudioExtension(in), out) << in.value_or("none");
  for (const char* bad : {"", "..", "a/b", "a\\b", "../x", "/etc/passwd", "C:x.wav", "x..wav"})
    EXPECT_FALSE(isSafeLocalFileName(bad)) << bad;
  // The explicit length keeps the zero byte in the name; built from the literal alone, the string
  // would end after "a".
  EXPECT_FALSE(isSafeLocalFileName(std::string("a\0b", 3)));
  EXPECT_TRUE(isSafeLocalFileName("0123abcd.wav"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "g"));
  EXPECT_TRUE(isSha256Hex(std::string(64, 'F')));
}

TEST(TransferNames, Base64RoundTripsAndRefusesMalformedText) {
  // The lengths cover each kind of padding: 3 bytes need none, 1 and 4 need two signs, 2 needs
  // one. 16,384 is a long run that also leaves one byte over.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 16'384u}) {
    const std::string bytes = randomBytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << n;
  }
  EXPECT_EQ(base64Encode("hi"), "aGk=");
  EXPECT_EQ(base64Encode("\xfb\xff\xbf"), "+/+/");
  // The literal is split because a hex escape takes every hex digit that follows, so "\xbfa" would
  // be read as a single escape.
  EXPECT_EQ(base64Decode("+/+/YQ=="), std::string("\xfb\xff\xbf" "a"));
  EXPECT_EQ(base64Decode("YWI="), std::string("ab"));
  // Covers missing, misplaced and excess padding, the "-" and "_" of the URL alphabet, a line
  // break, and text after the padding.
  for (const char* bad : {"aGk", "aG=k", "a-k=", "====", "aGk=aGk=", "a===", "-_-_", "aGk\n", "a.k=", "YQ=A"})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

// Bits after the last byte must be zero, or two texts would give the same bytes; behind a long
// run of whole groups (the vector path's) as well as alone.
TEST(TransferNames, Base64RefusesLeftoverBits) {
  // 96 bytes are 32 whole groups, or 128 characters without padding, so the text appended below
  // starts on a group boundary.
  const std::string lead = base64Encode(randomBytes(96, 5));
  for (const std::string& prefix : {std::string(), lead}) {
    // "Q" and "R" are 010000 and 010001: the first eight bits give "A" and the last four are 0001,
    // so "QR==" is refused. "QQ==" leaves 0000 and is the one accepted spelling of "A".
    for (const char* bad : {"QR==", "QB==", "QUJ=", "QUL="}) EXPECT_FALSE(base64Decode(prefix + bad)) << prefix.size() << bad;
    EXPECT_EQ(base64Decode(prefix + "QQ=="), *base64Decode(prefix) + "A");
    EXPECT_EQ(base64Decode(prefix + "QUI="), *base64Decode(prefix) + "AB");
  }
}

}  // namespace
}  // namespace corvane
