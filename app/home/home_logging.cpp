// The front's log and notice operations: the notices part holds the ring log, the banner and
// the command flash.
#include <nlohmann/json.hpp>

#include "app/home/corvane_home_page_state.h"

namespace corvane {

// Passes the home state's log lines, notices, banner dismissal and command flash on to the notices
// part; nothing is kept here. The log methods differ only in their level and in whether a JSON
// context goes along.
void CorvaneHomePageState::logI(std::string_view tag, std::string_view message, const Json* ctx) {
  _notices.log().log(LogLevel::info, tag, message, ctx);
}

void CorvaneHomePageState::logW(std::string_view tag, std::string_view message) {
  _notices.log().log(LogLevel::warn, tag, message, nullptr);
}

void CorvaneHomePageState::logE(std::string_view tag, std::string_view message, const Json* ctx) {
  _notices.log().log(LogLevel::error, tag, message, ctx);
}

void CorvaneHomePageState::logCueError(std::string_view tag, std::string_view message,
                                       const std::optional<std::string>& id) {
  if (id) {
    // The id travels as a bare JSON string. ctx lives only inside this block, and without an id
    // the context is null.
    const Json ctx = *id;
    _notices.log().log(LogLevel::error, tag, message, &ctx);
  } else {
    _notices.log().log(LogLevel::error, tag, message, nullptr);
  }
}

void CorvaneHomePageState::showTopSnackbar(const std::string& message, NoticeFlags flags) {
  _notices.show(NoticeText(message), flags);
}

void CorvaneHomePageState::showNotice(const NoticeText& text, NoticeFlags flags) {
  _notices.show(text, flags);
}

void CorvaneHomePageState::dismissBanner() { _notices.dismiss(); }

void CorvaneHomePageState::showCommandFlash(HomeCommandFlashType type) {
  // One setting governs each flash type, BACK's included, and an unmounted screen flashes nothing.
  if (!_f.settings.flashOnGo || !_mounted) return;
  _notices.flash(type);
}

}  // namespace corvane
