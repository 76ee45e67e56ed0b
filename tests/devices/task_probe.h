#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/async.h"
#include "base/task.h"

namespace corvane {

// A task started on its own, with what it ended with once it has.
template <typename T>
struct Probe {
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  bool done() const { return state->done; }
  const T& value() const { return *state->value; }
  // The error's text, empty when it ended with a value.
  std::string error() const {
    if (!state->error) return {};
    try {
      std::rethrow_exception(state->error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown";
    }
  }
};

template <typename T>
Probe<T> probe(Task<T> task) {
  Probe<T> p;
  detail::runDetached(std::move(task), [s = p.state](std::optional<T> v, std::exception_ptr e) {
    s->done = true;
    s->value = std::move(v);
    s->error = e;
  });
  return p;
}

// A task without a value: the probe holds true once it ended without an error.
inline Probe<bool> probe(Task<void> task) {
  Probe<bool> p;
  detail::runDetached(std::move(task), [s = p.state](std::exception_ptr e) {
    s->done = true;
    if (!e) s->value = true;
    s->error = e;
  });
  return p;
}

}  // namespace corvane
