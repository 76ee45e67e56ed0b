/*
 * Drives the keep-awake switch from an "in use" question asked on each refresh(). Use switches it
 * on at once and cancels a pending release; the end of use only starts a timer, which asks again
 * before switching off. _enabled records what was last requested, not what the platform confirmed.
 */
#include "app/shell/wakelock_controller.h"

#include <mutex>

#include "base/async.h"
#include "platform/api/keep_awake.h"

namespace corvane {

namespace {
std::mutex gKeepAwakeMutex;
std::shared_ptr<KeepAwake> gKeepAwake;

// refresh() does not wait for the platform, and a failure to switch is not its business:
// it must not surface as an uncaught error.
Task<void> switchQuietly(WakelockController::Toggle toggle, bool on) {
  try {
    co_await toggle(on);
  } catch (...) {
  }
}
}  // namespace

void WakelockController::setDefaultKeepAwake(std::shared_ptr<KeepAwake> keepAwake) {
  std::lock_guard lock(gKeepAwakeMutex);
  gKeepAwake = std::move(keepAwake);
}

Task<void> WakelockController::defaultToggle(bool enabled) {
  std::shared_ptr<KeepAwake> keepAwake;
  {
    // Only the pointer is copied under the lock. The lock is gone before the co_await, and the
    // copy keeps the object alive even if the default is replaced meanwhile.
    std::lock_guard lock(gKeepAwakeMutex);
    keepAwake = gKeepAwake;
  }
  if (keepAwake) co_await keepAwake->setEnabled(enabled);
}

WakelockController::WakelockController(Loop& loop, Options options) : _loop(loop), _options(std::move(options)) {
  if (!_options.toggle) _options.toggle = &WakelockController::defaultToggle;
  if (!_options.isInUse) _options.isInUse = [] { return false; };
}

WakelockController::~WakelockController() {
  _releaseTimer.cancel();
}

void WakelockController::log(const std::string& line) {
  if (_options.log) _options.log(line);
}

void WakelockController::switchWithoutWaiting(bool on) {
  spawn(switchQuietly(_options.toggle, on));
}

void WakelockController::refresh() {
  if (_options.isInUse()) {
    _releaseTimer.cancel();
    _releaseTimer = {};
    if (!_enabled) {
      // Set before the switch starts, so further refreshes during use do not request it again.
      _enabled = true;
      switchWithoutWaiting(true);
      log("Ativado (recurso ao vivo em uso)");
    }
    return;
  }
  // A running timer is left alone, so repeated refreshes do not postpone the release: idle at 0 s
  // and refreshed at 10 s, it still fires at 30 s.
  if (!_enabled || _releaseTimer.isActive()) return;
  _releaseTimer = _loop.after(_options.idleTimeoutMs, [this] {
    _releaseTimer = {};
    if (_options.isInUse()) return;
    if (!_enabled) return;
    _enabled = false;
    switchWithoutWaiting(false);
    log("Desativado (30s sem áudio)");
  });
}

Task<void> WakelockController::release() {
  _releaseTimer.cancel();
  _releaseTimer = {};
  if (!_enabled) co_return;
  _enabled = false;
  // Awaited directly, so unlike in refresh() a failed switch reaches the caller.
  co_await _options.toggle(false);
}

}  // namespace corvane
