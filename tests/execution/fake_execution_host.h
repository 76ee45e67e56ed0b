/*
 * Stands in for the screen in handler tests: it answers from plain public fields and hands out the
 * fakes given to the constructor. A test fills cueList and the other fields, dispatches a cue,
 * then reads logs, notices, calls and delayed to see what the handler asked for. The dispatcher
 * pointer lets a cue start another one through the same path. Tests that check one step at a time
 * clear the lists between dispatches.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/alive_token.h"
#include "app/execution/cue_execution_host.h"

namespace corvane {

class CueActionDispatcher;

// The screen that runs the show, as far as the cue handlers can see it: a cue list, a log,
// notices and a record of every host call, over the engine, guardian and device fakes the
// test hands in.
class FakeExecutionHost final : public CueExecutionHost {
 public:
  struct LogLine {
    char level;  // 'I' or 'E'
    std::string tag;
    std::string message;
  };
  struct Notice {
    std::string message;
    NoticeFlags flags;
  };
  struct Delayed {
    std::string id;
    ExecuteWithDelayOptions options;
  };

  // The five fakes are held by reference, so they must outlive the host; in a fixture that means
  // declaring them before it.
  FakeExecutionHost(IAudioEngine& audio, ShowGuardianService& guardian, IOstrandClient& client,
                    ISoundMirrorHost& mirror, ILampService& lamp)
      : _audio(audio), _guardian(guardian), _client(client), _mirror(mirror), _lamp(lamp) {}

  std::vector<SimpleCue> cueList;
  bool isMounted = true;
  // The three volumes differ, so a handler reading the wrong one gives a different number, such as
  // 0.6 where 0.8 is expected.
  double master = 0.8;
  double show = 0.6;
  double speech = 0.4;
  std::vector<std::string> activeIds;
  // When set, dispatchCueAtIndex runs the cue through it (as the home screen does).
  CueActionDispatcher* dispatcher = nullptr;

  std::vector<LogLine> logs;
  std::vector<Notice> notices;
  // "clearCueProgress:<id>", "startCueProgress:<id>", "needle:<position>", "replace:<index>",
  // "dispatch:<index>", "armLoopExit:<loop>:<next>", "stopCue:<id>:<fade>", "reset",
  // "flash", "clearAllCueProgress", "refresh", "fadeMaster:<target>:<seconds>".
  std::vector<std::string> calls;
  std::vector<Delayed> delayed;

  bool logged(const std::string& tag, const std::string& message) const;
  std::vector<std::string> messagesOf(const std::string& tag) const;
  bool called(const std::string& call) const;
  // npos is the largest size_t, so an order check such as callIndex(a) < callIndex(b) also holds
  // when b is absent; check called(b) as well.
  std::size_t callIndex(const std::string& call) const;  // npos when absent
  // Kills the flag behind lifetime() and leaves isMounted alone, so a test can try a dead host and
  // an unmounted one separately.
  void kill() { _alive.kill(); }

  // Hands out the list itself, not a copy: replacing cueList while a handler is suspended changes
  // what it reads and invalidates references into it.
  const std::vector<SimpleCue>& cues() const override { return cueList; }
  bool mounted() const override { return isMounted; }
  AliveToken lifetime() const override { return _alive.token(); }
  IAudioEngine& audio() override { return _audio; }
  ShowGuardianService& guardian() override { return _guardian; }
  IOstrandClient& ostrandClient() override { return _client; }
  ISoundMirrorHost& soundMirror() override { return _mirror; }
  ILampService& lampService() override { return _lamp; }
  double masterVolume() const override { return master; }
  double showVolume() const override { return show; }
  double speechVolume() const override { return speech; }

  void logI(std::string_view tag, std::string_view message, const Json* ctx) override;
  void logE(std::string_view tag, std::string_view message, const Json* ctx) override;
  void logCueError(std::string_view tag, std::string_view message, const std::optional<std::string>& id) override;
  void showTopSnackbar(const std::string& message, NoticeFlags flags) override;
  void showCommandFlash(HomeCommandFlashType type) override;

  void replaceCueAt(int index, const SimpleCue& cue) override;
  void moveNeedleAndScroll(int position) override;
  int findInstantChainEnd(const std::vector<SimpleCue>& cues, int index) const override;

  Task<void> dispatchCueAtIndex(int index) override;
  void executeWithDelay(const std::string& cueId, ExecuteWithDelayOptions options) override;
  void armLoopExit(const std::string& loopingCueId, const std::string& nextCueId) override;

  void startCueProgress(const SimpleCue& cue) override;
  void clearCueProgress(const std::string& cueId) override;
  void clearAllCueProgress() override;

  Task<void> stopCue(std::string cueId, double fadeSeconds) override;
  void resetExecutionState() override;
  std::vector<std::string> activeAudioCueIds() const override { return activeIds; }
  void fadeMasterVolume(double target, double seconds) override;
  void refresh() override;

 private:
  IAudioEngine& _audio;
  ShowGuardianService& _guardian;
  IOstrandClient& _client;
  ISoundMirrorHost& _mirror;
  ILampService& _lamp;
  AliveFlag _alive;
};

}  // namespace corvane
