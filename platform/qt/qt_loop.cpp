#include "platform/qt/qt_loop.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>

namespace corvane {

QtLoop::QtLoop() = default;

QtLoop::~QtLoop() {
  for (auto& [id, timer] : _timers) delete timer;
}

void QtLoop::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(&_context, std::move(fn), Qt::QueuedConnection);
}

void QtLoop::postFromAnyThread(std::function<void()> fn) {
  // invokeMethod with a queued connection is thread-safe; the functor runs on the
  // context object's thread, the loop's.
  QMetaObject::invokeMethod(&_context, std::move(fn), Qt::QueuedConnection);
}

Timer QtLoop::after(Millis delay, std::function<void()> fn) { return start(delay, false, std::move(fn)); }

Timer QtLoop::every(Millis interval, std::function<void()> fn) {
  return start(interval < 1 ? 1 : interval, true, std::move(fn));
}

Timer QtLoop::start(Millis ms, bool repeat, std::function<void()> fn) {
  const TimerId id = _nextId++;
  auto* timer = new QTimer(&_context);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setSingleShot(!repeat);
  timer->setInterval(static_cast<int>(ms < 0 ? 0 : ms));
  QObject::connect(timer, &QTimer::timeout, &_context, [this, id, repeat, fn = std::move(fn)] {
    if (!repeat) {
      // Forget the timer before the callback, which may schedule or cancel others.
      auto it = _timers.find(id);
      if (it == _timers.end()) return;
      it->second->deleteLater();
      _timers.erase(it);
      auto copy = fn;
      copy();
    } else {
      auto copy = fn;  // the callback may cancel (and delete) its own timer
      copy();
    }
  });
  _timers.emplace(id, timer);
  timer->start();
  return Timer(this, id);
}

void QtLoop::cancel(TimerId id) {
  auto it = _timers.find(id);
  if (it == _timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  _timers.erase(it);
}

bool QtLoop::isActive(TimerId id) const { return _timers.count(id) != 0; }

Millis QtLoop::now() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Millis QtLoop::wallNow() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace corvane
