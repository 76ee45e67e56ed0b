#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/engine_event_stream.h"
#include "app/audio/i_audio_engine.h"
#include "app/audio/insertion_ordered_map.h"
#include "app/audio/scoped_timer.h"
#include "base/loop.h"
#include "platform/api/audio_player.h"

namespace corvane {

class EventLogger;

// The audio engine over the platform's players: one player per cue id, loaded ahead,
// started with fades from a start point, ended at an end point or after loop passes, and
// silenced at once on panic. The voice is told each cue's region: at load, so the head of
// the sound is decoded from the cue's start point, and at the start. A voice that cuts the
// region itself (our mixer) ends the cue at its end point, loops it and plays a counted
// loop's passes, and reports them: its end and its count are the ones that hold, and the
// fallback timer is left only for a device that stopped playing. For a voice that does
// not, the position watches end the cue. Fades go to the voice as programs of timed steps
// (simple_audio_players_engine_fades.cpp), so a busy loop cannot hold them up.
//
// Loop thread only. Overlapping operations on one cue are ordered by the cue's playback id
// (increased on every release and every new player) and by the panic generation: a step
// that finds them changed after a wait gives up without touching a newer player.
// The engine may go while its operations still wait for the platform (the application
// releases it when its window closes): every step takes the engine's lifetime token before
// it waits and checks it after every wait; a step that finds it dead lets its player go on
// its own and touches nothing of the engine.
class SimpleAudioPlayersEngine final : public IAudioEngine {
 public:
  static constexpr Millis kStepMs = 50;
  static constexpr int kMaxSteps = 200;
  static constexpr Millis kPanicWaitMs = 250;
  static constexpr Millis kFallbackMarginMs = 500;
  static constexpr int kMaxLoopPasses = 10000;

  explicit SimpleAudioPlayersEngine(Loop& loop, std::shared_ptr<AudioPlaybackPlugin> plugin = nullptr);
  ~SimpleAudioPlayersEngine() override;
  SimpleAudioPlayersEngine(const SimpleAudioPlayersEngine&) = delete;
  SimpleAudioPlayersEngine& operator=(const SimpleAudioPlayersEngine&) = delete;

  // Where players come from; without one every load fails with an error event.
  void setPlaybackPlugin(std::shared_ptr<AudioPlaybackPlugin> plugin);
  // Where the output's news are logged (null: the process's event log).
  void setEventLog(EventLogger* log) { _eventLog = log; }
  // Whether a sound file is there. Default: a regular file on the file system, asked on the
  // worker pool, so the loop goes on with GO and STOP while a slow disk answers.
  using FileProbe = std::function<Task<bool>(std::string path)>;
  void setFileProbe(FileProbe probe);

  Task<void> init() override;
  Task<void> dispose() override;
  EngineEventStream& events() override { return _events; }
  AudioMemoryManager& memoryManager() override { return _memory; }
  void configure(const EngineConfig& config) override;
  Task<void> handleMemoryPressure(int level) override;

  Task<std::optional<Micros>> preload(std::string cueId, PreloadOptions options) override;
  Task<EngineStatus> play(std::string cueId, PlayOptions options) override;
  Task<void> stop(std::string cueId, double fadeSeconds = 0) override;
  Task<void> fadeOutAll(double fadeSeconds) override;
  Task<void> panicStopAll() override;
  Task<void> pause(std::string cueId) override;
  Task<void> togglePause(std::string cueId) override;
  Task<EngineResult<bool>> finishLoop(std::string cueId) override;
  Task<void> seek(std::string cueId, Micros position) override;
  Task<void> forceUnload(std::string cueId) override;

  Task<void> setGain(std::string cueId, double gain, double fadeSeconds) override;
  Task<void> setMasterVolume(double volume) override;
  void syncStartMaster() override { _startMasterVolume = _masterVolume; }

  bool isPlaying(const std::string& cueId) const override;
  bool isPreloaded(const std::string& cueId) const override;
  std::optional<Micros> cachedDuration(const std::string& cueId) const override;
  Task<std::optional<Micros>> getDuration(std::string cueId) override;
  Task<std::optional<Micros>> getPosition(std::string cueId) override;
  Task<std::vector<std::string>> playingCueIds() override;

  void noteMasterVolumeTarget(double) override {}
  void onAppResumed() override {}
  bool isPositionClipped(const std::string&) const override { return false; }
  std::optional<Micros> knownPosition(const std::string& cueId) const override;
  Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) override {
    return _outputEvents.add(std::move(fn));
  }
  std::optional<AudioOutputEvent> outputProblem() const override;

  // Read-outs for diagnostics and tests.
  std::size_t playerCount() const { return _players.size(); }
  std::vector<std::string> playerIds() const { return _players.keys(); }
  int maxPlayers() const { return _maxPlayers; }
  bool aggressiveCleanup() const { return _aggressiveCleanup; }
  double masterVolume() const { return _masterVolume; }
  double startMasterVolume() const { return _startMasterVolume; }
  bool isDisposed() const { return _disposed; }
  std::int64_t panicGeneration() const { return _panicGeneration; }
  std::int64_t playbackId(const std::string& cueId) const;
  std::optional<double> fadeMultiplier(const std::string& cueId) const;
  std::optional<double> gain(const std::string& cueId) const;
  std::optional<int> loopsLeft(const std::string& cueId) const;
  bool isRamping(const std::string& cueId) const;
  bool hasEndFallback(const std::string& cueId) const;

  // Ramp length in 50 ms steps for a fade of `seconds`: at least 1, at most 200.
  static int rampSteps(double seconds);

 private:
  struct EnginePlayer {
    std::unique_ptr<PlatformAudioPlayer> platform;
    Subscription errorSubscription;  // before the player goes
    bool disposing = false;  // torn down once, however many paths ask for it
    // Where the voice's head is decoded from, and the region told for it by a load that the
    // next start has not used yet (that start then need not tell it again).
    double preparedStart = 0;
    std::optional<PlaybackRegion> preparedRegion;
    bool refusesPrograms = false;  // its fades are stepped from the loop
  };

  // A cosine fade in 50 ms steps, counted on the loop from its start.
  struct FadeLane {
    Millis startedAt = 0;
    int steps = 1;
    double from = 0;
    double to = 0;
    int ticks = 0;  // steps the loop has noted
    double valueAt(int k) const;
    int stepAt(Millis t) const;  // the steps due by loop time t
    // The step to note at this tick.
    int advance(Millis now);
  };
  using PlayerRef = std::shared_ptr<EnginePlayer>;

  // Everything the engine keeps for one cue beside its player. Dropping it cancels every
  // timer and subscription of the cue in one step.
  struct CueState {
    std::optional<double> volume;
    std::optional<double> gain;
    std::optional<double> balance;
    std::optional<double> rampTarget;
    std::optional<double> fadeMultiplier;
    ScopedTimer gainTimer;
    ScopedTimer rampTimer;
    ScopedTimer endFallbackTimer;
    Subscription completionSubscription;
    Subscription positionSubscription;
    Subscription passSubscription;
    bool hasDuration = false;  // a load noted one (which may be none)
    std::optional<Micros> duration;
    double startAt = 0;
    double endAt = 0;
    bool preloaded = false;
    bool endHandled = false;
    std::optional<int> loopsLeft;
    // The voice took this playback's region and cuts it itself: its passes and its end are
    // the truth, and the watches only lead fades into them.
    bool voiceEnds = false;
    std::uint64_t rampSerial = 0;  // the running ramp; 0 when none
    std::optional<FadeLane> ramp;      // the running ramp of the fade multiplier
    std::optional<FadeLane> gainFade;  // the running fade of the gain
    // The voice runs the fades as a program; when false the loop steps them.
    bool voiceFades = false;
    std::uint64_t fadeProgram = 0;  // the last program sent, so a late refusal of an older one is ignored
    // Where the voice was told to stop for this playback (0: the end of the file).
    double boundEnd = 0;
    // The last position the player reported (or a seek set), seconds.
    std::optional<double> knownPosition;
    Millis knownPositionAt = 0;  // loop time of that report
  };

  // --- tables and small helpers (simple_audio_players_engine.cpp) ---
  PlayerRef playerOf(const std::string& id) const;
  CueState* findCue(const std::string& id);
  const CueState* findCue(const std::string& id) const;
  CueState& cue(const std::string& id);
  bool isCurrent(const std::string& id, const PlayerRef& player) const;
  std::int64_t nextPlaybackId(const std::string& id);
  PlayerRef detach(const std::string& id);
  static Task<void> disposePlayer(PlayerRef player);
  // Lets a player go from a step that waited: through the engine's tables while the engine
  // lives, on its own once it is gone.
  static Task<void> letGo(AliveToken alive, SimpleAudioPlayersEngine* engine, std::string id, PlayerRef player);
  Task<void> release(std::string id, PlayerRef only = nullptr);
  void publish(EngineEventType type, const std::string& id, std::optional<std::string> message = std::nullopt,
            std::optional<std::int64_t> extra = std::nullopt);
  double effectiveVolume(const std::string& id) const;
  double startVolume(const std::string& id) const;
  Task<void> applyVolume(std::string id, PlayerRef player);
  Task<std::optional<Micros>> knownDuration(std::string id, PlayerRef player);
  Task<void> warmUp();
  void subscribeCompletion(const std::string& id, const PlayerRef& player, std::int64_t playbackId);

  // --- end handling, ramps and loop passes (simple_audio_players_engine_end.cpp) ---
  // What the position events of one playback are checked against.
  struct Watch {
    enum class Kind { none, end, loopRegion, countedLoop };
    Kind kind = Kind::none;
    double startAt = 0;
    double endAt = 0;      // the cue's end point; 0: none
    double end = 0;        // end watch: where the sound ends; counted loop: where a pass ends
    double fadeStart = 0;  // end watch: where its fade-out begins
    double fadeOut = 0;
    bool voiceEnds = false;
    std::shared_ptr<bool> busy;  // a seek or pass restart of this watch is under way
  };
  void armEndHandling(const std::string& id, const PlayerRef& player, const PlayOptions& o);
  void onPosition(std::string id, std::weak_ptr<EnginePlayer> weak, const Watch& w, Micros position);
  void armFallback(const std::string& id, const PlayerRef& player, Millis fireIn, Millis window, double endAt);
  void onFallbackFired(std::string id, std::weak_ptr<EnginePlayer> weak, Millis window, double endAt);
  void onNaturalEnd(std::string id, std::weak_ptr<EnginePlayer> weak, std::int64_t playbackId);
  void onVoicePass(const std::string& id, const std::weak_ptr<EnginePlayer>& weak, int passesLeft);
  // The player stopped on its own because it could not be heard any more (the output went):
  // the cue ends as a failed one, with an error event.
  void onPlayerFailed(const std::string& id, const std::weak_ptr<EnginePlayer>& weak, const std::string& message);
  Task<void> failPlayback(std::string id, PlayerRef player, std::string message);
  void onOutputChanged(const AudioOutputEvent& event);
  void noteKnownPosition(CueState& cs, double seconds);
  Task<void> finishPlayback(std::string id, PlayerRef player);
  Task<void> loopPassEnded(std::string id, PlayerRef player);
  Task<void> seekLoopStart(std::string id, PlayerRef player, double startAt, std::shared_ptr<bool> busy);
  Task<void> runLoopPass(std::string id, PlayerRef player, std::shared_ptr<bool> busy);
  // True when the voice took the region.
  Task<bool> tellRegion(PlayerRef player, PlaybackRegion region);
  // Has the voice decode its head from `startAt`, where the next start will play from.
  Task<void> prepareStart(std::string id, PlayerRef player, double startAt);

  // --- eviction (simple_audio_players_engine_eviction.cpp) ---
  Task<void> evictLeastRecentlyUsed();
  bool evictable(const std::string& id) const;
  std::optional<std::string> oldestUnregisteredCandidate() const;

  // --- fades (simple_audio_players_engine_fades.cpp) ---
  // Moves the cue's fade multiplier from `from` to `to`; a fade-out runs `endAction` at its end.
  void startRamp(const std::string& id, const PlayerRef& player, double from, double to, double seconds,
                 std::function<void()> endAction);
  void startFadeOut(const std::string& id, const PlayerRef& player, double seconds, std::function<void()> endAction);
  Task<void> applyRampStep(std::string id, PlayerRef player, std::uint64_t serial, std::function<void()> endAction);
  static void cancelRamp(CueState& cs);
  void startGainFade(const std::string& id, const PlayerRef& player, double from, double to, double seconds);
  static void cancelGainFade(CueState& cs);
  // The steps of the cue's running fades still to come after loop time `now`, as levels
  // the voice must reach; with `levelNow`, first the level of this instant.
  std::vector<VolumeStep> fadeSteps(const std::string& id, Millis now, bool levelNow) const;
  void handFadesToVoice(const std::string& id, const PlayerRef& player);
  Task<void> sendFadeProgram(std::string id, PlayerRef player, std::uint64_t serial, std::vector<VolumeStep> steps);
  // Sets the level after a change of gain, master volume or a cut fade, keeping the fades
  // that still run.
  Task<void> applyLevel(std::string id, PlayerRef player);

  // --- panic (simple_audio_players_engine_load.cpp) ---
  Task<void> panicTeardown(std::string id, PlayerRef player, std::shared_ptr<std::vector<std::string>> pending);
  Task<void> stopFadeEnded(std::string id, PlayerRef player);
  Task<std::optional<Micros>> loadAfresh(std::string id, PreloadOptions o);

  Loop& _loop;
  std::shared_ptr<AudioPlaybackPlugin> _plugin;
  FileProbe _fileExists;
  int _maxPlayers = 12;
  bool _aggressiveCleanup = false;
  InsertionOrderedMap<PlayerRef> _players;
  InsertionOrderedMap<Millis> _lastUsed;  // monotonic loop time of the last load or start
  std::unordered_map<std::string, CueState> _cues;
  std::unordered_map<std::string, std::int64_t> _playbackIds;
  double _masterVolume = 1.0;
  double _startMasterVolume = 1.0;
  bool _disposed = false;
  std::int64_t _panicGeneration = 0;
  std::uint64_t _rampSerials = 0;
  AudioMemoryManager _memory;
  EngineEventStream _events;
  Listeners<AudioOutputEvent> _outputEvents;
  Subscription _pluginOutput;
  EventLogger* _eventLog = nullptr;
};

}  // namespace corvane
