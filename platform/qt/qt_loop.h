#pragma once

#include <QObject>
#include <unordered_map>

#include "base/loop.h"

class QTimer;

namespace corvane {

// The product's loop: Qt's event loop with precise timers. Intervals use the monotonic
// clock, so a wall-clock step never delays a timer.
class QtLoop final : public Loop {
 public:
  QtLoop();
  ~QtLoop() override;

  void post(std::function<void()> fn) override;
  Timer after(Millis delay, std::function<void()> fn) override;
  Timer every(Millis interval, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isActive(TimerId id) const override;
  Millis now() const override;
  Millis wallNow() const override;
  void postFromAnyThread(std::function<void()> fn) override;

 private:
  Timer start(Millis ms, bool repeat, std::function<void()> fn);
  QObject _context;
  TimerId _nextId = 1;
  std::unordered_map<TimerId, QTimer*> _timers;
};

}  // namespace corvane
