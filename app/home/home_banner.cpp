// The top banner: every notice of the home screen and of the cue handlers.
#include <algorithm>
#include <cctype>

#include "app/foundation/event_logger.h"
#include "app/home/corvane_home_page_state.h"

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

void CorvaneHomePageState::showTopSnackbar(const std::string& message, NoticeFlags flags) {
  try {
    EventLogger& log = _deps.eventLog ? *_deps.eventLog : EventLogger::instance();
    if (flags.isError) {
      log.error("UI.NOTIFY", message);
    } else {
      log.info("UI.NOTIFY", message);
    }
  } catch (...) {
    // A notice never fails because the log could not take it.
  }
  if (!_mounted) return;
  _f.bannerTimer.cancel();
  _f.bannerTimer = {};
  _f.bannerMessage = message;
  _f.bannerType = classify(message, flags);
  requestRebuild();
  if (flags.requiresUserAction) return;
  _f.bannerTimer = afterAlive(kBannerHideMs, [this] {
    _f.bannerTimer = {};
    if (!_mounted) return;
    if (_f.audioOutputNotice) {
      // No sound comes out: that stays on the screen under the notices that pass.
      _f.bannerMessage = *_f.audioOutputNotice;
      _f.bannerType = NotificationType::urgent;
    } else {
      _f.bannerMessage.reset();
    }
    requestRebuild();
  });
}

void CorvaneHomePageState::dismissBanner() {
  _f.bannerTimer.cancel();
  _f.bannerTimer = {};
  if (!_f.bannerMessage) return;
  _f.bannerMessage.reset();
  requestRebuild();
}

}  // namespace corvane
