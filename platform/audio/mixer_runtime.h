#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/loop.h"
#include "platform/api/audio_player.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_path_resolver.h"
#include "platform/audio/decode_workers.h"
#include "platform/audio/mixer.h"

namespace corvane {

// What a voice's owner hears from the loop-side pump.
class VoiceListener {
 public:
  virtual ~VoiceListener() = default;
  virtual void voiceCompleted(std::uint64_t playSeq) = 0;
  virtual void voiceWrapped(std::uint64_t regionSeq, int passesLeft) = 0;
  virtual void pumpTick(Millis now) = 0;
  // The output went away; a voice that was sounding stops and says why.
  virtual void outputLost(const std::string& /*reason*/) {}
};

class OutputDevice;

// Opens a real output, blocking until the drivers answer; null with the reason when none
// opened. Runs on an opening thread of its own, never on the loop.
using OutputOpener = std::function<std::unique_ptr<OutputDevice>(const AudioDeviceSettings&, std::string* error)>;

// Everything the players of one plugin share: the mixer, the device driving it, the
// decode workers and the pump that brings the mixer's events to the loop. Loop thread
// only (the mixer and the workers have their own threads behind their interfaces).
class MixerRuntime : public std::enable_shared_from_this<MixerRuntime> {
 public:
  struct Options {
    Loop* loop = nullptr;  // null: mainLoop(), looked up when first needed
    // Kept for the runtime's life when given: a player held by a load or a timer still under
    // way when the plug-in's registry goes keeps the runtime, and the loop it resumes on.
    std::shared_ptr<Loop> sharedLoop;
    std::string assetsFolder;
    unsigned decodeThreads = 2;
    int sampleRate = 48000;
    int framesPerBuffer = 256;
    // Null: openOutputDevice. Tests stand in a card here, or a driver that does not answer.
    OutputOpener openDevice;
  };
  explicit MixerRuntime(Options options);
  ~MixerRuntime();
  MixerRuntime(const MixerRuntime&) = delete;
  MixerRuntime& operator=(const MixerRuntime&) = delete;

  Loop& loop();
  Mixer& mixer() { return _mixer; }
  DecodeWorkers& workers() { return _workers; }
  const AudioPathResolver& resolver() const { return _resolver; }

  // Starts opening the output and returns at once: the drivers answer on a thread of their
  // own, and until they do the players run on the silent clock, as after a loss. An open
  // refused, or not answered within kOpenBound, is told as missing (that one keeps going);
  // an output that opens after a told problem is told as back; after a refusal the output is
  // tried again by itself (see scheduleReopen). A second call overtakes an open under way.
  // False, with the reason, only when the request is refused at once, changing nothing.
  bool openOutput(const AudioDeviceSettings& settings, std::string* error);
  // An open (the first or a reopen) is on its way and has not answered yet.
  bool opening() const { return _opening != nullptr; }
  Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) { return _outputEvents.add(std::move(fn)); }
  std::optional<AudioOutputEvent> outputProblem() const { return _problem; }
  // A real output plays (not the silent clock, not an offline device).
  bool outputOpen() const { return _output != nullptr; }

  // Watching: the open output is looked at this often, and counts as gone when it has not
  // asked for sound for kStallBound (or said itself that it stopped).
  static constexpr Millis kWatchInterval = 100;
  static constexpr std::chrono::milliseconds kStallBound{300};
  // Soon after an output comes back, the server's graph may stall while its clients come
  // and go (a restarted server's other clients reconnecting): within kSettleWindow of a
  // reopen a silence counts as a loss only after kSettleStallBound, unless the output says
  // itself that it stopped.
  static constexpr std::chrono::milliseconds kSettleWindow{3000};
  static constexpr std::chrono::milliseconds kSettleStallBound{1500};
  static constexpr std::chrono::milliseconds kOpenBound{3000};
  // The waits before each new try to get an output back; then every kReopenEvery.
  static constexpr std::array<Millis, 4> kReopenBackoff{500, 1000, 2000, 4000};
  static constexpr Millis kReopenEvery = 5000;
  std::shared_ptr<OfflineAudioDevice> openOffline(int sampleRate, int framesPerBuffer);
  // Drives the mixer from an output opened elsewhere (a test's stand-in for a card), watched
  // and replaced when it goes as an opened one is. With `reopen`, a lost one is followed by
  // tries to open the system's outputs; without, the silent clock plays on.
  void useOutput(std::shared_ptr<OutputDevice> device, bool reopen);
  // Starts the silent clock when nothing drives the mixer, so players keep their timing.
  void ensureDevice();
  std::string outputDescription() const { return _device ? _device->description() : "none"; }
  std::uint64_t underrunCount() const;

  struct Slot {
    std::uint16_t index = 0;
    std::uint32_t generation = 0;
  };
  std::optional<Slot> allocateVoice(std::weak_ptr<VoiceListener> owner);
  // Retires the voice; the stream and the programs it may still read are kept until the
  // mixer has let go of them.
  void retireVoice(Slot slot, std::shared_ptr<SoundStream> stream,
                   std::vector<std::shared_ptr<const VolumeProgram>> programs = {});
  // Queues a command (with a fresh sequence number, returned) in order.
  std::uint64_t send(MixerCommand command);
  // Whether the listener wants pump ticks (it plays, or waits for an event).
  void setActive(VoiceListener* listener, std::weak_ptr<VoiceListener> weak, bool active);
  bool hasVoices() const;

 private:
  void pump();
  void schedulePump();
  void flushOverflow();
  void replaceDevice(std::shared_ptr<AudioDevice> device);
  void stopDevice();
  struct Opening;
  struct Mailbox;
  // Opens the first of `names` that opens, on a thread of its own; the result comes back to
  // the loop through openFinished.
  std::shared_ptr<Opening> startOpening(std::vector<std::string> names);
  void abandonOpening();
  void openOverdue();
  void adoptOutput(std::shared_ptr<OutputDevice> device);
  void watchOutput();
  void outputLost(const std::string& reason);
  void scheduleReopen();
  void tryReopen();
  void openFinished(const std::shared_ptr<Opening>& opening);
  void tellOutput(AudioOutputEvent event);

  Options _options;
  Loop* _loop;
  AudioPathResolver _resolver;
  Mixer _mixer;
  DecodeWorkers _workers;
  std::shared_ptr<AudioDevice> _device;
  std::shared_ptr<OutputDevice> _output;  // _device, when it is a real output
  // The output asked for by openOutput; none asked for (players only, offline) leaves the
  // silent clock alone.
  bool _wantOutput = false;
  AudioDeviceSettings _wanted;
  std::string _reopenName;  // the output that went away, tried first
  std::optional<AudioOutputEvent> _problem;
  Listeners<AudioOutputEvent> _outputEvents;
  std::shared_ptr<Mailbox> _mailbox;
  std::shared_ptr<Opening> _opening;
  // Where openOutput's own open stands: its answer is due, or overdue (told as missing and
  // still awaited). A reopen is neither.
  enum class FirstAnswer { none, due, overdue };
  FirstAnswer _firstAnswer = FirstAnswer::none;
  Timer _overdueTimer;
  std::size_t _reopenTries = 0;
  Timer _reopenTimer;
  Timer _watchTimer;
  std::uint64_t _watchedCallbacks = 0;
  std::chrono::steady_clock::time_point _lastCallbackSeen;
  // Until when a silence of the output is judged by kSettleStallBound (a reopen's window).
  std::chrono::steady_clock::time_point _settleUntil;
  std::uint64_t _starvedAtOpen = 0;
  std::uint64_t _nextSeq = 1;
  std::uint32_t _nextGeneration = 1;
  std::deque<MixerCommand> _overflow;

  enum class SlotUse { free, used, retiring };
  std::array<SlotUse, Mixer::kMaxVoices> _use{};
  std::array<std::uint32_t, Mixer::kMaxVoices> _generation{};
  std::array<std::weak_ptr<VoiceListener>, Mixer::kMaxVoices> _owners{};
  std::array<std::shared_ptr<SoundStream>, Mixer::kMaxVoices> _retiring{};
  std::array<std::vector<std::shared_ptr<const VolumeProgram>>, Mixer::kMaxVoices> _retiringPrograms{};
  std::vector<std::pair<VoiceListener*, std::weak_ptr<VoiceListener>>> _active;
  Timer _pumpTimer;
};

}  // namespace corvane
