#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/async.h"
#include "app/shell/guarded_zone.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {

struct LoggedError {
  std::string tag;
  std::string message;
  Json ctx;
};

// A guarded zone that records what it logs and every start-up error screen it asks for.
class ZoneFixture : public ::testing::Test {
 protected:
  ZoneFixture() {
    GuardedZone::Options o;
    o.logError = [this](std::string_view tag, std::string_view message, const Json& ctx) {
      logged.push_back({std::string(tag), std::string(message), ctx});
    };
    o.showStartupError = [this](const std::string& text) { errorScreens.push_back(text); };
    zone = std::make_unique<GuardedZone>(std::move(o));
    zone->enter();
  }
  ~ZoneFixture() override {
    zone.reset();
    setTaskErrorHandler(nullptr);
  }

  ManualLoop loop;
  std::vector<LoggedError> logged;
  std::vector<std::string> errorScreens;
  std::unique_ptr<GuardedZone> zone;
};

// Completes after `ms` of loop time, then runs `then` (which may throw).
inline Task<void> after(Loop& loop, Millis ms, std::function<void()> then = {}) {
  co_await sleepFor(loop, ms);
  if (then) then();
}

}  // namespace corvane::testing
