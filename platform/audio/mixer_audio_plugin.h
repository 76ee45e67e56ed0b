#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/loop.h"
#include "platform/api/audio_player.h"

namespace corvane {

class MixerRuntime;
class OfflineAudioDevice;
class OutputDevice;

// The audio playback plug-in over our own mixer: one output stream shared by every
// player. Loop thread only.
class MixerAudioPlugin final : public AudioPlaybackPlugin {
 public:
  struct Options {
    Loop* loop = nullptr;  // null: mainLoop(), looked up when first needed
    std::shared_ptr<Loop> sharedLoop;  // or this one, kept for the runtime's life
    std::string assetsFolder;
    unsigned decodeThreads = 2;
    // The runtime's OutputOpener; null: the system's outputs.
    std::function<std::unique_ptr<OutputDevice>(const AudioDeviceSettings&, std::string*)> openDevice;
  };
  explicit MixerAudioPlugin(Options options);
  ~MixerAudioPlugin() override;

  bool available() const override { return true; }
  bool openOutput(const AudioDeviceSettings& settings, std::string* error) override;
  std::unique_ptr<PlatformAudioPlayer> createPlayer() override;
  std::uint64_t underrunCount() const override;
  Subscription onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) override;
  std::optional<AudioOutputEvent> outputProblem() const override;

  // Drives the mixer from the caller instead of a card (tests, benchmarks).
  std::shared_ptr<OfflineAudioDevice> openOfflineOutput(int sampleRate = 48000, int framesPerBuffer = 256);
  // The device in use, for the settings screen and logs.
  std::string outputDescription() const;
  MixerRuntime& runtime() { return *_runtime; }

 private:
  std::shared_ptr<MixerRuntime> _runtime;
};

// The product's audio plug-in: sounds of kind Asset resolve in `assetsFolder`; the loop
// is the application's main loop.
std::shared_ptr<AudioPlaybackPlugin> makeMixerAudioPlugin(std::string assetsFolder);
std::shared_ptr<MixerAudioPlugin> makeMixerAudioPlugin(std::string assetsFolder, Loop& loop);
std::shared_ptr<MixerAudioPlugin> makeMixerAudioPlugin(std::string assetsFolder, std::shared_ptr<Loop> loop);

}  // namespace corvane
