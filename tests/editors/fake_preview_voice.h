/*
 * Stands in for the platform's audio player so that editor tests can script its failures and check
 * what was asked of it. Most operations log their name, suspend until the loop runs a posted
 * callback, and only then touch the shared log or give a result. The log therefore holds both the
 * test's switches and the voice's state, and a change to a switch takes effect at the next
 * operation or tick that reads it. A successful resume starts a ticker that moves the position
 * until a pause, stop, dispose or the end of the sound halts it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async.h"
#include "base/state_holder.h"
#include "platform/api/audio_player.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {

// What a fake voice did; outlives the voice so a test can look after the editor closed.
struct VoiceLog {
  // Names are added before the hop, while volumes and seeks are added after it, so a call can be
  // listed here before its value is recorded.
  std::vector<std::string> calls;
  std::vector<double> volumes;
  std::vector<Micros> seeks;
  std::optional<AudioSource> source;
  bool disposed = false;
  bool playing = false;
  Micros duration = 10'000'000;
  // When set, resume fails with this text and playback does not start.
  std::optional<std::string> failResume;
  bool failSource = false;
  bool hangSource = false;
  // The first this many duration questions get no answer.
  int unknownDurationAnswers = 0;
  Micros position = 0;
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
};

// A platform voice in virtual time: every operation completes after one posted hop, and
// while it plays the position moves on every 20 ms and is reported, with a completion at
// the end of the sound.
class FakePreviewVoice final : public PlatformAudioPlayer {
 public:
  FakePreviewVoice(ManualLoop& loop, std::shared_ptr<VoiceLog> log) : _loop(loop), _log(std::move(log)) {}
  // The ticker's callback holds a bare this, so it has to be cancelled before the voice goes.
  ~FakePreviewVoice() override { _ticker.cancel(); }

  Task<PlayerStatus> setSource(AudioSource source) override {
    Hop step = hop("setSource");
    co_await step;
    // A hang only delays the answer: once the long wait ends, the failSource check below still
    // decides the result.
    if (_log->hangSource) {
      Task<void> never = neverEnds();
      co_await std::move(never);
    }
    if (_log->failSource) co_return PlayerStatus::failure("cannot decode");
    _log->source = source;
    co_return PlayerStatus::success();
  }
  Task<PlayerStatus> setVolume(double v) override {
    Hop step = hop("setVolume");
    co_await step;
    _log->volumes.push_back(v);
    co_return PlayerStatus::success();
  }
  // Refused at once, with no hop and no entry in calls.
  Task<PlayerStatus> setVolumeProgram(std::vector<VolumeStep>) override { co_return PlayerStatus::failure("no"); }
  Task<PlayerStatus> setBalance(double) override { return simple("setBalance"); }
  Task<PlayerStatus> setReleaseMode(ReleaseMode) override { return simple("setReleaseMode"); }
  Task<PlayerStatus> setRegion(PlaybackRegion) override { return simple("setRegion"); }
  Task<PlayerStatus> resume() override {
    Hop step = hop("resume");
    co_await step;
    // Checked after the hop, so a dispose that finishes while resume is waiting still makes it
    // fail.
    if (_log->disposed) co_return PlayerStatus::failure("disposed");
    if (_log->failResume) co_return PlayerStatus::failure(*_log->failResume);
    _log->playing = true;
    _ticker = _loop.every(20, [this] { tick(); });
    co_return PlayerStatus::success();
  }
  Task<PlayerStatus> pause() override {
    Hop step = hop("pause");
    co_await step;
    halt();
    co_return PlayerStatus::success();
  }
  Task<PlayerStatus> stop() override {
    Hop step = hop("stop");
    co_await step;
    // The position stays where it was, as with pause; only a seek, a report or a tick changes it.
    halt();
    co_return PlayerStatus::success();
  }
  Task<PlayerStatus> release() override { return simple("release"); }
  Task<PlayerStatus> dispose() override {
    Hop step = hop("dispose");
    co_await step;
    halt();
    _log->disposed = true;
    co_return PlayerStatus::success();
  }
  Task<PlayerStatus> seek(Micros p) override {
    Hop step = hop("seek");
    co_await step;
    _log->seeks.push_back(p);
    _log->position = p;
    co_return PlayerStatus::success();
  }
  Task<std::optional<Micros>> getDuration() override {
    Hop step = hop("getDuration");
    co_await step;
    // With the counter at 2, two questions get nullopt and the third gets the duration. A duration
    // of zero or less stays unknown however often it is asked.
    if (_log->unknownDurationAnswers > 0) {
      --_log->unknownDurationAnswers;
      co_return std::nullopt;
    }
    co_return _log->duration > 0 ? std::optional<Micros>(_log->duration) : std::nullopt;
  }
  Task<std::optional<Micros>> getCurrentPosition() override { co_return _log->position; }
  PlayerState state() const override { return _log->playing ? PlayerState::playing : PlayerState::paused; }
  std::optional<AudioSource> source() const override { return _log->source; }
  Subscription onComplete(std::function<void()> fn) override { return _complete.add(std::move(fn)); }
  Subscription onPosition(std::function<void(Micros)> fn) override { return _positions.add(std::move(fn)); }

  // Test control: report a position as the voice would.
  void report(Micros p) {
    _log->position = p;
    _positions.notify(p);
  }

 private:
  struct Hop {
    ManualLoop& loop;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { loop.post([h] { h.resume(); }); }
    void await_resume() const noexcept {}
  };
  Hop hop(const char* name) {
    _log->calls.emplace_back(name);
    return Hop{_loop};
  }
  Task<PlayerStatus> simple(const char* name) {
    Hop step = hop(name);
    co_await step;
    co_return PlayerStatus::success();
  }
  // Far longer than any time-out of the editor, and still finite so the frames end.
  Task<void> neverEnds() {
    SleepAwaiter waiting = sleepFor(_loop, 60'000);
    co_await waiting;
  }
  void halt() {
    _log->playing = false;
    _ticker.cancel();
  }
  void tick() {
    if (!_log->playing) return;
    // Positions are in microseconds, so 20'000 matches the 20 ms period; the default 10'000'000
    // takes 500 ticks from zero.
    _log->position += 20'000;
    if (_log->position >= _log->duration) {
      _log->position = _log->duration;
      // Halting first means completion listeners already see the voice as paused. The last tick
      // notifies completion only, with no position report.
      halt();
      _complete.notify();
      return;
    }
    _positions.notify(_log->position);
  }

  ManualLoop& _loop;
  std::shared_ptr<VoiceLog> _log;
  Timer _ticker;
  Listeners<> _complete;
  Listeners<Micros> _positions;
};

}  // namespace corvane::testing
