#pragma once

#include <optional>

#include "base/async.h"
#include "base/task.h"
#include "platform/api/audio_player.h"

namespace corvane::calls {

// A platform player reports failures as statuses; one that throws anyway is turned into a
// failed status here, so nothing escapes the engine.
inline Task<PlayerStatus> status(Task<PlayerStatus> op) {
  try {
    co_return co_await std::move(op);
  } catch (...) {
    co_return PlayerStatus::failure(describeException(std::current_exception()));
  }
}

// A query that fails or throws answers none.
inline Task<std::optional<Micros>> optional(Task<std::optional<Micros>> op) {
  try {
    co_return co_await std::move(op);
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace corvane::calls
