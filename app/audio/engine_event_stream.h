#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "app/audio/engine_event.h"
#include "base/state_holder.h"

namespace corvane {

class Loop;

// A broadcast stream of engine events with asynchronous delivery: an event reaches the
// listeners after the step that emitted it has finished, each listener sees events in
// emission order, and a listener gets only the events emitted after it subscribed.
// Loop thread only.
class EngineEventStream {
 public:
  using Listener = std::function<void(const EngineEvent&)>;

  explicit EngineEventStream(Loop& loop);
  ~EngineEventStream();
  EngineEventStream(const EngineEventStream&) = delete;
  EngineEventStream& operator=(const EngineEventStream&) = delete;

  Subscription listen(Listener fn);
  // Queues the event for delivery; ignored once the stream is closed.
  void add(EngineEvent event);
  // Drops the listeners and every event not yet delivered; nothing is delivered afterwards.
  void close();
  bool isClosed() const { return _closed; }
  std::size_t listenerCount() const { return _listeners.size(); }

 private:
  struct Entry {
    std::uint64_t firstSeq;  // the first event this listener may receive
    std::shared_ptr<Listener> fn;
  };
  void deliver();

  Loop& _loop;
  std::shared_ptr<bool> _alive;
  std::map<std::uint64_t, Entry> _listeners;
  std::uint64_t _nextListenerId = 1;
  std::uint64_t _nextSeq = 1;
  std::deque<std::pair<std::uint64_t, EngineEvent>> _pending;
  bool _deliveryPosted = false;
  bool _closed = false;
};

}  // namespace corvane
