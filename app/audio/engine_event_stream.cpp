#include "app/audio/engine_event_stream.h"

#include <exception>
#include <vector>

#include "base/async.h"
#include "base/loop.h"

namespace corvane {

EngineEventStream::EngineEventStream(Loop& loop) : _loop(loop), _alive(std::make_shared<bool>(true)) {}

EngineEventStream::~EngineEventStream() {
  *_alive = false;
}

Subscription EngineEventStream::listen(Listener fn) {
  if (_closed) return {};
  const auto id = _nextListenerId++;
  _listeners.emplace(id, Entry{_nextSeq, std::make_shared<Listener>(std::move(fn))});
  std::weak_ptr<bool> alive = _alive;
  return Subscription([this, id, alive] {
    if (auto a = alive.lock(); a && *a) _listeners.erase(id);
  });
}

void EngineEventStream::add(EngineEvent event) {
  if (_closed) return;
  _pending.emplace_back(_nextSeq++, std::move(event));
  if (_deliveryPosted) return;
  _deliveryPosted = true;
  std::weak_ptr<bool> alive = _alive;
  _loop.post([this, alive] {
    if (auto a = alive.lock(); a && *a) deliver();
  });
}

void EngineEventStream::deliver() {
  _deliveryPosted = false;
  // Only what was queued before this step: an event that a listener emits while being
  // told goes out in a later step, like every other emission.
  auto batch = std::move(_pending);
  _pending.clear();
  std::weak_ptr<bool> alive = _alive;
  for (auto& [seq, event] : batch) {
    std::vector<std::pair<std::uint64_t, std::weak_ptr<Listener>>> targets;
    for (auto& [id, entry] : _listeners)
      if (entry.firstSeq <= seq) targets.emplace_back(id, entry.fn);
    for (auto& [id, weak] : targets) {
      auto a = alive.lock();
      if (!a || !*a || _closed) return;
      auto fn = weak.lock();
      if (!fn || !_listeners.count(id)) continue;  // cancelled meanwhile
      try {
        (*fn)(event);
      } catch (...) {
        // A failing listener must not keep the others from their events or reach the loop.
        reportTaskError(std::current_exception());
      }
    }
  }
}

void EngineEventStream::close() {
  _closed = true;
  _listeners.clear();
  _pending.clear();
}

}  // namespace corvane
