/*
 * Plays the mixer through a separate host process that owns the sound card, with a shared-memory
 * ring between them. open() maps the ring, spawns the host, waits for its answer, then starts two
 * threads: one pulls frames through the gate, converts them to the device's rate and writes them
 * to the ring, the other listens for the host's end. Both work on one Link, which the closer takes
 * over at stop, so a close that hangs keeps what it uses.
 */
#include "platform/audio/hosted_output_device.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/audio/portaudio_device.h"
#include "platform/audio/sound_host_link.h"
#include "platform/audio/sound_host_ring.h"

namespace corvane {

namespace {

// Frames the producer renders from the mixer in one go.
constexpr int kChunkFrames = 512;

// Returns at once if the word no longer equals `seen`. The futex is not the process-private kind,
// since the ring is shared with the host. The 50 ms timeout lets the producer recheck its state
// without a wake.
void waitForWake(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  timespec timeout{0, 50'000'000};
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

// The mixer's sound at the device's rate. The producer's thread only.
class RateConverter {
 public:
  ~RateConverter() { swr_free(&_swr); }
  // Frames at `to` for `frames` frames at `from`; the output may lag the input by the
  // filter's few frames, which the producer's fill takes up.
  int convert(const float* in, int frames, int from, int to, std::vector<float>& out) {
    // Rebuilt on any rate change, which drops the filter's history. A failed setup leaves `_swr`
    // null, so the next call tries again.
    if (!_swr || from != _from || to != _to) {
      swr_free(&_swr);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&_swr, &stereo, AV_SAMPLE_FMT_FLT, to, &stereo, AV_SAMPLE_FMT_FLT, from, 0, nullptr) < 0 ||
          swr_init(_swr) < 0) {
        swr_free(&_swr);
        return 0;
      }
      _from = from;
      _to = to;
    }
    // An upper bound that counts input still buffered in the resampler. `out` only grows, so
    // steady playback soon stops allocating.
    const int capacity = static_cast<int>(swr_get_out_samples(_swr, frames)) + 16;
    if (out.size() < static_cast<std::size_t>(capacity) * 2) out.resize(static_cast<std::size_t>(capacity) * 2);
    auto* outPtr = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* inPtr = reinterpret_cast<const std::uint8_t*>(in);
    return std::max(0, swr_convert(_swr, &outPtr, capacity, &inPtr, frames));
  }

 private:
  SwrContext* _swr = nullptr;
  int _from = 0;
  int _to = 0;
};

}  // namespace

// Everything the producer, the reader and a close left running share.
struct HostedOutputDevice::Link {
  std::unique_ptr<SoundHostProcess> host;
  SoundHostRing* ring = nullptr;
  std::shared_ptr<RenderGate> gate;
  std::shared_ptr<std::atomic<int>> sourceRate;
  int deviceRate = 0;
  std::atomic<bool> stopping{false};
  std::thread producer;
  std::thread reader;

  // The producer and the closer use the ring, so the last reference may only go once both threads
  // are joined.
  ~Link() {
    if (ring) ::munmap(ring, sizeof(SoundHostRing));
  }

  // Keeps the ring a few periods ahead of the device.
  void produce() {
    // As urgent as the device's own thread where the system lets us; the rest is the same.
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) / 2);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::vector<float> mixed(static_cast<std::size_t>(kChunkFrames) * 2);
    std::vector<float> converted;
    RateConverter converter;
    while (!stopping.load(std::memory_order_acquire)) {
      // Read before the fill level: a wake that lands between this load and the wait changes the
      // word, and the wait returns immediately instead of sleeping through it.
      const std::uint32_t seen = ring->wake.load(std::memory_order_acquire);
      const std::uint64_t fill = ring->written.load(std::memory_order_relaxed) - ring->read.load(std::memory_order_acquire);
      const std::uint64_t period = std::max<std::uint32_t>(ring->period.load(std::memory_order_relaxed), 64);
      // Two device periods, at least 256 frames and at most half the ring: a period of 64 gives
      // 256, and one of 1024 gives 2048 if the ring's half allows it. A larger target would add
      // latency.
      const std::uint64_t target = std::min<std::uint64_t>(SoundHostRing::kCapacity / 2, std::max<std::uint64_t>(2 * period, 256));
      if (fill >= target) {
        waitForWake(ring->wake, seen);
        continue;
      }
      const int from = sourceRate->load(std::memory_order_acquire);
      const int want = static_cast<int>(std::min<std::uint64_t>(target - fill, kChunkFrames));
      // The rate is 0 until a mixer is connected; the gate gives silence then, which needs no
      // conversion.
      if (from <= 0 || from == deviceRate) {
        gate->render(mixed.data(), want, false);
        write(mixed.data(), want);
      } else {
        // Input frames for `want` output frames, rounded up: 256 frames at 48000 from a 44100
        // mixer take 236. If the clamp to the buffer's 512 cuts it short, the next pass fills the
        // rest.
        const int in = std::clamp(static_cast<int>((static_cast<std::int64_t>(want) * from + deviceRate - 1) / deviceRate), 1,
                                  kChunkFrames);
        gate->render(mixed.data(), in, false);
        write(converted.data(), converter.convert(mixed.data(), in, from, deviceRate, converted));
      }
    }
  }

  void write(const float* frames, int count) {
    std::uint64_t at = ring->written.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i, ++at) {
      // The counters run on without wrapping to the ring's size; the mask picks the slot, which
      // requires a power-of-two capacity.
      const std::size_t slot = static_cast<std::size_t>(at & (SoundHostRing::kCapacity - 1)) * 2;
      ring->frames[slot] = frames[2 * i];
      ring->frames[slot + 1] = frames[2 * i + 1];
    }
    // Released after the samples, so a reader that acquires the new count also sees the frames
    // behind it.
    ring->written.store(at, std::memory_order_release);
  }

  // Hears the host say why it stopped, or its end.
  void listen() {
    while (auto message = readSoundHostMessage(host->fd())) {
      if (!message->empty() && (*message)[0] == "gone") {
        gate->fail(message->size() > 1 && (*message)[1] == "server" ? "the JACK server shut down" : "the output stream ended");
      }
    }
    // The gate keeps the first reason it is given, so this one shows only if no "gone" message
    // came before. It stores the bare pointer, hence string literals.
    gate->fail("the sound host ended");
  }
};

std::unique_ptr<HostedOutputDevice> HostedOutputDevice::open(const AudioDeviceSettings& settings, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<HostedOutputDevice> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  auto link = std::make_shared<Link>();
  const int ringFd = ::memfd_create("corvane-output-ring", MFD_CLOEXEC);
  if (ringFd < 0) return fail(std::string("no shared memory for the sound output: ") + std::strerror(errno));
  void* mapped = MAP_FAILED;
  if (::ftruncate(ringFd, sizeof(SoundHostRing)) == 0) {
    mapped = ::mmap(nullptr, sizeof(SoundHostRing), PROT_READ | PROT_WRITE, MAP_SHARED, ringFd, 0);
  }
  if (mapped == MAP_FAILED) {
    ::close(ringFd);
    return fail(std::string("no shared memory for the sound output: ") + std::strerror(errno));
  }
  // Constructed before the spawn, so the host never maps a ring without its initial values.
  link->ring = new (mapped) SoundHostRing();
  const int rate = settings.sampleRate > 0 ? settings.sampleRate : 48000;
  std::string why;
  link->host = SoundHostProcess::spawn(
      {"output", settings.deviceName, std::to_string(rate), std::to_string(std::max(0, settings.framesPerBuffer))}, ringFd, &why);
  ::close(ringFd);
  if (!link->host) return fail(why);

  std::vector<std::string> answer;
  const auto got = link->host->receive(answer, kAnswerBound);
  if (got == SoundHostProcess::Got::timeout) {
    return fail("the audio output did not answer within " + std::to_string(kAnswerBound.count()) + " ms");
  }
  if (got == SoundHostProcess::Got::closed || answer.empty()) return fail("the sound host ended before it answered");
  if (answer[0] == "fail") return fail(answer.size() > 1 ? answer[1] : "no audio output could be opened");
  // A good answer is "ready", rate, period, label and reopen name.
  if (answer[0] != "ready" || answer.size() < 5 || soundHostNumber(answer[1]) <= 0) {
    return fail("the sound host answered what it should not");
  }
  link->deviceRate = soundHostNumber(answer[1]);
  std::unique_ptr<HostedOutputDevice> device(new HostedOutputDevice(answer[3], answer[4], link));
  device->_rate = link->deviceRate;
  device->_period = soundHostNumber(answer[2]);
  // Set before the threads start, since both use the gate and the producer the rate. connect()
  // later reaches the producer through these same objects.
  link->gate = device->_gate;
  link->sourceRate = device->_sourceRate;
  // The threads get a bare pointer: a shared one would let a thread hold alive the Link that must
  // join it. The closer holds the reference until both are joined.
  link->producer = std::thread([link = link.get()] { link->produce(); });
  link->reader = std::thread([link = link.get()] { link->listen(); });

  // A client that its server never runs would leave every GO silent under a "back".
  const auto until = std::chrono::steady_clock::now() + kFirstCyclesBound;
  // No mixer is connected yet, so these cycles play silence. Returning a failure here destroys the
  // device, which stops the host and both threads.
  while (link->ring->cycles.load(std::memory_order_acquire) < kFirstCycles) {
    if (device->failure()) return fail(answer[3] + ": " + *device->failure());
    if (std::chrono::steady_clock::now() >= until) return fail(answer[3] + ": the sound server did not run our client");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (error) error->clear();
  return device;
}

HostedOutputDevice::HostedOutputDevice(std::string label, std::string name, std::shared_ptr<Link> link)
    : OutputDevice(std::move(label), std::move(name)), _link(std::move(link)) {}

// Stopped here because takeCloser() is virtual and can no longer be reached from the base
// destructor.
HostedOutputDevice::~HostedOutputDevice() { stop(); }

std::uint64_t HostedOutputDevice::lateBuffers() const {
  // The host counts its late buffers in the ring; `_link` is null once the closer has taken it.
  return OutputDevice::lateBuffers() + (_link ? _link->ring->late.load(std::memory_order_relaxed) : 0);
}

std::function<void()> HostedOutputDevice::takeCloser() {
  auto link = std::move(_link);
  if (!link) return {};
  return [link] {
    // Set before the wake, so the woken producer sees it and leaves its loop. The host is stopped
    // before the joins because the reader blocks until the host's end of the connection closes.
    link->stopping.store(true, std::memory_order_release);
    wakeSoundHostProducer(*link->ring);
    // Killed when it does not end by itself: a host inside a frozen server's call never will.
    link->host->stop(std::chrono::milliseconds(300));
    if (link->producer.joinable()) link->producer.join();
    if (link->reader.joinable()) link->reader.join();
  };
}

std::unique_ptr<OutputDevice> openOutputDevice(const AudioDeviceSettings& settings, std::string* error) {
  return HostedOutputDevice::open(settings, error);
}

}  // namespace corvane
