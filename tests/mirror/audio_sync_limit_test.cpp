// The device's limit of open transfers, met by a show computer that announces a transfer again.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app/library/bundles/sha256.h"
#include "app/mirror/audio_sync.h"
#include "transfer_fixture.h"

namespace corvane {
namespace {

using namespace mirrortest;
namespace fs = std::filesystem;

using TransferAtTheLimit = TransferFixture;

// With every place but one taken, a transfer takes the last and is announced again while it is
// open: it continues from its partial file as it would below the limit, or, refused (no room on
// the disk), ends on both sides. Either way its place is free again and a new file gets in.
TEST_F(TransferAtTheLimit, AReAnnounceOfAnOpenTransferResumesOrEndsOnBothSides) {
  std::vector<std::string> fromDevice;  // "type:transferId", as the show computer hears them
  auto forward = sender->handler();
  host->companionHandler = [&, forward](const std::string& device, const RemoteMessage& m) {
    fromDevice.push_back(m.type + ":" + m.payload.value("transferId", ""));
    forward(device, m);
  };
  auto heard = [&](const std::string& what) { return std::count(fromDevice.begin(), fromDevice.end(), what); };
  // Transfers the show computer no longer knows keep their places on the device.
  const std::size_t others = kMaxOpenClientTransfers - 1;
  for (std::size_t i = 0; i < others; ++i) {
    const std::string id = "other" + std::to_string(i);
    host->sendTo(deviceId, makeRemoteMessage("audioManifest",
                                             Json{{"transferId", id}, {"hash", std::string(63, 'b') + char('0' + i)},
                                                  {"size", 10}},
                                             std::nullopt, "manifest_" + id));
  }
  ASSERT_TRUE(waitFor([&] { return receiver->transferCount() == others; }));

  struct Case {
    const char* id;
    bool refused;
  };
  unsigned seed = 1;
  for (const Case c : {Case{"resumed", false}, Case{"refused", true}}) {
    SCOPED_TRACE(c.id);
    const std::string bytes = randomBytes(3 * kAudioChunkBytes, ++seed);
    const fs::path path = source(std::string(c.id) + ".wav", bytes);
    const std::string hash = *sha256OfFile(path);
    const fs::path part = inbox / (hash + ".part");
    writeFile(part, bytes.substr(0, kAudioChunkBytes));
    std::deque<std::function<void()>> held;
    sender->workers.submitJob = [&](std::function<void()> job) { held.push_back(std::move(job)); };
    auto runHeld = [&] {
      auto jobs = std::move(held);
      held.clear();
      for (auto& job : jobs) job();
    };

    // Open on both sides, its first read held: the device is at its limit.
    spawn(sender->startTransfer(deviceId, c.id, path.string()));
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    runHeld();
    ASSERT_TRUE(waitFor([&] { return held.size() == 1 && receiver->transferCount() == kMaxOpenClientTransfers; }));
    ASSERT_TRUE(sender->hasTransfer(c.id));

    if (c.refused) receiver->freeSpace = [](const fs::path&) -> std::optional<std::int64_t> { return 1'000; };
    progress.clear();
    spawn(sender->startTransfer(deviceId, c.id, path.string()));
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    sender->workers.submitJob = nullptr;
    // The held read lands before the new announce is made, so its chunk may reach the device
    // first: the transfer then continues from the longer partial file.
    runHeld();

    if (c.refused) {
      EXPECT_TRUE(waitFor([&] { return !sender->hasTransfer(c.id) && receiver->transferCount() == others; }));
      EXPECT_EQ(heard("audioSyncAbort:" + std::string(c.id)), 1);
      EXPECT_FALSE(fs::exists(inbox / (hash + ".wav")));
      receiver->freeSpace = nullptr;
    } else {
      ASSERT_TRUE(waitFor([&] { return !ready.empty() && ready.back().first == hash && !sender->hasTransfer(c.id); }));
      EXPECT_EQ(readFile(inbox / (hash + ".wav")), bytes);
      EXPECT_EQ(heard("audioSyncAbort:" + std::string(c.id)), 0);
      ASSERT_FALSE(progress.empty());
      EXPECT_GT(progress.front(), kAudioChunkBytes);  // from the partial file, not from 0
      EXPECT_TRUE(waitFor([&] { return receiver->transferCount() == others; }));
    }
    EXPECT_FALSE(fs::exists(part));

    // The place is free: a new file takes it and arrives.
    const std::string fresh = randomBytes(1'000, 100 + seed);
    const fs::path freshPath = source(std::string(c.id) + "-next.mp3", fresh);
    run(std::string(c.id) + "-next", freshPath);
    ASSERT_TRUE(waitFor([&] { return !ready.empty() && ready.back().first == *sha256OfFile(freshPath); }));
    EXPECT_EQ(readFile(ready.back().second), fresh);
    EXPECT_TRUE(waitFor([&] { return receiver->transferCount() == others; }));
  }
}

}  // namespace
}  // namespace corvane
