#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/remote/api/remote_show_control.h"
#include "base/async.h"

namespace corvane {

// The show as the host sees it: counts what it is asked, answers as told.
class FakeShowControl : public RemoteShowControl {
 public:
  Task<bool> go() override {
    ++goCount;
    if (hang) {
      // Far longer than any remote waits; the test runs the loop past it before it ends.
      SleepAwaiter longWait = sleepFor(*hangLoop, 30'000);
      co_await longWait;
    }
    co_return goResult;
  }
  Task<bool> stop() override {
    ++stopCount;
    co_return true;
  }
  Task<bool> selectCue(std::string cueId) override {
    selected.push_back(cueId);
    for (const auto& cue : playlist.cues)
      if (cue.id == cueId) {
        playlist.currentCueId = cueId;
        co_return true;
      }
    co_return false;
  }
  std::optional<RemotePlaylistSnapshot> snapshot() override { return playlist; }

  RemotePlaylistSnapshot playlist;
  int goCount = 0;
  int stopCount = 0;
  bool goResult = true;
  bool hang = false;
  Loop* hangLoop = nullptr;
  std::vector<std::string> selected;
};

}  // namespace corvane
