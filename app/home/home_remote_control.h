#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/models/simple_cue.h"
#include "app/remote/api/remote_show_control.h"
#include "base/alive_token.h"

namespace corvane {

class CorvaneHomePageState;

// Whether a remote may run the cell: not hidden, and a kind a remote can start from its
// list (no act dividers, unknown, vision, module, key-command or light cells).
bool remoteCueIsExecutable(const SimpleCue& cue);

// What the remotes see: the cells a remote may run, the one under the needle (1-based) when
// it is among them, and whether anything sounds.
RemotePlaylistSnapshot buildRemoteSnapshot(const std::vector<SimpleCue>& cues, int needle, bool isPlaying);

// The home screen as the remote host drives it. A GO is the GO button's; a STOP is the panic
// stop (everything at once, without the operator's global fade, since a remote cannot see
// what is fading); a selection only moves the needle. Every command answers false once the
// home screen is gone. Loop thread only.
class HomeRemoteShowControl final : public RemoteShowControl {
 public:
  HomeRemoteShowControl(CorvaneHomePageState& home, std::function<void()> panicStop);

  Task<bool> go() override;
  Task<bool> stop() override;
  Task<bool> selectCue(std::string cueId) override;
  std::optional<RemotePlaylistSnapshot> snapshot() override;

 private:
  bool shown() const;

  CorvaneHomePageState& _home;
  std::function<void()> _panicStop;
  AliveToken _alive;
};

}  // namespace corvane
