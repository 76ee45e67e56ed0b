#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "base/loop.h"
#include "base/one_shot.h"
#include "base/task.h"

namespace corvane {

// Opens a dialog that answers through a completion callback and waits for its answer. The
// callback may come at once or much later; one that comes after the waiting frame is gone
// is dropped. Loop thread only.
template <typename T>
Task<T> awaitDialog(Loop& loop, std::function<void(std::function<void(T)>)> open) {
  OneShot<T> answer(loop);
  open([answer](T value) mutable { answer.settle(std::move(value)); });
  Task<T> waiting = answer.take();
  co_return co_await std::move(waiting);
}

}  // namespace corvane
