#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "base/async.h"
#include "app/foundation/event_logger.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "tests/execution/fake_devices.h"
#include "tests/home/home_fakes.h"
#include "tests/home/home_neighbours.h"
#include "tests/support/manual_loop.h"

namespace corvane {

inline void PrintTo(const CueActionResult& result, std::ostream* os) {
  *os << toString(result);
}

inline SimpleCue hidden(std::string id, CueType type = CueType::audio) {
  return cueOf(std::move(id), type, [](SimpleCue::Fields& f) { f.tags = {"corvane:hidden"}; });
}

inline SimpleCue divider(std::string id) {
  return cueOf(std::move(id), CueType::actDivider);
}

template <typename T>
Task<void> keepInto(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

inline Task<void> markInto(Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

// One home screen on virtual time over fakes of every neighbour: an engine that answers at
// once, a scripted dispatcher, a show of playlists in memory and idle devices. A real show
// guardian, home state holder, playlist and audio-player state holders sit in between.
class HomeTest : public HomeNeighboursTest {
 public:
  void SetUp() override {
    makeServices();
    build();
  }

  void TearDown() override {
    releaseHeld();
    client.holdReplies = false;
    client.answerAllHeld(CorvaneModuleCommandState::deliveryFailed);
    windDown();
  }

  // (Re)builds the state object; tests that need other dependencies change `deps` first.
  void build(const std::function<void(HomeDependencies&)>& edit = {}) {
    state.reset();
    HomeDependencies d = neighbours();
    d.savePlaylistIndex = [this](PlaylistIndexSnapshot s) -> Task<void> {
      indexSaves.push_back(s.activeId.value_or(""));
      if (failIndexSaves) throw std::runtime_error("index write failed");
      co_return;
    };
    if (edit) edit(d);
    if (!d.dispatcher) dispatcher = nullptr;
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    state->setListView(&view);
  }

  // The start-up sequence's outcome: settings applied, data loaded, the list open.
  void load(std::vector<SimpleCue> cues, const std::string& playlistId = "pl1",
            std::function<void(HomeSettings&)> settings = {}) {
    HomeSettings s;
    s.minGoInterval = 0;
    if (settings) settings(s);
    state->applySettings(s);
    state->applyMaster();
    state->markDataLoaded();
    repository.playlists[playlistId] = cues;
    view.rows = static_cast<int>(cues.size());
    spawn(state->applyLoadedPlaylist(playlistId, std::move(cues)));
    loop.runUntilIdle();
  }

  template <typename T>
  std::shared_ptr<std::optional<T>> start(Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    spawn(keepInto(std::move(task), out));
    return out;
  }
  std::shared_ptr<bool> start(Task<void> task) {
    auto done = std::make_shared<bool>(false);
    spawn(markInto(std::move(task), done));
    return done;
  }

  // A GO from the operator, with everything it does at once.
  std::optional<bool> go() {
    auto out = start(state->go());
    loop.runUntilIdle();
    return *out;
  }
  void stop() {
    start(state->stopAllUsingGlobalFade());
    loop.runUntilIdle();
  }
  void panic() {
    start(state->stopAll(true, 0));
    loop.runUntilIdle();
  }

  // Puts the needle on a cell and then hides that cell, as an edit under the needle does.
  void hideUnderNeedle(int position) {
    state->moveNeedleTo(position, false);
    const SimpleCue& cue = state->cues().at(static_cast<std::size_t>(position - 1));
    state->replaceCueAt(position - 1, cue.copyWith({.tags = std::vector<std::string>{"corvane:hidden"}}));
    loop.runUntilIdle();
  }
  int needle() const { return state->transport().needle(); }
  std::vector<std::string> dispatchedIds() const { return dispatcher->ids(); }

  std::vector<std::string> logs(const std::string& tag) const {
    std::vector<std::string> out;
    for (const auto& e : state->ringLogger().entries()) {
      if (e.tag == tag) out.push_back(e.message);
    }
    return out;
  }
  bool logged(const std::string& tag, const std::string& message) const {
    for (const auto& m : logs(tag)) {
      if (m == message) return true;
    }
    return false;
  }
  // The level of the first line under the tag (with that message, when one is given).
  std::optional<LogLevel> levelOf(const std::string& tag, const std::string& message = "") const {
    for (const auto& e : state->ringLogger().entries()) {
      if (e.tag == tag && (message.empty() || e.message == message)) return e.level;
    }
    return std::nullopt;
  }
  std::string banner() const { return state->notices().bannerMessage().value_or(""); }

  FakeListView view;
  std::vector<std::string> indexSaves;
  bool failIndexSaves = false;
};

}  // namespace corvane
