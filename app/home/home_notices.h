#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/execution/cue_execution_host.h"
#include "app/foundation/ring_logger.h"
#include "app/home/home_types.h"
#include "app/texts/notice_text.h"

namespace corvane {

class EventLogger;

// The home screen's notices and log: the top banner and its hide timer, the urgent notice of
// a sound output that is gone (it comes back whenever a passing notice hides, until the
// output is back), the command flash, and the ring log every cue handler writes to. It owns
// these fields and their timers; the views read them here. A notice keeps what it says as a
// NoticeText, so the one shown and the one that comes back speak the language of the moment.
// Loop thread only.
class HomeNotices {
 public:
  static constexpr Millis kFlashMs = 180;
  static constexpr Millis kBannerHideMs = 4000;

  using Texts = std::function<std::unique_ptr<AppLocalizations>()>;

  // `rebuild` asks the views to redraw; `mounted` tells whether the screen is still shown
  // (nothing is shown once it is not). `eventLog` null: the process-wide event log. `texts`
  // gives the language notices are said in; empty: AppLocalizations::current().
  HomeNotices(Loop& loop, EventLogger* eventLog, std::function<void()> rebuild, std::function<bool()> mounted,
              Texts texts = {});
  ~HomeNotices();
  HomeNotices(const HomeNotices&) = delete;
  HomeNotices& operator=(const HomeNotices&) = delete;

  // --- what the views read ---
  const std::optional<std::string>& bannerMessage() const { return _bannerMessage; }
  NotificationType bannerType() const { return _bannerType; }
  bool flashVisible() const { return _flashVisible; }
  HomeCommandFlashType flashType() const { return _flashType; }
  // The sound output's notice in the language it was last said in; none while there is none.
  const std::optional<std::string>& outputNotice() const { return _outputNoticeShown; }
  const std::optional<NoticeText>& outputNoticeText() const { return _outputNotice; }
  CorvaneRingLogger& log() { return _ringLogger; }
  const CorvaneRingLogger& log() const { return _ringLogger; }

  // A notice on the top banner, written to the event log first. It hides after
  // kBannerHideMs unless the operator must act on it.
  void show(const NoticeText& message, NoticeFlags flags = {});
  void dismiss();
  // The command flash; a flash during another takes the new type and lasts its full
  // kFlashMs from now.
  void flash(HomeCommandFlashType type);
  // The sound output's notice while it is gone; none once it is back.
  void setOutputNotice(std::optional<NoticeText> notice);
  // The language changed: the banner and the sound output's notice are said again in it.
  void textsChanged();
  // The screen is going away: no timer of these fires any more.
  void cancelTimers();

 private:
  Timer afterAlive(Millis delay, std::function<void()> fn);
  std::string render(const NoticeText& text) const;

  Loop& _loop;
  EventLogger* _eventLog;
  std::function<void()> _rebuild;
  std::function<bool()> _mounted;
  Texts _texts;
  CorvaneRingLogger _ringLogger;

  std::optional<NoticeText> _bannerText;
  std::optional<std::string> _bannerMessage;
  NotificationType _bannerType = NotificationType::info;
  Timer _bannerTimer;
  std::optional<NoticeText> _outputNotice;
  std::optional<std::string> _outputNoticeShown;
  bool _flashVisible = false;
  HomeCommandFlashType _flashType = HomeCommandFlashType::go;
  Timer _flashTimer;
  AliveFlag _alive;
};

}  // namespace corvane
