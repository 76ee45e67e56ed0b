#include "platform/audio/portaudio_device.h"

#include <portaudio.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/audio/jack_device.h"
#include "platform/audio/sound_server.h"

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#define CORVANE_HAVE_ALSA 1
#endif

namespace corvane {

namespace {

#ifdef CORVANE_HAVE_ALSA
// ALSA prints every PCM it fails to probe (dmix, surround, ...) while PortAudio lists
// devices; on a machine without cards that is a screenful of noise per open.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// PortAudio's library state (its list of open streams) is not safe across threads: the
// host's watch asks its stream's state on the host's main thread while a close runs on a
// thread of its own, so every call into it takes this lock. A call that never returns (a
// driver that hangs) holds only this host, which the application then kills.
std::timed_mutex& portAudioMutex() {
  static auto* mutex = new std::timed_mutex();
  return *mutex;
}
constexpr auto kPortAudioBusyBound = std::chrono::seconds(3);

struct Candidate {
  PaDeviceIndex index = -1;
  std::string name;
  std::string label;
  bool jack = false;
  int channels = 0;
  double latency = 0;
  double defaultRate = 0;
};

std::string deviceLabel(PaDeviceIndex index) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
  const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
  return std::string(info ? info->name : "?") + " (" + (api ? api->name : "?") + ")";
}

std::vector<Candidate> candidates(const std::string& name) {
  std::vector<Candidate> out;
  auto add = [&](PaDeviceIndex index) {
    if (index < 0) return;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (!info || info->maxOutputChannels < 1) return;
    for (auto& c : out) {
      if (c.index == index) return;
    }
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    out.push_back({index, info->name, deviceLabel(index), api && api->type == paJACK, info->maxOutputChannels,
                   info->defaultLowOutputLatency, info->defaultSampleRate});
  };
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (!name.empty()) {
    // The exact name first, then the host-qualified label, then any device whose name holds it.
    for (PaDeviceIndex i = 0; i < count; ++i) {
      if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && name == info->name) add(i);
    }
    for (PaDeviceIndex i = 0; i < count; ++i) {
      if (deviceLabel(i) == name) add(i);
    }
    for (PaDeviceIndex i = 0; i < count; ++i) {
      if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && std::string(info->name).find(name) != std::string::npos) add(i);
    }
    return out;
  }
  add(Pa_GetDefaultOutputDevice());
  for (PaHostApiIndex h = 0; h < Pa_GetHostApiCount(); ++h) {
    if (const PaHostApiInfo* api = Pa_GetHostApiInfo(h)) add(api->defaultOutputDevice);
  }
  return out;
}

}  // namespace

// The audio thread's entry: the gate, nothing else.
struct PortAudioCallback {
  static int run(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags statusFlags, void* gate) {
    static_cast<RenderGate*>(gate)->render(static_cast<float*>(output), static_cast<int>(frames),
                                           (statusFlags & paOutputUnderflow) != 0);
    return paContinue;
  }
  // PortAudio's thread: the stream will not call again (a driver error, an unplugged card).
  static void finished(void* gate) { static_cast<RenderGate*>(gate)->fail("the output stream ended"); }
};

std::unique_ptr<OutputDevice> openLocalOutputDevice(const AudioDeviceSettings& settings, std::string* error) {
  auto fail = [&](std::string text) -> std::unique_ptr<OutputDevice> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  // PortAudio's JACK host opens a client of its own in Pa_Initialize: the whole open is one
  // turn into the sound server's library, taken before PortAudio's own lock (every path
  // takes them in this order). A host opens once and ends with its output, so PortAudio is
  // never terminated: its JACK client goes with the process, which is the one close of a
  // client that cannot race libjack's teardown.
  auto turn = SoundServerTurn::take(kPortAudioBusyBound);
  if (!turn.owns_lock()) return fail("the sound server is busy with another of our clients");
  std::unique_lock lock(portAudioMutex(), std::defer_lock);
  if (!lock.try_lock_for(kPortAudioBusyBound)) return fail("the audio system is busy");
#ifdef CORVANE_HAVE_ALSA
  snd_lib_error_set_handler(&quietAlsa);
#endif
  PaError rc = Pa_Initialize();
  if (rc != paNoError) return fail(std::string("audio system unavailable: ") + Pa_GetErrorText(rc));

  const auto list = candidates(settings.deviceName);
  if (list.empty()) {
    return fail(settings.deviceName.empty() ? "no audio output device found"
                                            : "audio output device not found: " + settings.deviceName);
  }
  std::string reasons;
  auto note = [&](const std::string& reason) {
    if (!reasons.empty()) reasons += "; ";
    reasons += reason;
  };
  for (const auto& c : list) {
    if (c.jack) {
      std::string why;
      if (auto device = JackAudioDevice::open(c.name, c.label, &why)) {
        if (error) error->clear();
        return device;
      }
      note(why);
      continue;
    }
    if (c.channels < 2) {
      note(c.label + ": not a stereo output");
      continue;
    }
    PaStreamParameters out{};
    out.device = c.index;
    out.channelCount = 2;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = c.latency;
    std::unique_ptr<PortAudioDevice> device(new PortAudioDevice(c.label, c.name));
    PaStream* stream = nullptr;
    const unsigned long frames = settings.framesPerBuffer > 0 ? static_cast<unsigned long>(settings.framesPerBuffer)
                                                              : paFramesPerBufferUnspecified;
    // The rate asked for where the device can choose; else the one it offers.
    double rate = settings.sampleRate > 0 ? settings.sampleRate : 48000;
    rc = Pa_OpenStream(&stream, nullptr, &out, rate, frames, paNoFlag, &PortAudioCallback::run, device->_gate.get());
    if (rc == paInvalidSampleRate && c.defaultRate > 0 && c.defaultRate != rate) {
      rate = c.defaultRate;
      rc = Pa_OpenStream(&stream, nullptr, &out, rate, frames, paNoFlag, &PortAudioCallback::run, device->_gate.get());
    }
    if (rc == paNoError) {
      if (const PaStreamInfo* info = Pa_GetStreamInfo(stream); info && info->sampleRate > 0) rate = info->sampleRate;
      device->_rate = static_cast<int>(rate + 0.5);
      device->_period = frames == paFramesPerBufferUnspecified ? 0 : static_cast<int>(frames);
      Pa_SetStreamFinishedCallback(stream, &PortAudioCallback::finished);
      rc = Pa_StartStream(stream);
      if (rc == paNoError) {
        // The stream holds PortAudio's initialisation until its close.
        device->_stream = stream;
        if (error) error->clear();
        return device;
      }
      Pa_CloseStream(stream);
    }
    note(c.label + ": " + Pa_GetErrorText(rc));
  }
  return fail("no audio output could be opened: " + reasons);
}

PortAudioDevice::~PortAudioDevice() { stop(); }

std::optional<std::string> PortAudioDevice::failure() const {
  if (auto reason = OutputDevice::failure()) return reason;
  if (!_stream) return std::nullopt;
  std::unique_lock lock(portAudioMutex(), std::defer_lock);
  // A close under way holds the lock; it says itself how the stream ended.
  if (!lock.try_lock_for(std::chrono::milliseconds(10))) return std::nullopt;
  const PaError active = Pa_IsStreamActive(static_cast<PaStream*>(_stream));
  if (active == 1) return std::nullopt;
  if (active < 0) return std::string("the output stream failed: ") + Pa_GetErrorText(active);
  return std::string("the output stream stopped");
}

std::function<void()> PortAudioDevice::takeCloser() {
  auto* stream = static_cast<PaStream*>(std::exchange(_stream, nullptr));
  if (!stream) return {};
  return [stream] {
    auto turn = SoundServerTurn::takeWhenFree();
    std::lock_guard lock(portAudioMutex());
    Pa_StopStream(stream);  // returns once the callback has run its last time
    Pa_CloseStream(stream);
  };
}

void releaseLocalAudio() {
  auto turn = SoundServerTurn::take(std::chrono::milliseconds(300));
  if (!turn.owns_lock()) return;
  std::unique_lock lock(portAudioMutex(), std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(300)) || soundServerDeaths() != 0) return;
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  const PaHostApiInfo* api = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
  if (api && api->deviceCount > 0 && !jackServerAnswers(std::chrono::milliseconds(300))) return;
  Pa_Terminate();
}

}  // namespace corvane
