#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/mirror/audio_sync.h"
#include "base/background.h"
#include "mirror_fixture.h"

namespace corvane::mirrortest {

// Both ends of the audio file transfer over a paired loopback connection: the show
// computer's sender and the device's receiver with its inbox folder.
struct TransferFixture : PairedLoopback {
  std::unique_ptr<AudioSyncHost> sender;
  std::unique_ptr<AudioSyncClient> receiver;
  std::vector<std::pair<std::string, std::string>> ready;
  std::vector<std::int64_t> progress;
  std::filesystem::path inbox;

  void SetUp() override {
    PairedLoopback::SetUp();
    if (HasFatalFailure()) return;
    inbox = dir / "sound_mirror";
    sender = std::make_unique<AudioSyncHost>(loop, *host);
    sender->onProgress = [&](const std::string&, std::int64_t acked, std::int64_t) { progress.push_back(acked); };
    receiver = std::make_unique<AudioSyncClient>(loop, inbox, *client);
    receiver->onFileReady = [&](const std::string& hash, const std::string& path) { ready.emplace_back(hash, path); };
  }
  void TearDown() override {
    // Work still on the pool answers to this loop: it lands before the loop goes.
    waitFor([] { return ThreadPool::shared().isIdle(); }, 5000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    receiver.reset();
    sender.reset();
    PairedLoopback::TearDown();
  }

  std::filesystem::path source(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = dir / "show" / name;
    writeFile(p, bytes);
    return p;
  }
  void run(const std::string& id, const std::filesystem::path& path) {
    finish(sender->startTransfer(deviceId, id, path.string()));
  }
};

}  // namespace corvane::mirrortest
