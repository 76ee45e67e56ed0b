/*
 * Wires a home page controller from the stage's dependencies, with playlists and navigation
 * replaced by fakes held in the same struct, then feeds it settings and cues on the caller's loop.
 */
#pragma once

// The benchmarks' home screen: the real controller over idle devices and in-memory playlists.
#include <memory>
#include <string>
#include <vector>

#include "app/home/corvane_home_page_state.h"
#include "app/storage/home_settings.h"
#include "base/async.h"
#include "tests/home/home_fakes.h"
#include "tests/support/home_stage.h"
#include "tests/support/manual_loop.h"

namespace corvane {

// A home screen over the given engine and dispatcher with idle devices.
struct BenchHomeScreen {
  BenchHomeScreen(ManualLoop& on, IAudioEngine& engine, std::unique_ptr<ICueDispatcher> dispatcher = nullptr)
      : loop(on), stage(on) {
    HomeDependencies d = stage.dependencies(engine);
    // Aliasing an empty shared_ptr gives a pointer that owns nothing, so the controller never
    // deletes this member, which must outlive it.
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
    d.dispatcher = std::move(dispatcher);
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
  }
  ~BenchHomeScreen() {
    // The controller goes first, while the fakes it points at still exist; work left on the loop
    // then runs before the members are destroyed.
    state.reset();
    loop.advanceUntilIdle(60'000);
    stage.audioPlayerBloc->close();
  }
  void open(std::vector<SimpleCue> cues) {
    HomeSettings s;
    s.minGoInterval = 0;
    s.masterVolume = 1.0;
    state->applySettings(s);
    state->applyMaster();
    state->markDataLoaded();
    spawn(state->applyLoadedPlaylist("pl1", std::move(cues)));
    loop.runUntilIdle();
  }

  // Borrowed: the loop must outlive this struct, whose destructor still turns it.
  ManualLoop& loop;
  HomeStage stage;
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
  std::unique_ptr<CorvaneHomePageState> state;
};

}  // namespace corvane
