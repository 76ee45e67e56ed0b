#include "platform/audio/sound_server.h"

#include <jack/jack.h>

#include <atomic>

namespace corvane {

namespace {

// Never destroyed: a close abandoned at exit may still hold it while the statics go.
std::recursive_timed_mutex& turnMutex() {
  static auto* mutex = new std::recursive_timed_mutex();
  return *mutex;
}

std::atomic<std::uint64_t> gDeaths{0};

void quietJack(const char*) {}

}  // namespace

std::unique_lock<std::recursive_timed_mutex> SoundServerTurn::take(std::chrono::milliseconds bound) {
  std::unique_lock lock(turnMutex(), std::defer_lock);
  (void)lock.try_lock_for(bound);
  return lock;
}

std::unique_lock<std::recursive_timed_mutex> SoundServerTurn::takeWhenFree() {
  return std::unique_lock(turnMutex());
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
