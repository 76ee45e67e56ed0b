// The top banner and the command flash: every notice of the home screen and of the cue
// handlers.
#include "app/home/home_notices.h"

#include <algorithm>
#include <cctype>

#include "app/foundation/event_logger.h"

namespace corvane {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of "ç" or an emoji can be as plain char.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Flags win over words, in the order urgent, error, success. The wording counts only when none is
// set: "Playlist Salva" without flags is lowered, matches "salva" and becomes success.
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
                         std::function<bool()> mounted, Texts texts)
    : _loop(loop),
      _eventLog(eventLog),
      _rebuild(std::move(rebuild)),
      _mounted(std::move(mounted)),
      _texts(std::move(texts)),
      _ringLogger(eventLog) {}

HomeNotices::~HomeNotices() { cancelTimers(); }

void HomeNotices::cancelTimers() {
  _bannerTimer.cancel();
  _flashTimer.cancel();
}

// The token is tested when the timer fires, so a callback that outlives this object returns before
// it touches a member.
Timer HomeNotices::afterAlive(Millis delay, std::function<void()> fn) {
  return _loop.after(delay, [alive = _alive.token(), fn = std::move(fn)] {
    if (alive) fn();
  });
}

// Falls back to the current language both when no Texts function was given and when it returns
// null.
std::string HomeNotices::render(const NoticeText& text) const {
  std::unique_ptr<AppLocalizations> texts = _texts ? _texts() : nullptr;
  if (!texts) texts = AppLocalizations::current();
  return text.render(*texts);
}

void HomeNotices::show(const NoticeText& text, NoticeFlags flags) {
  const std::string message = render(text);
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
  // Checked after logging: a notice raised once the screen is gone still reaches the event log.
  if (!_mounted()) return;
  _bannerTimer.cancel();
  _bannerTimer = {};
  _bannerText = text;
  _bannerMessage = message;
  _bannerType = classify(message, flags);
  _rebuild();
  // An urgent notice gets no timer, and the previous one was cancelled above, so it stays until
  // dismiss() or another show().
  if (flags.requiresUserAction) return;
  _bannerTimer = afterAlive(kBannerHideMs, [this] {
    _bannerTimer = {};
    if (!_mounted()) return;
    // No timer follows this branch: the output notice stays on the banner until dismissed or
    // replaced.
    if (_outputNotice) {
      // No sound comes out: that stays on the screen under the notices that pass, said in
      // the language of now.
      _bannerText = _outputNotice;
      _bannerMessage = render(*_outputNotice);
      _outputNoticeShown = _bannerMessage;
      _bannerType = NotificationType::urgent;
    } else {
      _bannerText.reset();
      _bannerMessage.reset();
    }
    _rebuild();
  });
}

void HomeNotices::dismiss() {
  _bannerTimer.cancel();
  _bannerTimer = {};
  // _outputNotice is kept on dismissal, so the next passing notice brings it back when it hides.
  if (!_bannerMessage) return;
  _bannerText.reset();
  _bannerMessage.reset();
  _rebuild();
}

// Only stores the notice; the banner stays as it is and no redraw is asked for.
void HomeNotices::setOutputNotice(std::optional<NoticeText> notice) {
  _outputNotice = std::move(notice);
  _outputNoticeShown = _outputNotice ? std::optional<std::string>(render(*_outputNotice)) : std::nullopt;
}

void HomeNotices::textsChanged() {
  // Done before the banner checks, so outputNotice() follows the language even with no banner up.
  if (_outputNotice) _outputNoticeShown = render(*_outputNotice);
  if (!_bannerText || !_mounted()) return;
  std::string message = render(*_bannerText);
  if (message == _bannerMessage) return;
  // The notice keeps its kind and what is left of its time: only its words change.
  _bannerMessage = std::move(message);
  _rebuild();
}

void HomeNotices::flash(HomeCommandFlashType type) {
  if (!_mounted()) return;
  _flashVisible = true;
  _flashType = type;
  _rebuild();
  // Without this the earlier flash would end the new one: flashes at 0 and 100 ms hide at 280 ms,
  // not 180.
  _flashTimer.cancel();
  _flashTimer = afterAlive(kFlashMs, [this] {
    _flashTimer = {};
    if (!_mounted()) return;
    _flashVisible = false;
    _rebuild();
  });
}

}  // namespace corvane
