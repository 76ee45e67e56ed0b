#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/alive_token.h"
#include "base/loop.h"
#include "app/execution/cue_execution_host.h"
#include "app/foundation/ring_logger.h"
#include "app/home/home_types.h"

namespace corvane {

class EventLogger;

// The home screen's notices and log: the top banner and its hide timer, the urgent notice of
// a sound output that is gone (it comes back whenever a passing notice hides, until the
// output is back), the command flash, and the ring log every cue handler writes to. It owns
// these fields and their timers; the views read them here. Loop thread only.
class HomeNotices {
 public:
  static constexpr Millis kFlashMs = 180;
  static constexpr Millis kBannerHideMs = 4000;

  // `rebuild` asks the views to redraw; `mounted` tells whether the screen is still shown
  // (nothing is shown once it is not). `eventLog` null: the process-wide event log.
  HomeNotices(Loop& loop, EventLogger* eventLog, std::function<void()> rebuild, std::function<bool()> mounted);
  ~HomeNotices();
  HomeNotices(const HomeNotices&) = delete;
  HomeNotices& operator=(const HomeNotices&) = delete;

  // --- what the views read ---
  const std::optional<std::string>& bannerMessage() const { return _bannerMessage; }
  NotificationType bannerType() const { return _bannerType; }
  bool flashVisible() const { return _flashVisible; }
  HomeCommandFlashType flashType() const { return _flashType; }
  const std::optional<std::string>& outputNotice() const { return _outputNotice; }
  CorvaneRingLogger& log() { return _ringLogger; }
  const CorvaneRingLogger& log() const { return _ringLogger; }

  // A notice on the top banner, written to the event log first. It hides after
  // kBannerHideMs unless the operator must act on it.
  void show(const std::string& message, NoticeFlags flags = {});
  void dismiss();
  // The command flash; a flash during another takes the new type and lasts its full
  // kFlashMs from now.
  void flash(HomeCommandFlashType type);
  // The sound output's notice while it is gone; none once it is back.
  void setOutputNotice(std::optional<std::string> notice) { _outputNotice = std::move(notice); }
  // The screen is going away: no timer of these fires any more.
  void cancelTimers();

 private:
  Timer afterAlive(Millis delay, std::function<void()> fn);

  Loop& _loop;
  EventLogger* _eventLog;
  std::function<void()> _rebuild;
  std::function<bool()> _mounted;
  CorvaneRingLogger _ringLogger;

  std::optional<std::string> _bannerMessage;
  NotificationType _bannerType = NotificationType::info;
  Timer _bannerTimer;
  std::optional<std::string> _outputNotice;
  bool _flashVisible = false;
  HomeCommandFlashType _flashType = HomeCommandFlashType::go;
  Timer _flashTimer;
  AliveFlag _alive;
};

}  // namespace corvane
