#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/simple_audio_players_engine.h"
#include "base/async.h"
#include "tests/audio/fake_audio_player.h"
#include "tests/support/manual_loop.h"

namespace corvane::testing {

// Starts a task on the loop and keeps its outcome for the test to look at.
template <typename T>
struct Started {
  std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

template <typename T>
Started<T> startTask(Task<T> task) {
  Started<T> s;
  detail::runDetached(std::move(task), [value = s.value, done = s.done](std::optional<T> v, std::exception_ptr e) {
    if (e) ADD_FAILURE() << "task threw: " << describeException(e);
    *value = std::move(v);
    *done = true;
  });
  return s;
}

inline std::shared_ptr<bool> startVoid(Task<void> task) {
  auto done = std::make_shared<bool>(false);
  detail::runDetached(std::move(task), [done](std::exception_ptr e) {
    if (e) ADD_FAILURE() << "task threw: " << describeException(e);
    *done = true;
  });
  return done;
}

// An engine over fake players in virtual time, with every event it emits collected.
class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    char pattern[] = "/tmp/corvane-audio-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made) _dir = made;
    _sub = engine->events().listen([this](const EngineEvent& e) { events.push_back(e); });
    // Answered in place, so a load needs no worker and virtual time alone drives the tests.
    engine->setFileProbe([](std::string path) -> Task<bool> {
      std::error_code ec;
      co_return std::filesystem::is_regular_file(path, ec);
    });
  }
  ~EngineFixture() override {
    _sub.cancel();
    // Let every player go quiet and every platform call end before the engine goes.
    startVoid(engine->panicStopAll());
    loop.advance(5000);
    engine.reset();
    std::error_code ec;
    if (!_dir.empty()) std::filesystem::remove_all(_dir, ec);
  }

  // A sound file of the given length (the fake player reads the length from its table).
  std::string sound(const std::string& name, double seconds) {
    const auto path = (_dir / name).string();
    std::ofstream(path) << "fake audio";
    plugin->world.durations[path] = static_cast<Micros>(seconds * 1'000'000);
    return path;
  }
  std::string missing(const std::string& name) const { return (_dir / name).string(); }

  template <typename T>
  T await(Task<T> task) {
    auto s = startTask(std::move(task));
    loop.runUntilIdle();
    EXPECT_TRUE(*s.done) << "task did not finish without time passing";
    return s.value->has_value() ? std::move(**s.value) : T{};
  }
  void awaitVoid(Task<void> task) {
    auto done = startVoid(std::move(task));
    loop.runUntilIdle();
    EXPECT_TRUE(*done) << "task did not finish without time passing";
  }

  std::optional<Micros> preload(const std::string& id, const std::string& path, double volume = 1.0) {
    PreloadOptions o;
    o.path = path;
    o.volume = volume;
    return await(engine->preload(id, o));
  }
  EngineStatus play(const std::string& id, PlayOptions o) { return await(engine->play(id, std::move(o))); }

  // "playing:a", "completed:a", ... in emission order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(std::string(engineEventTypeName(e.type)) + ":" + e.cueId);
    return out;
  }
  int count(EngineEventType type, const std::string& id) const {
    int n = 0;
    for (const auto& e : events)
      if (e.type == type && e.cueId == id) ++n;
    return n;
  }
  const EngineEvent* last(EngineEventType type, const std::string& id) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->type == type && it->cueId == id) return &*it;
    return nullptr;
  }

  ManualLoop loop;
  std::shared_ptr<FakeAudioPlugin> plugin = std::make_shared<FakeAudioPlugin>(loop);
  std::unique_ptr<SimpleAudioPlayersEngine> engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
  std::vector<EngineEvent> events;

 private:
  std::filesystem::path _dir;
  Subscription _sub;
};

}  // namespace corvane::testing
