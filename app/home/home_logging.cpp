// The ring-log helpers and the command flash.
#include <nlohmann/json.hpp>

#include "app/home/corvane_home_page_state.h"

namespace corvane {

void CorvaneHomePageState::logI(std::string_view tag, std::string_view message, const Json* ctx) {
  _ringLogger.log(LogLevel::info, tag, message, ctx);
}

void CorvaneHomePageState::logW(std::string_view tag, std::string_view message) {
  _ringLogger.log(LogLevel::warn, tag, message, nullptr);
}

void CorvaneHomePageState::logE(std::string_view tag, std::string_view message, const Json* ctx) {
  _ringLogger.log(LogLevel::error, tag, message, ctx);
}

void CorvaneHomePageState::logCueError(std::string_view tag, std::string_view message,
                                       const std::optional<std::string>& id) {
  if (id) {
    const Json ctx = *id;
    _ringLogger.log(LogLevel::error, tag, message, &ctx);
  } else {
    _ringLogger.log(LogLevel::error, tag, message, nullptr);
  }
}

void CorvaneHomePageState::showCommandFlash(HomeCommandFlashType type) {
  if (!_f.settings.flashOnGo || !_mounted) return;
  _f.flashVisible = true;
  _f.flashType = type;
  requestRebuild();
  // A flash during another takes the new type and lasts its full 180 ms from now.
  _f.flashTimer.cancel();
  _f.flashTimer = afterAlive(kFlashMs, [this] {
    _f.flashTimer = {};
    if (!_mounted) return;
    _f.flashVisible = false;
    requestRebuild();
  });
}

}  // namespace corvane
