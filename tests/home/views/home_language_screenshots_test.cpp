// The home screen inside the application root while the operator changes the language: the
// notices on the strip follow at once, the sound output's one included.
#include "app/home/views/home_cue_area.h"
#include "app/home/views/info_strip.h"
#include "app/shell/locale_service.h"
#include "app/shell/views/corvane_app.h"
#include "app/state/i_show_repository.h"
#include "app/state/show_bloc.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

class HomeLanguageScreenshots : public HomeFrameTest {
 protected:
  // The controller says its notices in the language of the root, as in the product.
  void adjust(HomeDependencies& d) override { d.texts = nullptr; }

  void TearDown() override {
    app.reset();
    HomeFrameTest::TearDown();
  }

  void openInRoot(int width, int height) {
    LanguageSources sources;
    sources.savedLanguage = [this] { return locale.value(); };
    sources.platformLanguages = [] { return std::vector<std::string>{"en"}; };
    setLanguageSources(std::move(sources));
    repository.playlists["pl1"] = {frameCue("pre", CueType::audio, "Preshow music"),
                                   frameCue("ov", CueType::audio, "Overture"),
                                   frameCue("song", CueType::audio, "夜明けのテーマ")};
    CorvaneApp::Options options;
    options.platformLanguages = [] { return std::vector<std::string>{"en"}; };
    options.addNextFrameCallback = [](std::function<void()>) {};
    options.localeService = &locale;
    options.buildHome = [this](CorvaneApp&) -> QWidget* {
      HomePageHooks hooks;
      hooks.makeCueArea = [](CorvaneHomePageState& c, QWidget* parent) -> QWidget* {
        return new HomeCueArea(c, c, parent);
      };
      hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
      home = new HomePage(*state, loop, std::move(hooks));
      return home;
    };
    app = std::make_unique<CorvaneApp>(std::move(options));
    app->resize(width, height);
    app->show();
    test::processEventsFor(5);
    startUp();
  }

  // The strip's text as the operator reads it.
  std::string stripText() const {
    for (HomeInfoStrip* strip : {home->strip(), home->compactStrip()}) {
      if (strip->isVisibleTo(app.get())) return strip->shownText().toStdString();
    }
    return "";
  }

  LocaleService locale;
  std::unique_ptr<CorvaneApp> app;
  HomePage* home = nullptr;
};

TEST_F(HomeLanguageScreenshots, TheOutputsNoticeFollowsALiveLanguageChange) {
  openInRoot(1280, 720);
  const std::string output = "system (JACK Audio Connection Kit)";
  engine.tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::lost, output, "the JACK server shut down"});
  settle();
  EXPECT_EQ(stripText(), AppLocalizations::forLanguage(Language::en)->audioOutputLostNotice(output));
  test::saveScreenshot(*app, "home-language-output-en", 1280, 720);

  locale.setValue("de");
  settle();
  const auto de = AppLocalizations::forLanguage(Language::de);
  EXPECT_EQ(stripText(), de->audioOutputLostNotice(output));
  test::saveScreenshot(*app, "home-language-output-de", 1280, 720);

  // A notice passes over it and goes: the output's notice comes back, still in German.
  state->showNotice(NoticeText::of(&AppLocalizations::positionedAt, "Overture"));
  settle();
  EXPECT_EQ(stripText(), de->positionedAt("Overture"));
  settle(CorvaneHomePageState::kBannerHideMs);
  EXPECT_EQ(stripText(), de->audioOutputLostNotice(output));

  // Japanese while a passing notice shows, and on the narrow window.
  state->showNotice(NoticeText::of(&AppLocalizations::positionedAt, "Overture"));
  locale.setValue("ja");
  settle();
  const auto ja = AppLocalizations::forLanguage(Language::ja);
  EXPECT_EQ(stripText(), ja->positionedAt("Overture"));
  test::saveScreenshot(*app, "home-language-notice-ja", 1280, 720);
  settle(CorvaneHomePageState::kBannerHideMs);
  EXPECT_EQ(stripText(), ja->audioOutputLostNotice(output));
  test::saveScreenshot(*app, "home-language-output-ja", 1280, 720);
  app->resize(1024, 600);
  settle();
  test::saveScreenshot(*app, "home-language-output-ja-1024", 1024, 600);

  // An output that never opened says so in the language in force too.
  engine.tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::missing, "", "no audio output device found"});
  settle();
  locale.setValue("de");
  settle();
  EXPECT_EQ(stripText(), de->audioOutputMissingNotice());
  test::saveScreenshot(*app, "home-language-missing-de", 1024, 600);
}

class UnreadableShows final : public IShowRepository {
 public:
  Task<void> load(std::string, PlaylistNames) override {
    throw std::runtime_error("shows.json: unexpected end of input");
    co_return;
  }
  std::vector<Show> shows() const override { return {}; }
  std::string activeShowId() const override { return ""; }
};

// The show library cannot be read: its notice is said again in each language the operator
// picks while it shows, with the error as the library gave it.
TEST_F(HomeLanguageScreenshots, TheShowLoadFailureFollowsALiveLanguageChange) {
  openInRoot(1280, 720);
  auto shows = std::make_shared<ShowBloc>(std::make_shared<UnreadableShows>());
  home->setShowBloc(shows);
  shows->add(ShowLoadRequested{{{"pl1", "Opening Night"}}, "pl1"});
  settle();
  const std::string error = "shows.json: unexpected end of input";
  EXPECT_EQ(stripText(), AppLocalizations::forLanguage(Language::en)->failedToLoadShows(error));
  EXPECT_EQ(state->notices().bannerType(), NotificationType::error);

  locale.setValue("de");
  settle();
  EXPECT_EQ(stripText(), AppLocalizations::forLanguage(Language::de)->failedToLoadShows(error));
  test::saveScreenshot(*app, "home-language-shows-failed-de", 1280, 720);
  app->resize(1024, 600);
  settle();
  test::saveScreenshot(*app, "home-language-shows-failed-de-1024", 1024, 600);

  locale.setValue("ja");
  settle();
  EXPECT_EQ(stripText(), AppLocalizations::forLanguage(Language::ja)->failedToLoadShows(error));
  test::saveScreenshot(*app, "home-language-shows-failed-ja-1024", 1024, 600);
  home->setShowBloc(nullptr);
  shows->close();
}

}  // namespace
}  // namespace corvane
