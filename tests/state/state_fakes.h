#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "tests/support/null_audio_engine.h"
#include "base/async.h"
#include "base/completer.h"
#include "app/state/i_playlist_repository.h"
#include "app/state/i_show_repository.h"
#include "tests/support/manual_loop.h"

namespace corvane::state_testing {

// Runs a task that needs no background thread to its end on the loop and hands back its
// value; a task that throws fails the test.
template <typename T>
std::optional<T> runToEnd(ManualLoop& loop, Task<T> task) {
  auto value = std::make_shared<std::optional<T>>();
  detail::runDetached(std::move(task), [value](std::optional<T> v, std::exception_ptr e) {
    if (e) ADD_FAILURE() << "task threw: " << describeException(e);
    *value = std::move(v);
  });
  loop.runUntilIdle();
  return *value;
}

// An engine that only records master volumes and forwards the events a test emits.
class FakeAudioEngine final : public corvane::testing::NullAudioEngine {
 public:
  explicit FakeAudioEngine(Loop& loop) : NullAudioEngine(loop) {}

  std::vector<double> masterVolumes;
  bool failMaster = false;
  int panics = 0;

  void publish(EngineEventType type, const std::string& cueId, std::optional<std::string> message = std::nullopt) {
    _events.add(EngineEvent{type, cueId, std::move(message), EngineKind::audioPlayers, std::nullopt});
  }

  Task<void> setMasterVolume(double volume) override {
    if (failMaster) throw std::runtime_error("device lost");
    masterVolumes.push_back(volume);
    co_return;
  }
  Task<void> panicStopAll() override {
    if (failMaster) throw std::runtime_error("device lost");
    ++panics;
    co_return;
  }
};

// Playlists held in memory; an id in `failing` makes its load throw.
class FakePlaylistRepository final : public IPlaylistRepository {
 public:
  std::map<std::string, std::optional<std::vector<SimpleCue>>> playlists;
  std::set<std::string> failing;
  std::vector<std::string> loads;

  Task<std::optional<std::vector<SimpleCue>>> loadPlaylist(std::string id) override {
    loads.push_back(id);
    if (failing.count(id)) throw std::runtime_error("unreadable playlist " + id);
    const auto it = playlists.find(id);
    co_return it == playlists.end() ? std::nullopt : it->second;
  }
  Task<void> savePlaylist(std::string id, std::vector<SimpleCue> cues) override {
    playlists[id] = std::move(cues);
    co_return;
  }
  Task<std::string> playlistDirectory(std::string id) override { co_return "/playlists/" + id; }
  Task<std::string> playlistsDirectory() override { co_return "/playlists"; }
  Task<std::optional<PlaylistIndex>> loadPlaylistIndex() override { co_return PlaylistIndex::fresh(); }
  Task<void> savePlaylistIndex(std::optional<std::string>, PlaylistNames) override { co_return; }
  Task<std::string> resolveAudioPath(std::string path) override { co_return path; }
};

// A show library in memory. A load takes `nextShows`/`nextActiveId`, or fails with
// `failWith`; with `gate` set it waits for the gate first.
class FakeShowRepository final : public IShowRepository {
 public:
  std::vector<Show> current;
  std::string currentActiveId;
  std::vector<Show> nextShows;
  std::string nextActiveId;
  std::optional<std::string> failWith;
  std::optional<Completer> gate;
  std::vector<std::pair<std::string, PlaylistNames>> loads;

  Task<void> load(std::string activePlaylistId, PlaylistNames playlistIndex) override {
    loads.emplace_back(activePlaylistId, playlistIndex);
    if (gate) {
      Task<void> waiting = gate->future();
      co_await std::move(waiting);
    }
    if (failWith) throw std::runtime_error(*failWith);
    current = nextShows;
    currentActiveId = nextActiveId;
  }
  std::vector<Show> shows() const override { return current; }
  std::string activeShowId() const override { return currentActiveId; }
};

inline Show makeShow(const std::string& id, std::vector<std::string> playlists) {
  return Show(id, "Show " + id, std::move(playlists), DateTime::fromFields(2024, 3, 1, 20, 0));
}

}  // namespace corvane::state_testing
