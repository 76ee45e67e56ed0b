/*
 * Sets up one mixer runtime from the plugin's options and leaves output handling and player
 * creation to work on it. Every player made here is given that same runtime, so they share its
 * output. The factories at the end differ in how the loop is supplied: not at all, borrowed, or
 * shared.
 */
#include "platform/audio/mixer_audio_plugin.h"

#include "platform/audio/mixer_audio_player.h"
#include "platform/audio/mixer_runtime.h"

namespace corvane {

MixerAudioPlugin::MixerAudioPlugin(Options options) {
  MixerRuntime::Options o;
  o.loop = options.loop;
  o.sharedLoop = std::move(options.sharedLoop);
  o.assetsFolder = std::move(options.assetsFolder);
  o.decodeThreads = options.decodeThreads;
  o.openDevice = std::move(options.openDevice);
  _runtime = std::make_shared<MixerRuntime>(std::move(o));
}

// The runtime is held by shared pointer and also handed to players, so dropping the plugin's
// reference need not end it.
MixerAudioPlugin::~MixerAudioPlugin() = default;

bool MixerAudioPlugin::openOutput(const AudioDeviceSettings& settings, std::string* error) {
  return _runtime->openOutput(settings, error);
}

std::unique_ptr<PlatformAudioPlayer> MixerAudioPlugin::createPlayer() {
  // Asked for before the player exists; no result is looked at, so a player is returned whatever
  // came of the device.
  _runtime->ensureDevice();
  return std::make_unique<MixerAudioPlayer>(_runtime);
}

std::uint64_t MixerAudioPlugin::underrunCount() const { return _runtime->underrunCount(); }

Subscription MixerAudioPlugin::onOutputEvent(std::function<void(const AudioOutputEvent&)> fn) {
  return _runtime->onOutputEvent(std::move(fn));
}

std::optional<AudioOutputEvent> MixerAudioPlugin::outputProblem() const { return _runtime->outputProblem(); }

std::shared_ptr<OfflineAudioDevice> MixerAudioPlugin::openOfflineOutput(int sampleRate, int framesPerBuffer) {
  return _runtime->openOffline(sampleRate, framesPerBuffer);
}

std::string MixerAudioPlugin::outputDescription() const { return _runtime->outputDescription(); }

std::shared_ptr<AudioPlaybackPlugin> makeMixerAudioPlugin(std::string assetsFolder) {
  MixerAudioPlugin::Options o;
  o.assetsFolder = std::move(assetsFolder);
  return std::make_shared<MixerAudioPlugin>(std::move(o));
}

std::shared_ptr<MixerAudioPlugin> makeMixerAudioPlugin(std::string assetsFolder, Loop& loop) {
  MixerAudioPlugin::Options o;
  // Only the address is kept, so the caller must keep this loop alive for as long as the runtime
  // uses it.
  o.loop = &loop;
  o.assetsFolder = std::move(assetsFolder);
  return std::make_shared<MixerAudioPlugin>(std::move(o));
}

std::shared_ptr<MixerAudioPlugin> makeMixerAudioPlugin(std::string assetsFolder, std::shared_ptr<Loop> loop) {
  MixerAudioPlugin::Options o;
  // The raw pointer has to be read before the move on the next line, which leaves loop null.
  o.loop = loop.get();
  o.sharedLoop = std::move(loop);
  o.assetsFolder = std::move(assetsFolder);
  return std::make_shared<MixerAudioPlugin>(std::move(o));
}

}  // namespace corvane
