#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/home/views/home_page.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"
#include "app/storage/playlist_index.h"
#include "app/texts/app_localizations.h"
#include "app/texts/language_sources.h"
#include "base/async.h"
#include "tests/home/home_neighbours.h"
#include "tests/support/widget_test_env.h"

namespace corvane {

inline SimpleCue frameCue(std::string id, CueType type = CueType::audio, std::string title = "") {
  SimpleCue::Fields f;
  f.id = id;
  f.type = type;
  f.title = title.empty() ? "T-" + id : title;
  if (type == CueType::audio) f.path = "assets/demo/" + id + ".wav";
  return SimpleCue(f);
}

// The home page over a controller on virtual time, its neighbours faked as in the controller's
// own tests; the start-up runs through scripted services that can be made to fail.
class HomeFrameTest : public HomeNeighboursTest {
 public:
  void SetUp() override {
    test::ensureWidgetApplication();
    useLanguage("en");
    makeServices();
    HomeDependencies d = neighbours();
    d.startup.loadSettings = [this]() -> Task<HomeSettings> {
      if (failSettings) throw std::runtime_error("settings unreadable");
      co_return settings;
    };
    d.startup.loadPlaylistIndex = [this]() -> Task<std::optional<PlaylistIndexSnapshot>> { co_return index; };
    d.startup.onboardingCompleted = [this]() -> Task<bool> { co_return onboardingDone; };
    d.startup.coachMarksSeen = [this]() -> Task<bool> { co_return coachMarksSeen; };
    d.startup.loadShows = [](PlaylistNames, std::string) -> Task<void> { co_return; };
    adjust(d);
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    settings.minGoInterval = 0;
  }

  void TearDown() override {
    page.reset();
    releaseHeld();
    windDown();
    resetLanguageSources();
  }

  // A test's own changes to the controller's dependencies, before it is built.
  virtual void adjust(HomeDependencies&) {}

  // The interface language the views read (the saved choice).
  static void useLanguage(std::string code) {
    LanguageSources sources;
    sources.savedLanguage = [code]() -> std::optional<std::string> { return code; };
    setLanguageSources(std::move(sources));
  }

  // Builds the page at a size and runs the start-up with `cues` in playlist "pl1".
  void open(std::vector<SimpleCue> cues, int width = 1280, int height = 720, HomePageHooks hooks = {}) {
    repository.playlists["pl1"] = std::move(cues);
    makePage(width, height, std::move(hooks));
    startUp();
  }
  void makePage(int width, int height, HomePageHooks hooks = {}) {
    page = std::make_unique<HomePage>(*state, loop, std::move(hooks));
    page->resize(width, height);
    page->show();
    test::processEventsFor(5);
  }
  void startUp() {
    spawn(state->initializeSystemsAndLoadData());
    settle();
  }
  // Runs the loop's due work and Qt's pending events.
  void settle(Millis advanceMs = 0) {
    loop.runUntilIdle();
    if (advanceMs > 0) loop.advance(advanceMs);
    loop.runUntilIdle();
    test::processEventsFor(5);
  }

  template <typename T = QWidget>
  T* find(const char* name) const {
    // Several parts share a name across the two layouts; the one shown counts.
    for (T* w : page->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisibleTo(page.get())) return w;
    }
    return nullptr;
  }
  void click(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    settle();
  }

  HomeSettings settings;
  bool failSettings = false;
  bool onboardingDone = true;
  bool coachMarksSeen = true;
  std::optional<PlaylistIndexSnapshot> index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night"}}};
  std::unique_ptr<HomePage> page;
};

}  // namespace corvane
