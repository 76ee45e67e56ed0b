#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace corvane {

// Inside a sound host (sound_host_link.h), the output's clients of the JACK server (our own
// and PortAudio's JACK host) share one process. The client library is not safe against
// itself: a client of a server that just died unmaps that server's memory while another
// thread is inside the library, and the other thread crashes. So every call into it that
// opens, lists, connects or closes takes this turn first; the process callbacks (which may
// not lock) and the shutdown callbacks do not. A frozen server holds whoever is inside the
// library for as long as it stays frozen; everyone else waits for the turn with a bound.
class SoundServerTurn {
 public:
  // Waits at most `bound` for the turn; owns_lock() is false when the wait ran out. The same
  // thread may take it again inside (PortAudio's JACK host probes inside an open).
  static SoundServerTurn take(std::chrono::milliseconds bound);
  // For a thread of its own that may wait as long as it takes (a close handed off).
  static SoundServerTurn takeWhenFree();
  // Whether one holder has kept the turn for longer than `bound` without letting go: a live
  // server answers every call in milliseconds, so such a holder sits in a frozen server's
  // call. A close that waits for it may give up early rather than wait its whole bound.
  static bool heldLongerThan(std::chrono::milliseconds bound);
  static constexpr std::chrono::milliseconds kStuckBound{250};

  SoundServerTurn(SoundServerTurn&& other) noexcept;
  SoundServerTurn& operator=(SoundServerTurn&&) = delete;
  ~SoundServerTurn();
  bool owns_lock() const { return _owns; }

 private:
  explicit SoundServerTurn(bool owns) : _owns(owns) {}
  bool _owns = false;
};

// Deaths of the server seen by any client in this process (its shutdown callbacks), so far.
// A client opened before the last death belongs to a dead server: it is never closed
// (libjack's close of it reads the dead server's memory), and its sound host ends instead.
std::uint64_t soundServerDeaths();
// Any thread, the shutdown callbacks included: counts one death (lock-free).
void noteSoundServerDied() noexcept;

// libjack prints every refused connection (no server while we try again) to stderr.
void silenceJack();

// Whether a JACK server answers now (a short client that closes again), for the tests: the
// application asks through its hosts. Takes the turn, waiting for it at most `bound`; false
// when the turn did not come.
bool jackServerAnswers(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

}  // namespace corvane
