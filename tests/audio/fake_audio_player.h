#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/state_holder.h"
#include "platform/api/audio_player.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {

// The script every fake player of one plugin follows, in virtual time.
struct FakeAudioWorld {
  explicit FakeAudioWorld(ManualLoop& l) : loop(l) {}
  ManualLoop& loop;
  // Sound lengths by source path; others last defaultDuration. Paths in `unknownDuration`
  // report none.
  std::map<std::string, Micros> durations;
  Micros defaultDuration = 10'000'000;
  std::vector<std::string> unknownDuration;
  // Per operation name ("setSource", "resume", ...): how long it takes (absent: one posted
  // hop) and the error it fails with (absent: none).
  std::map<std::string, Millis> latency;
  std::map<std::string, std::string> failures;
  // Whether voices honour setRegion (end point, passes) as our mixer does, or ignore it as a
  // plain player would; the engine must end cues correctly either way.
  bool enforceRegion = true;
  bool positionEvents = true;
  Millis positionIntervalMs = 20;
};

class FakeAudioPlayer;

// What one fake player did; it outlives the player so tests can look after a dispose.
struct FakePlayerRecord {
  int index = 0;
  std::vector<std::string> calls;  // "setSource", "setVolume", "resume", ... in call order
  std::vector<double> volumes;     // every volume set, in order (a program's steps as they land)
  std::vector<PlaybackRegion> regions;
  std::vector<Micros> seeks;
  std::map<std::string, std::string> failures;  // per-player overrides of the world's
  std::map<std::string, Millis> latency;
  bool disposed = false;
  bool destroyed = false;
  FakeAudioPlayer* live = nullptr;

  double volume() const { return volumes.empty() ? 1.0 : volumes.back(); }
  int count(const std::string& call) const;
};

class FakeAudioPlayer final : public PlatformAudioPlayer {
 public:
  FakeAudioPlayer(FakeAudioWorld& world, std::shared_ptr<FakePlayerRecord> record);
  ~FakeAudioPlayer() override;

  Task<PlayerStatus> setSource(AudioSource source) override;
  Task<PlayerStatus> setVolume(double volume) override;
  // Runs the steps in virtual time as our mixer's voice does in sample time.
  Task<PlayerStatus> setVolumeProgram(std::vector<VolumeStep> steps) override;
  Task<PlayerStatus> setBalance(double balance) override;
  Task<PlayerStatus> setReleaseMode(ReleaseMode mode) override;
  Task<PlayerStatus> setRegion(PlaybackRegion region) override;
  Task<PlayerStatus> resume() override;
  Task<PlayerStatus> pause() override;
  Task<PlayerStatus> stop() override;
  Task<PlayerStatus> release() override;
  Task<PlayerStatus> dispose() override;
  Task<PlayerStatus> seek(Micros position) override;
  Task<std::optional<Micros>> getDuration() override;
  Task<std::optional<Micros>> getCurrentPosition() override;

  PlayerState state() const override { return _state; }
  std::optional<AudioSource> source() const override { return _source; }
  Subscription onComplete(std::function<void()> fn) override { return _completeListeners.add(std::move(fn)); }
  Subscription onPosition(std::function<void(Micros)> fn) override { return _positionListeners.add(std::move(fn)); }
  bool endsRegions() const override { return _world.enforceRegion; }
  Subscription onPass(std::function<void(int)> fn) override { return _passListeners.add(std::move(fn)); }
  Subscription onError(std::function<void(const std::string&)> fn) override {
    return _errorListeners.add(std::move(fn));
  }

  // Test controls.
  Micros position() const;
  ReleaseMode releaseMode() const { return _mode; }
  std::size_t completionListeners() const { return _completeListeners.size(); }
  // The output it played through went: stopped where it was, and says why.
  void loseOutput(const std::string& why);

 private:
  // Waits the operation's latency, then answers whether it fails.
  Task<std::optional<std::string>> enter(const char* op);
  Micros duration() const;
  void startTicking();
  void stopTicking();
  void tick();
  Micros settle() const;
  // Lands the program's steps that are due by now, then waits for the next one.
  void landProgram();

  FakeAudioWorld& _world;
  std::shared_ptr<FakePlayerRecord> _record;
  PlayerState _state = PlayerState::stopped;
  std::optional<AudioSource> _source;
  ReleaseMode _mode = ReleaseMode::release;
  PlaybackRegion _region;
  int _passesLeft = 1;
  Micros _position = 0;
  Millis _tickedAt = 0;
  Timer _ticker;
  std::vector<std::pair<Millis, double>> _program;  // (loop time, volume), in order
  std::size_t _nextStep = 0;
  Timer _programTimer;
  Listeners<> _completeListeners;
  Listeners<Micros> _positionListeners;
  Listeners<int> _passListeners;
  Listeners<std::string> _errorListeners;
};

// Makes fake players and keeps their records.
class FakeAudioPlugin final : public AudioPlaybackPlugin {
 public:
  explicit FakeAudioPlugin(ManualLoop& loop) : world(loop) {}
  bool available() const override { return true; }
  bool openOutput(const AudioDeviceSettings&, std::string*) override { return true; }
  std::unique_ptr<PlatformAudioPlayer> createPlayer() override;
  std::uint64_t underrunCount() const override { return 0; }
  Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) override {
    return _outputListeners.add(std::move(fn));
  }
  std::optional<AudioOutputEvent> outputProblem() const override { return problem; }
  void tellOutput(const AudioOutputEvent& event) {
    problem = event.kind == AudioOutputEvent::Kind::back ? std::nullopt : std::optional<AudioOutputEvent>(event);
    _outputListeners.notify(event);
  }
  std::optional<AudioOutputEvent> problem;

  FakeAudioWorld world;
  std::vector<std::shared_ptr<FakePlayerRecord>> records;
  bool refuseCreate = false;

  // The record of the newest player (the cue's current one when a test loads in order).
  FakePlayerRecord& last() { return *records.back(); }
  std::size_t liveCount() const;

 private:
  Listeners<AudioOutputEvent> _outputListeners;
};

}  // namespace corvane::testing
