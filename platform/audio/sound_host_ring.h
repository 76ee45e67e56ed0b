#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corvane {

// The memory the application and its sound host share for one output: a ring of stereo
// frames that the application's producer fills at the device's rate and the host's device
// callback empties. One writer and one reader, each its own counter; the counters only grow,
// so a full ring and an empty one never look alike. The host wakes the producer through
// `wake` (a futex word) after every read, so the producer renders just as fast as the
// device plays.
struct SoundHostRing {
  static constexpr std::uint32_t kMagic = 0x434f5231;  // "COR1"
  // Frames; a power of two, far above any fill the producer keeps (a few periods).
  static constexpr std::uint32_t kCapacity = 16384;

  std::uint32_t magic = kMagic;
  // The producer's: frames written since the start.
  std::atomic<std::uint64_t> written{0};
  // The device's: frames read since the start, process cycles, and cycles that found the
  // ring short after the first one that found it filled.
  std::atomic<std::uint64_t> read{0};
  std::atomic<std::uint64_t> cycles{0};
  std::atomic<std::uint64_t> late{0};
  // The frames the device asked for last (its period, which a server may change).
  std::atomic<std::uint32_t> period{0};
  std::atomic<std::uint32_t> wake{0};
  float frames[kCapacity * 2] = {};

  static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the ring is shared between processes");
  static_assert((kCapacity & (kCapacity - 1)) == 0);
};

// Any thread of either process, the device's callback included (a futex wake neither locks
// nor waits): the ring moved, and the producer may fill it again.
inline void wakeSoundHostProducer(SoundHostRing& ring) noexcept {
  ring.wake.fetch_add(1, std::memory_order_acq_rel);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&ring.wake), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// The ring's file descriptors in the host process: what the application hands over at spawn.
constexpr int kSoundHostControlFd = 3;
constexpr int kSoundHostRingFd = 4;

}  // namespace corvane
