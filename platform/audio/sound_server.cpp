#include "platform/audio/sound_server.h"

#include <jack/jack.h>

#include <atomic>
#include <utility>

namespace corvane {

namespace {

// Never destroyed: a close abandoned at exit may still hold it while the statics go.
std::recursive_timed_mutex& turnMutex() {
  static auto* mutex = new std::recursive_timed_mutex();
  return *mutex;
}

std::atomic<std::uint64_t> gDeaths{0};
// When the outermost holder took the turn (steady nanoseconds); 0 while it is free.
std::atomic<std::int64_t> gHeldSince{0};
// How deep this thread is inside the turn.
thread_local int tDepth = 0;

std::int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() |
         1;  // never 0, which means free
}

void quietJack(const char*) {}

}  // namespace

SoundServerTurn SoundServerTurn::take(std::chrono::milliseconds bound) {
  if (!turnMutex().try_lock_for(bound)) return SoundServerTurn(false);
  if (tDepth++ == 0) gHeldSince.store(nowNanos(), std::memory_order_release);
  return SoundServerTurn(true);
}

SoundServerTurn SoundServerTurn::takeWhenFree() {
  turnMutex().lock();
  if (tDepth++ == 0) gHeldSince.store(nowNanos(), std::memory_order_release);
  return SoundServerTurn(true);
}

SoundServerTurn::SoundServerTurn(SoundServerTurn&& other) noexcept : _owns(std::exchange(other._owns, false)) {}

SoundServerTurn::~SoundServerTurn() {
  if (!_owns) return;
  if (--tDepth == 0) gHeldSince.store(0, std::memory_order_release);
  turnMutex().unlock();
}

bool SoundServerTurn::heldLongerThan(std::chrono::milliseconds bound) {
  const std::int64_t since = gHeldSince.load(std::memory_order_acquire);
  return since != 0 && nowNanos() - since > std::chrono::duration_cast<std::chrono::nanoseconds>(bound).count();
}

std::uint64_t soundServerDeaths() { return gDeaths.load(std::memory_order_acquire); }

void noteSoundServerDied() noexcept { gDeaths.fetch_add(1, std::memory_order_acq_rel); }

void silenceJack() {
  static const bool once = [] {
    jack_set_error_function(&quietJack);
    jack_set_info_function(&quietJack);
    return true;
  }();
  (void)once;
}

bool jackServerAnswers(std::chrono::milliseconds bound) {
  silenceJack();
  auto turn = SoundServerTurn::take(bound);
  if (!turn.owns_lock()) return false;
  const std::uint64_t deaths = soundServerDeaths();
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("corvane-probe", JackNoStartServer, &status);
  if (!probe) return false;
  // A server that died meanwhile took the probe with it; it is left unclosed.
  if (soundServerDeaths() == deaths) jack_client_close(probe);
  return true;
}

}  // namespace corvane
