// The top banner and the command flash: every notice of the home screen and of the cue
// handlers.
#include "app/home/home_notices.h"

#include <algorithm>
#include <cctype>

#include "app/foundation/event_logger.h"

namespace corvane {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

NotificationType classify(const std::string& message, NoticeFlags flags) {
  if (flags.requiresUserAction) return NotificationType::urgent;
  if (flags.isError) return NotificationType::error;
  if (flags.isSuccess || message.find("✅") != std::string::npos) return NotificationType::success;
  const std::string lower = lowered(message);
  for (const char* word : {"salva", "salvo", "sucesso"}) {
    if (lower.find(word) != std::string::npos) return NotificationType::success;
  }
  return NotificationType::info;
}

}  // namespace

HomeNotices::HomeNotices(Loop& loop, EventLogger* eventLog, std::function<void()> rebuild,
                         std::function<bool()> mounted)
    : _loop(loop),
      _eventLog(eventLog),
      _rebuild(std::move(rebuild)),
      _mounted(std::move(mounted)),
      _ringLogger(eventLog) {}

HomeNotices::~HomeNotices() { cancelTimers(); }

void HomeNotices::cancelTimers() {
  _bannerTimer.cancel();
  _flashTimer.cancel();
}

Timer HomeNotices::afterAlive(Millis delay, std::function<void()> fn) {
  return _loop.after(delay, [alive = _alive.token(), fn = std::move(fn)] {
    if (alive) fn();
  });
}

void HomeNotices::show(const std::string& message, NoticeFlags flags) {
  try {
    EventLogger& log = _eventLog ? *_eventLog : EventLogger::instance();
    if (flags.isError) {
      log.error("UI.NOTIFY", message);
    } else {
      log.info("UI.NOTIFY", message);
    }
  } catch (...) {
    // A notice never fails because the log could not take it.
  }
  if (!_mounted()) return;
  _bannerTimer.cancel();
  _bannerTimer = {};
  _bannerMessage = message;
  _bannerType = classify(message, flags);
  _rebuild();
  if (flags.requiresUserAction) return;
  _bannerTimer = afterAlive(kBannerHideMs, [this] {
    _bannerTimer = {};
    if (!_mounted()) return;
    if (_outputNotice) {
      // No sound comes out: that stays on the screen under the notices that pass.
      _bannerMessage = *_outputNotice;
      _bannerType = NotificationType::urgent;
    } else {
      _bannerMessage.reset();
    }
    _rebuild();
  });
}

void HomeNotices::dismiss() {
  _bannerTimer.cancel();
  _bannerTimer = {};
  if (!_bannerMessage) return;
  _bannerMessage.reset();
  _rebuild();
}

void HomeNotices::flash(HomeCommandFlashType type) {
  if (!_mounted()) return;
  _flashVisible = true;
  _flashType = type;
  _rebuild();
  _flashTimer.cancel();
  _flashTimer = afterAlive(kFlashMs, [this] {
    _flashTimer = {};
    if (!_mounted()) return;
    _flashVisible = false;
    _rebuild();
  });
}

}  // namespace corvane
