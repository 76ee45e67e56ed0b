#include "platform/audio/portaudio_device.h"

#include <portaudio.h>

#include <vector>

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

struct Candidate {
  PaDeviceIndex index;
  std::string label;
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
    out.push_back({index, deviceLabel(index)});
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

// The audio thread's entry: the mixer and two counters, nothing else.
struct PortAudioCallback {
  static int run(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags statusFlags, void* self) {
    static_cast<PortAudioDevice*>(self)->onBuffer(static_cast<float*>(output), static_cast<int>(frames),
                                                  (statusFlags & paOutputUnderflow) != 0);
    return paContinue;
  }
};

std::unique_ptr<PortAudioDevice> PortAudioDevice::open(Mixer& mixer, const AudioDeviceSettings& settings,
                                                       std::string* error) {
  auto fail = [&](std::string text) -> std::unique_ptr<PortAudioDevice> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  std::unique_ptr<PortAudioDevice> device(new PortAudioDevice(mixer));
  // A fresh initialisation each time: PortAudio lists devices (a JACK server started
  // since, a card plugged in) only when it initialises.
#ifdef CORVANE_HAVE_ALSA
  snd_lib_error_set_handler(&quietAlsa);
#endif
  PaError rc = Pa_Initialize();
  if (rc != paNoError) return fail(std::string("audio system unavailable: ") + Pa_GetErrorText(rc));
  device->_initialized = true;

  const auto list = candidates(settings.deviceName);
  if (list.empty()) {
    return fail(settings.deviceName.empty() ? "no audio output device found"
                                            : "audio output device not found: " + settings.deviceName);
  }
  std::string reasons;
  for (const auto& c : list) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(c.index);
    PaStreamParameters out{};
    out.device = c.index;
    out.channelCount = 2;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = info->defaultLowOutputLatency;
    if (info->maxOutputChannels < 2) {
      if (!reasons.empty()) reasons += "; ";
      reasons += c.label + ": not a stereo output";
      continue;
    }
    PaStream* stream = nullptr;
    rc = Pa_OpenStream(&stream, nullptr, &out, settings.sampleRate,
                       settings.framesPerBuffer > 0 ? static_cast<unsigned long>(settings.framesPerBuffer)
                                                    : paFramesPerBufferUnspecified,
                       paNoFlag, &PortAudioCallback::run, device.get());
    if (rc == paNoError) {
      rc = Pa_StartStream(stream);
      if (rc == paNoError) {
        device->_stream = stream;
        device->_description = c.label;
        if (error) error->clear();
        return device;
      }
      Pa_CloseStream(stream);
    }
    if (!reasons.empty()) reasons += "; ";
    reasons += c.label + ": " + Pa_GetErrorText(rc);
  }
  return fail("no audio output could be opened: " + reasons);
}

PortAudioDevice::~PortAudioDevice() {
  stop();
  if (_initialized) Pa_Terminate();
}

void PortAudioDevice::stop() {
  if (!_stream) return;
  auto* stream = static_cast<PaStream*>(_stream);
  Pa_StopStream(stream);  // returns once the callback has run its last time
  Pa_CloseStream(stream);
  _stream = nullptr;
}

void PortAudioDevice::onBuffer(float* out, int frames, bool late) noexcept {
  if (late) _late.fetch_add(1, std::memory_order_relaxed);
  _mixer.render(out, frames);
  _callbacks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace corvane
