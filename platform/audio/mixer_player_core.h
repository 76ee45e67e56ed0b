#pragma once

#include <memory>
#include <optional>

#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/audio_player.h"
#include "platform/audio/mixer_runtime.h"

namespace corvane {

// The state of one player on the loop side: its sound, its voice and what it last told the
// voice. Shared with the player's pending operations, so a player destroyed while a load
// is running is simply found disposed when the load comes back. Loop thread only.
class MixerPlayerCore final : public VoiceListener, public std::enable_shared_from_this<MixerPlayerCore> {
 public:
  explicit MixerPlayerCore(std::shared_ptr<MixerRuntime> runtime) : _rt(std::move(runtime)) {}
  ~MixerPlayerCore() override;

  static Task<PlayerStatus> setSource(std::shared_ptr<MixerPlayerCore> self, AudioSource source);
  static Task<PlayerStatus> setRegion(std::shared_ptr<MixerPlayerCore> self, PlaybackRegion region);
  static Task<PlayerStatus> seek(std::shared_ptr<MixerPlayerCore> self, Micros position);

  PlayerStatus setVolume(double volume);
  PlayerStatus setVolumeProgram(const std::vector<VolumeStep>& steps);
  PlayerStatus setBalance(double balance);
  PlayerStatus setReleaseMode(ReleaseMode mode);
  PlayerStatus resume();
  PlayerStatus pause();
  PlayerStatus stop();
  PlayerStatus release();
  PlayerStatus dispose();
  std::optional<Micros> duration() const;
  std::optional<Micros> position() const;

  PlayerState state() const { return _state; }
  std::optional<AudioSource> source() const { return _source; }
  Subscription onComplete(std::function<void()> fn) { return _complete.add([f = std::move(fn)] { f(); }); }
  Subscription onPosition(std::function<void(Micros)> fn) { return _position.add(std::move(fn)); }
  Subscription onPass(std::function<void(int)> fn) { return _pass.add(std::move(fn)); }
  Subscription onError(std::function<void(const std::string&)> fn) { return _error.add(std::move(fn)); }

  void voiceCompleted(std::uint64_t playSeq) override;
  void voiceWrapped(std::uint64_t regionSeq, int passesLeft) override;
  void pumpTick(Millis now) override;
  void outputLost(const std::string& reason) override;

 private:
  struct Load;
  std::optional<PlayerStatus> refuse() const;
  void detachVoice();
  void sendVolume();
  void sendBalance();
  // A volume or program command just sent with `seq` ends the programs sent before it.
  void supersedePrograms(std::uint64_t seq);
  // Frees the programs the voice has let go of.
  void dropUnusedPrograms();
  void sendRegion(std::int64_t previousStart);
  void updateHints();
  std::int64_t toFrames(double seconds) const;
  Micros toMicros(std::int64_t frames) const;
  std::int64_t currentFrame() const;
  MixerCommand command(MixerCommand::Type type) const;
  void setActive(bool active);

  std::shared_ptr<MixerRuntime> _rt;
  PlayerState _state = PlayerState::stopped;
  std::optional<AudioSource> _source;
  std::shared_ptr<SoundStream> _stream;
  std::optional<MixerRuntime::Slot> _slot;
  double _volume = 1.0;
  double _balance = 0.0;
  ReleaseMode _mode = ReleaseMode::release;
  PlaybackRegion _region;
  std::uint64_t _loadGeneration = 0;
  std::uint64_t _lastPlaySeq = 0;
  std::uint64_t _lastPositionalSeq = 0;
  std::uint64_t _regionSeq = 0;  // the region command in force; older pass reports are dropped
  std::int64_t _expectedFrame = 0;
  Millis _lastPositionEmit = 0;
  bool _positionEmitted = false;
  bool _restartOnResume = false;  // completed, and not moved since
  bool _active = false;
  bool _disposed = false;
  Listeners<> _complete;
  Listeners<Micros> _position;
  Listeners<int> _pass;
  Listeners<std::string> _error;
  // Programs handed to the voice: the voice may read one until it has taken the command
  // that superseded it (`supersededBy`, 0 while still in force).
  struct HeldProgram {
    std::shared_ptr<const VolumeProgram> program;
    std::uint64_t supersededBy = 0;
  };
  std::vector<HeldProgram> _programs;
};

}  // namespace corvane
