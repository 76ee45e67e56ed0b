#pragma once

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// Ends a listener's subscription when reset or destroyed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : _cancel(std::exchange(o._cancel, {})) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      _cancel = std::exchange(o._cancel, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }
  void cancel() {
    if (auto c = std::exchange(_cancel, {})) c();
  }
  explicit operator bool() const { return static_cast<bool>(_cancel); }

 private:
  std::function<void()> _cancel;
};

// Listeners of one value type. Adding or removing a listener while notifying is safe;
// a listener removed during a notification is not called afterwards.
template <typename... Args>
class Listeners {
 public:
  using Fn = std::function<void(const Args&...)>;
  Listeners() : _alive(std::make_shared<bool>(true)) {}
  ~Listeners() { *_alive = false; }
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  Subscription add(Fn fn) {
    const auto id = _nextId++;
    _fns.emplace(id, std::make_shared<Fn>(std::move(fn)));
    std::weak_ptr<bool> alive = _alive;
    return Subscription([this, id, alive] {
      if (auto a = alive.lock(); a && *a) _fns.erase(id);
    });
  }
  void notify(const Args&... args) {
    std::vector<std::pair<std::uint64_t, std::weak_ptr<Fn>>> snapshot;
    snapshot.reserve(_fns.size());
    for (auto& [id, fn] : _fns) snapshot.emplace_back(id, fn);
    std::weak_ptr<bool> alive = _alive;
    for (auto& [id, weak] : snapshot) {
      auto a = alive.lock();
      if (!a || !*a) return;
      if (auto fn = weak.lock(); fn && _fns.count(id)) (*fn)(args...);
    }
  }
  void clear() { _fns.clear(); }
  std::size_t size() const { return _fns.size(); }

 private:
  std::shared_ptr<bool> _alive;
  std::uint64_t _nextId = 1;
  std::map<std::uint64_t, std::shared_ptr<Fn>> _fns;
};

// Holds one immutable state and tells listeners when it changes. A state equal to the
// current one is not published.
template <typename State>
class StateHolder {
 public:
  explicit StateHolder(State initial) : _state(std::move(initial)) {}
  virtual ~StateHolder() = default;
  StateHolder(const StateHolder&) = delete;
  StateHolder& operator=(const StateHolder&) = delete;

  const State& state() const { return _state; }
  Subscription listen(std::function<void(const State&)> fn) { return _listeners.add(std::move(fn)); }
  bool isClosed() const { return _closed; }
  virtual void close() {
    _closed = true;
    _listeners.clear();
  }

 protected:
  // Named so, not "emit": Qt defines emit as a macro.
  void publish(State next) {
    if (_closed || next == _state) return;
    _state = std::move(next);
    _listeners.notify(_state);
  }

 private:
  State _state;
  Listeners<State> _listeners;
  bool _closed = false;
};

// A state holder driven by events: one handler per event type. Events run one at a time in
// the order they were added; an event added by a handler runs after the current one.
template <typename State>
class Bloc : public StateHolder<State> {
 public:
  using StateHolder<State>::StateHolder;

  template <typename E>
  void add(E event) {
    if (this->isClosed()) return;
    auto it = _handlers.find(typeid(E));
    if (it == _handlers.end()) throw std::logic_error(std::string("No handler for event ") + typeid(E).name());
    _queue.emplace_back(typeid(E), std::any(std::move(event)));
    if (_dispatching) return;
    _dispatching = true;
    while (!_queue.empty() && !this->isClosed()) {
      auto [type, payload] = std::move(_queue.front());
      _queue.pop_front();
      _handlers.at(type)(payload);
    }
    _queue.clear();
    _dispatching = false;
  }

 protected:
  template <typename E>
  void on(std::function<void(const E&)> handler) {
    if (_handlers.count(typeid(E))) throw std::logic_error("Handler registered twice");
    _handlers.emplace(typeid(E), [h = std::move(handler)](const std::any& e) { h(std::any_cast<const E&>(e)); });
  }

 private:
  std::unordered_map<std::type_index, std::function<void(const std::any&)>> _handlers;
  std::deque<std::pair<std::type_index, std::any>> _queue;
  bool _dispatching = false;
};

}  // namespace corvane
