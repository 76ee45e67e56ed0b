#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "app/execution/show_guardian_service.h"
#include "app/foundation/event_logger.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/views/home_page.h"
#include "app/state/audio_player_bloc.h"
#include "app/state/audio_repository_impl.h"
#include "app/state/playlist_bloc.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"
#include "app/storage/playlist_index.h"
#include "app/texts/app_localizations.h"
#include "app/texts/language_sources.h"
#include "base/async.h"
#include "tests/execution/fake_devices.h"
#include "tests/home/home_fakes.h"
#include "tests/support/manual_loop.h"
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
class HomeFrameTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::ensureWidgetApplication();
    useLanguage("en");
    AudioDiagnostics::instance().resetForTesting();
    EventLogger::Options options;
    options.loop = &loop;
    options.documentsFolder = [] { return std::string(); };
    eventLog = std::make_unique<EventLogger>(options);
    audioPlayerBloc = std::make_shared<AudioPlayerBloc>(
        std::make_shared<AudioRepositoryImpl>(std::shared_ptr<IAudioEngine>(std::shared_ptr<void>(), &engine)), loop);
    HomeDependencies d;
    d.loop = &loop;
    d.audio = &engine;
    d.guardian = &guardian;
    d.playlistBloc = playlistBloc;
    d.audioPlayerBloc = audioPlayerBloc;
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.savePlaylistIndex = [](PlaylistIndexSnapshot) -> Task<void> { co_return; };
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
    d.ostrand = &client;
    d.soundMirror = &mirror;
    d.lamp = &lamp;
    auto fake = std::make_unique<FakeCueDispatcher>(loop);
    dispatcher = fake.get();
    d.dispatcher = std::move(fake);
    d.learnMode = &learnMode;
    d.eventLog = eventLog.get();
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    d.startup.loadSettings = [this]() -> Task<HomeSettings> {
      if (failSettings) throw std::runtime_error("settings unreadable");
      co_return settings;
    };
    d.startup.loadPlaylistIndex = [this]() -> Task<std::optional<PlaylistIndexSnapshot>> { co_return index; };
    d.startup.onboardingCompleted = [this]() -> Task<bool> { co_return onboardingDone; };
    d.startup.coachMarksSeen = [this]() -> Task<bool> { co_return coachMarksSeen; };
    d.startup.loadShows = [](PlaylistNames, std::string) -> Task<void> { co_return; };
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    settings.minGoInterval = 0;
  }

  void TearDown() override {
    page.reset();
    if (dispatcher) dispatcher->releaseAll();
    repository.releaseLoads();
    guardian.cancelAllPlays();
    loop.runUntilIdle();
    state.reset();
    loop.advanceUntilIdle(120'000);
    audioPlayerBloc->close();
    AudioDiagnostics::instance().resetForTesting();
    resetLanguageSources();
  }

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

  ManualLoop loop;
  HomeFakeEngine engine{loop};
  ShowGuardianService guardian{loop};
  std::shared_ptr<PlaylistBloc> playlistBloc = std::make_shared<PlaylistBloc>();
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  std::unique_ptr<EventLogger> eventLog;
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
  FakeOstrandClient client{loop};
  FakeSoundMirror mirror;
  FakeLampService lamp{loop};
  FakeLearnMode learnMode;
  FakeCueDispatcher* dispatcher = nullptr;
  HomeSettings settings;
  bool failSettings = false;
  bool onboardingDone = true;
  bool coachMarksSeen = true;
  std::optional<PlaylistIndexSnapshot> index = PlaylistIndexSnapshot{"pl1", {{"pl1", "Opening Night"}}};
  std::unique_ptr<CorvaneHomePageState> state;
  std::unique_ptr<HomePage> page;
};

}  // namespace corvane
