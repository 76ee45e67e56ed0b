#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/task.h"

namespace corvane {

struct RemoteCueEntry {
  std::string id;
  std::string title;
  std::string subtitle;
  bool operator==(const RemoteCueEntry&) const = default;
};

// What a remote sees of the open playlist: the cues a remote may pick (hidden cues and
// cues without a sound of their own are left out by the provider), the one at the needle
// when it is among them, and whether anything plays.
struct RemotePlaylistSnapshot {
  std::vector<RemoteCueEntry> cues;
  std::optional<std::string> currentCueId;
  bool isPlaying = false;
};

// What the remote host needs of the show: the home screen controller implements it. Loop
// thread only. Each command answers true when it was carried out.
class RemoteShowControl {
 public:
  virtual ~RemoteShowControl() = default;
  virtual Task<bool> go() = 0;
  virtual Task<bool> stop() = 0;
  virtual Task<bool> selectCue(std::string cueId) = 0;
  // None when there is nothing to show (no playlist loaded).
  virtual std::optional<RemotePlaylistSnapshot> snapshot() = 0;
};

}  // namespace corvane
