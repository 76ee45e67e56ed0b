#include "platform/audio/output_host.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_device.h"
#include "platform/audio/portaudio_device.h"
#include "platform/audio/sound_host_link.h"
#include "platform/audio/sound_host_ring.h"

namespace corvane {

namespace {

// What the device plays: the frames the application put in the ring. The device's thread.
class RingSource final : public RenderSource {
 public:
  explicit RingSource(SoundHostRing& ring) : _ring(ring) {}

  void render(float* out, int frames) noexcept override {
    const std::uint64_t read = _ring.read.load(std::memory_order_relaxed);
    const std::uint64_t avail = _ring.written.load(std::memory_order_acquire) - read;
    const int n = static_cast<int>(std::min<std::uint64_t>(avail, static_cast<std::uint64_t>(std::max(0, frames))));
    for (int i = 0; i < n; ++i) {
      const std::size_t slot = static_cast<std::size_t>((read + static_cast<std::uint64_t>(i)) & (SoundHostRing::kCapacity - 1)) * 2;
      out[2 * i] = _ring.frames[slot];
      out[2 * i + 1] = _ring.frames[slot + 1];
    }
    if (n < frames) std::memset(out + 2 * n, 0, static_cast<std::size_t>(frames - n) * 2 * sizeof(float));
    // A short ring before the producer's first fill is the start, not a late buffer.
    if (n < frames && _filled) _ring.late.fetch_add(1, std::memory_order_relaxed);
    if (n > 0) _filled = true;
    _ring.read.store(read + static_cast<std::uint64_t>(n), std::memory_order_release);
    _ring.period.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
    _ring.cycles.fetch_add(1, std::memory_order_release);
    wakeSoundHostProducer(_ring);
  }

 private:
  SoundHostRing& _ring;
  bool _filled = false;
};

}  // namespace

int runOutputHost(const std::vector<std::string>& args) {
  const int control = kSoundHostControlFd;
  void* mapped = ::mmap(nullptr, sizeof(SoundHostRing), PROT_READ | PROT_WRITE, MAP_SHARED, kSoundHostRingFd, 0);
  if (mapped == MAP_FAILED || static_cast<SoundHostRing*>(mapped)->magic != SoundHostRing::kMagic) {
    sendSoundHostMessage(control, {"fail", "the sound host got no shared ring"});
    return 1;
  }
  auto& ring = *static_cast<SoundHostRing*>(mapped);
  AudioDeviceSettings settings;
  settings.deviceName = args.size() > 0 ? args[0] : std::string();
  settings.sampleRate = args.size() > 1 ? soundHostNumber(args[1]) : 48000;
  settings.framesPerBuffer = args.size() > 2 ? soundHostNumber(args[2]) : 0;
  std::string error;
  auto device = openLocalOutputDevice(settings, &error);
  if (!device) {
    sendSoundHostMessage(control, {"fail", error});
    return 0;
  }
  RingSource source(ring);
  device->connectSource(source);
  sendSoundHostMessage(control, {"ready", std::to_string(device->sampleRate()), std::to_string(device->periodFrames()),
                                 device->description(), device->reopenName()});
  // Until the application lets go or the device stops by itself. The device is looked at
  // here, off any audio thread.
  for (;;) {
    pollfd p{control, POLLIN, 0};
    const int rc = ::poll(&p, 1, 50);
    if (rc > 0) {
      auto message = readSoundHostMessage(control);
      if (!message || (*message)[0] == "quit") break;
    }
    if (auto reason = device->failure()) {
      const bool server = reason->find("JACK server") != std::string::npos;
      sendSoundHostMessage(control, {"gone", server ? "server" : "stream", *reason});
      // A client of a dead server is not closed: the process ends with it.
      return 0;
    }
  }
  // A stop that the driver holds up is not waited for: the process ends anyway.
  if (device->stopWithin(std::chrono::milliseconds(300))) releaseLocalAudio();
  return 0;
}

}  // namespace corvane
