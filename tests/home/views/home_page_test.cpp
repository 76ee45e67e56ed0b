/*
 * Runs the complete home page against the fixture's fakes for the engine, the mirror, the
 * dispatcher and the repository. A test sets the inputs, opens the page, clicks a control or calls
 * the controller, lets the loop settle and then compares the controller's state, the widgets and
 * the calls the fakes recorded. The settling matters because the page renders after a change and
 * not within it, and because timed behaviour is tested by moving the loop's time by a known
 * amount. Helpers further down log paint events and send wheel events, for tests that need to see
 * what Qt itself does. Tests that lend local objects to the controller or the page take them back
 * before those objects go.
 */
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/home/views/home_flash_overlay.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/home_cue_area.h"
#include "app/home/views/vision_live_overlay.h"
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_action_buttons.h"
#include "app/home/views/home_app_bar.h"
#include "app/home/views/home_body.h"
#include "app/home/views/info_strip.h"
#include "app/home/views/home_volume_slider.h"
#include "app/shell/locale_service.h"
#include "app/shell/views/corvane_app.h"
#include "app/texts/app_localizations.h"
#include "platform/prefs/memory_preference_store.h"
#include "app/state/i_show_repository.h"
#include "app/state/show_bloc.h"
#include "tests/home/views/home_frame_fixture.h"

namespace corvane {
namespace {

TEST_F(HomeFrameTest, LoadingThenFailureThenARetryThatSucceeds) {
  failSettings = true;
  repository.playlists["pl1"] = {frameCue("a1")};
  // Building the page and starting it up are separate steps here; the open helper would run past
  // the loading screen.
  makePage(1280, 720);
  // Before the start-up ran: only the loading mark.
  EXPECT_EQ(page->screen(), HomePage::Screen::loading);
  EXPECT_NE(find("corvaneLoadingMark"), nullptr);
  EXPECT_EQ(find("homeAppBar"), nullptr);

  startUp();
  ASSERT_EQ(page->screen(), HomePage::Screen::failure);
  EXPECT_EQ(find<QLabel>("homeFailureTitle")->text(), QStringLiteral("Não foi possível carregar o Corvane."));
  EXPECT_EQ(find<QLabel>("homeFailureHint")->text(),
            QStringLiteral("Tente novamente. Se o problema continuar, feche e abra o Corvane."));
  EXPECT_EQ(find<QPushButton>("homeRetryButton")->text(), QStringLiteral("Try Again"));
  // Nothing of the home screen exists while it failed.
  EXPECT_EQ(find("homeAppBar"), nullptr);
  EXPECT_EQ(find("homeGoButton"), nullptr);

  // The retry runs the start-up again on the same page, so the cause of the failure has to be gone
  // before the click.
  failSettings = false;
  click("homeRetryButton");
  // The streamed part is evaluated only when the expectation fails, which is just when there is an
  // error to dereference.
  EXPECT_FALSE(state->fields().startupError) << *state->fields().startupError << " at " << state->fields().startupStep;
  ASSERT_EQ(page->screen(), HomePage::Screen::home);
  EXPECT_EQ(find("homeFailureView"), nullptr);
  EXPECT_NE(find("homeAppBar"), nullptr);
  EXPECT_NE(find("homeCueArea"), nullptr);
  EXPECT_NE(find("homeGoButton"), nullptr);
}

TEST_F(HomeFrameTest, GoAndStopButtonsRunTheControllerOncePerClick) {
  open({frameCue("a1"), frameCue("a2")});
  click("homeGoButton");
  // The whole list is compared, so a button wired twice, which would run a1 twice, fails here.
  EXPECT_EQ(dispatcher->ids(), std::vector<std::string>{"a1"});
  // The needle is read after the GO has had 200 ms to run its course; it then stands on the second
  // cue.
  settle(200);
  EXPECT_EQ(state->transport().needle(), 2);

  // The count only grows, so the click is judged by the difference.
  const auto stopsBefore = state->transport().acceptedStops();
  click("homeStopButton");
  EXPECT_EQ(state->transport().acceptedStops(), stopsBefore + 1);
}

TEST_F(HomeFrameTest, TheStripFollowsTheBannerAndItsDismiss) {
  open({frameCue("a1")});
  HomeInfoStrip* strip = page->compactStrip();  // the landscape title
  ASSERT_TRUE(strip->isVisibleTo(page.get()));
  // With no notice to show, the strip falls back to the playlist's title, and there is nothing to
  // dismiss.
  EXPECT_EQ(strip->shownText(), QStringLiteral("Opening Night"));
  EXPECT_FALSE(strip->dismissButton()->isVisibleTo(page.get()));

  state->showTopSnackbar("Saved", NoticeFlags{.isSuccess = true});
  settle();
  EXPECT_EQ(strip->shownText(), QStringLiteral("Saved"));
  EXPECT_EQ(strip->content().kind, NotificationType::success);
  ASSERT_TRUE(strip->dismissButton()->isVisibleTo(page.get()));
  // The dismissal goes through the controller: the banner leaves its state first, and the strip
  // returns to the title on the next render.
  strip->dismissButton()->click();
  settle();
  EXPECT_FALSE(state->notices().bannerMessage());
  EXPECT_EQ(strip->shownText(), QStringLiteral("Opening Night"));
}

TEST_F(HomeFrameTest, TheStripNamesTheActAtTheNeedle) {
  // The playlist is known by its id but has an empty name, which brings out the fallback checked
  // at the end.
  index = PlaylistIndexSnapshot{"pl1", {{"pl1", ""}}};
  open({frameCue("d1", CueType::actDivider, "Intro"), frameCue("a1"), frameCue("d2", CueType::actDivider, "Finale"),
        frameCue("a2")},
       700, 1000);
  HomeInfoStrip* strip = page->strip();  // the compact body's strip
  ASSERT_TRUE(strip->isVisibleTo(page.get()));
  // Position 4 is a2, which stands under the second of two dividers, hence "Finale (2/2)".
  state->moveNeedleTo(4, false);
  settle();
  // A playlist without a name shows its id.
  EXPECT_EQ(strip->shownText().toStdString(), "pl1 \u2022 \U0001F3AD Finale (2/2)");
}

TEST_F(HomeFrameTest, LayoutFollowsTheSize) {
  open({frameCue("a1")}, 1280, 720);
  EXPECT_EQ(page->body()->layoutShown(), HomeBodyLayout::wide);
  // The height is compared with the constant for the wide layout, so this also checks that the
  // buttons are not scaled down at this size.
  EXPECT_EQ(page->actionButtons()->buttonHeight(), HomeBody::kWideGoHeight);
  EXPECT_NE(find("homePresentationToggle"), nullptr);
  EXPECT_EQ(find("homeBottomBar"), nullptr);

  // The controls of one layout must be gone once the other shows; both directions are checked by
  // name.
  page->resize(700, 1000);
  settle();
  EXPECT_EQ(page->body()->layoutShown(), HomeBodyLayout::compact);
  EXPECT_NE(find("homeBottomBar"), nullptr);
  EXPECT_EQ(find("homePresentationToggle"), nullptr);
  EXPECT_NE(find("homeInfoStrip"), nullptr);
  EXPECT_NE(find("appBarBrandMark"), nullptr);  // portrait title

  // Wider than high and still compact: the orientation alone does not choose the layout, the width
  // counts too.
  page->resize(710, 500);
  settle();
  EXPECT_EQ(page->body()->layoutShown(), HomeBodyLayout::compact);
}

TEST_F(HomeFrameTest, PresentationModeIsAWideLayoutOfTwoToOne) {
  open({frameCue("a1")}, 1280, 720);
  click("homePresentationToggle");
  ASSERT_TRUE(state->fields().presentationMode);
  // Presentation mode takes the add button, the docked player and the wide lock button off the
  // screen and leaves the cue area and the controls.
  EXPECT_EQ(find("homeAddCueButton"), nullptr);
  EXPECT_EQ(find("dockedCuePlayer"), nullptr);
  EXPECT_EQ(find("homeLockButtonWide"), nullptr);
  const int cueWidth = page->cueArea()->width();
  // Two thirds of 1280 is 853; two pixels either way allow for rounding and spacing.
  EXPECT_NEAR(cueWidth, 1280 * 2 / 3, 2);
  // Portrait leaves it.
  page->resize(700, 1000);
  settle();
  EXPECT_FALSE(state->fields().presentationMode);
}

TEST_F(HomeFrameTest, AShortWideWindowShrinksTheControlBlock) {
  // The width asks for the wide layout, but 300 pixels are too low for its control block at full
  // size, so the block has to scale down.
  open({frameCue("a1")}, 1000, 300);
  ASSERT_EQ(page->body()->layoutShown(), HomeBodyLayout::wide);
  EXPECT_LT(page->body()->controlScale(), 1.0);
  EXPECT_LT(page->actionButtons()->buttonHeight(), HomeBody::kWideGoHeight);
  // Everything of the block stays inside the body.
  const QRect body = page->body()->rect();
  EXPECT_TRUE(body.contains(page->actionButtons()->geometry()));
}

TEST_F(HomeFrameTest, LockVolumeMuteAndGridReachTheController) {
  settings.masterVolume = 0.8;
  HomePageHooks hooks;
  // The hook does nothing, but its presence is what enables the add button; without it the lock
  // could not be seen to disable it.
  hooks.showAddMenu = [](QWidget*) {};
  open({frameCue("a1")}, 700, 1000, std::move(hooks));
  auto* addBar = find<QAbstractButton>("homeAddCueButton");
  ASSERT_NE(addBar, nullptr);
  EXPECT_TRUE(addBar->isEnabled());

  click("homeLockButton");
  EXPECT_TRUE(state->fields().settings.screenLockEnabled);
  EXPECT_FALSE(addBar->isEnabled());
  // The tooltip names what the next click will do, so a locked screen offers to unlock.
  EXPECT_EQ(find<QToolButton>("homeLockButton")->toolTip(), QStringLiteral("Unlock Touches"));
  // GO still works under the lock.
  click("homeGoButton");
  EXPECT_EQ(dispatcher->ids(), std::vector<std::string>{"a1"});
  click("homeLockButton");
  EXPECT_FALSE(state->fields().settings.screenLockEnabled);

  auto* volume = find<HomeVolumeSlider>("homeVolumeFull");
  ASSERT_NE(volume, nullptr);
  volume->muteButton()->click();
  settle();
  ASSERT_TRUE(state->fields().isMuted);
  // Muting shows zero without touching the stored level of 0.8.
  EXPECT_EQ(volume->slider()->value(), 0);
  EXPECT_EQ(volume->percentLabel()->text(), QStringLiteral("0%"));
  // Muted at 0.8: a drag to 0.3 unmutes and sets 0.3.
  volume->slider()->setValue(300);
  settle();
  EXPECT_FALSE(state->fields().isMuted);
  EXPECT_DOUBLE_EQ(state->fields().settings.masterVolume, 0.3);
  EXPECT_EQ(volume->percentLabel()->text(), QStringLiteral("30%"));
}

TEST_F(HomeFrameTest, EmptyHooksLeaveTheirControlsDisabled) {
  open({frameCue("a1")});
  EXPECT_FALSE(find("appBarSettingsButton")->isEnabled());
  EXPECT_FALSE(find("appBarShowManagerButton")->isEnabled());
  EXPECT_FALSE(find("homeAddCueButton")->isEnabled());
  // The grid toggle needs no hook, because the controller itself handles it.
  EXPECT_TRUE(find("appBarGridToggle")->isEnabled());

  int settingsOpened = 0;
  int managerOpened = 0;
  QWidget* menuAnchor = nullptr;
  // The old page goes before a new one is made over the same controller. That controller has
  // already started up, so the new page shows the home screen without another start-up.
  page.reset();
  HomePageHooks hooks;
  hooks.openSettings = [&] { ++settingsOpened; };
  hooks.openShowManager = [&] { ++managerOpened; };
  hooks.showAddMenu = [&](QWidget* anchor) { menuAnchor = anchor; };
  makePage(1280, 720, std::move(hooks));
  click("appBarSettingsButton");
  EXPECT_EQ(settingsOpened, 1);
  page->appBar()->showManagerButton()->click();
  EXPECT_EQ(managerOpened, 1);
  page->appBar()->gridToggle()->click();
  settle();
  EXPECT_TRUE(state->fields().gridMode);
  // The icon shows where the next tap leads: in grid mode, back to the list.
  EXPECT_EQ(page->appBar()->gridToggle()->icon(), QStringLiteral("list"));
  click("homeAddCueButton");
  // The hook receives the button itself, so a menu can be placed beside it.
  EXPECT_EQ(menuAnchor, find("homeAddCueButton"));
}

// As the product wires it: the catalogue speaks the language service's choice, and the root
// tells its pages after each change. Every text of the screen follows at once.
TEST_F(HomeFrameTest, ALanguageChangeReachesEveryTextAtOnce) {
  MemoryPreferenceStore prefs;
  // The service reaches the store through a reference, so the store is declared first and is
  // destroyed last.
  LocaleService locales{[&prefs]() -> PreferenceStore& { return prefs; }};
  LanguageSources sources;
  // Read anew on every call, so a later setValue takes effect without the sources being installed
  // again.
  sources.savedLanguage = [&locales] { return locales.value(); };
  // Nothing is saved in the fresh store, so the platform's language decides and the page starts in
  // English.
  sources.platformLanguages = [] { return std::vector<std::string>{"en_US"}; };
  setLanguageSources(std::move(sources));
  HomePageHooks hooks;
  hooks.showAddMenu = [](QWidget*) {};
  open({frameCue("a1")}, 1280, 720, std::move(hooks));
  ASSERT_EQ(page->appBar()->showManagerButton()->label(), QStringLiteral("Manage Shows"));

  // The root owns the page from here on.
  struct HandOver {
    std::unique_ptr<HomePage>& page;
    // Locals are destroyed in reverse order: the root goes first and deletes the page as its
    // child, then this lets go of the pointer without deleting. Otherwise the fixture would delete
    // the page a second time. Being a destructor, it also works when an assertion leaves the test
    // early.
    ~HandOver() { (void)page.release(); }
  } handOver{page};
  CorvaneApp::Options options;
  options.localeService = &locales;
  options.platformLanguages = [] { return std::vector<std::string>{"en_US"}; };
  options.addNextFrameCallback = [](std::function<void()>) {};
  // Passes the page the fixture has already built, so the root takes over a page that is running.
  options.buildHome = [this](CorvaneApp&) -> QWidget* { return page.get(); };
  CorvaneApp app(std::move(options));
  app.resize(1280, 720);
  app.show();
  settle();

  locales.setValue("de");
  settle();
  const auto de = AppLocalizations::forLanguage(Language::de);
  EXPECT_EQ(page->appBar()->showManagerButton()->label(), QStringLiteral("Shows verwalten"));
  EXPECT_EQ(page->appBar()->gridToggle()->label(), QStringLiteral("Raster"));
  EXPECT_EQ(find<QAbstractButton>("homeAddCueButton")->text(), QStringLiteral("Cue hinzufügen"));
  EXPECT_EQ(find<QToolButton>("appBarSettingsButton")->toolTip().toStdString(), de->settingsHome());
  EXPECT_EQ(find<QToolButton>("homeLockButtonWide")->toolTip().toStdString(), de->lockScreenTouches());
  EXPECT_EQ(page->compactStrip()->dismissButton()->accessibleName().toStdString(), de->closeHome());
  // The failure view is not on the screen now, so its button is looked up through Qt directly. It
  // must follow the language as well, or a later failure would speak the old one.
  EXPECT_EQ(page->findChild<QPushButton*>("homeRetryButton")->text().toStdString(), de->tryAgain());
  ASSERT_NE(find<QToolButton>("volumeMuteButton"), nullptr);
  EXPECT_EQ(find<QToolButton>("volumeMuteButton")->toolTip().toStdString(), de->mute());
}

TEST_F(HomeFrameTest, TheCueAreaSeamTakesTheLeadsViews) {
  int refreshes = 0;
  HomePageHooks hooks;
  CorvaneHomePageState* given = nullptr;
  QWidget* refreshed = nullptr;
  hooks.makeCueArea = [&given](CorvaneHomePageState& controller, QWidget* parent) {
    given = &controller;
    auto* area = new QWidget(parent);
    area->setObjectName("homeCueArea");
    // Marks the widget as the one this hook made, which the object name alone would not prove.
    area->setProperty("real", true);
    return area;
  };
  hooks.refreshCueArea = [&](QWidget* area) {
    ++refreshes;
    refreshed = area;
  };
  open({frameCue("a1")}, 1280, 720, std::move(hooks));
  EXPECT_TRUE(page->cueArea()->property("real").toBool());
  EXPECT_EQ(given, state.get());
  EXPECT_EQ(refreshed, page->cueArea());
  // Only growth is required, not an exact count, because the page is free to fold several changes
  // into one render.
  const int before = refreshes;
  state->moveNeedleTo(1, false);
  state->refresh();
  settle();
  EXPECT_GT(refreshes, before);
}

// Every paint event under a widget, by the painted widget, in its own coordinates.
struct PaintLog final : QObject {
  // Watches the root and the descendants it has at this moment. A widget created later is not
  // seen, so the log has to be made after the view under test is up.
  explicit PaintLog(QWidget& root) {
    root.installEventFilter(this);
    for (QWidget* w : root.findChildren<QWidget*>()) w->installEventFilter(this);
  }
  // Returning false lets the event through; the log only listens and the widgets still paint.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted.emplace_back(static_cast<QWidget*>(o), static_cast<QPaintEvent*>(e)->rect());
    return false;
  }
  // Builds the failure text: class, object name and painted height of each entry, to show which
  // widget painted when it should not have.
  std::string names() const {
    std::string out;
    for (const auto& [w, r] : painted)
      out += std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " " +
             std::to_string(r.height()) + "px; ";
    return out;
  }
  std::vector<std::pair<QWidget*, QRect>> painted;
};

// Until the page has painted nothing for a moment: Qt's own animations (a scroll to the
// needle) run on real time, not on the loop's.
void untilStill(QWidget& root) {
  // At most 60 rounds of 50 ms, about three seconds; after that it returns even if something still
  // moves. A new log each round keeps earlier paints from counting.
  for (int i = 0; i < 60; ++i) {
    PaintLog probe(root);
    test::processEventsFor(50);
    if (probe.painted.empty()) return;
  }
}

// The page over the product's cue area (list, grid and stage).
HomePageHooks cueAreaHooks(CueListActions& actions) {
  HomePageHooks hooks;
  hooks.makeCueArea = [&actions](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
    auto* area = new HomeCueArea(controller, actions, parent);
    // Keeps the cue area's texts in English, whatever language is in force for the rest of the
    // page.
    area->setTexts([] { return AppLocalizations::forLanguage(Language::en); });
    return area;
  };
  hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
  return hooks;
}

TEST_F(HomeFrameTest, ARebuildRepaintsOnlyWhatChanged) {
  IgnoredCueListActions actions;
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 40; ++i) cues.push_back(frameCue("c" + std::to_string(i)));
  open(cues, 1280, 720, cueAreaHooks(actions));
  test::processEventsFor(20);
  auto* area = static_cast<HomeCueArea*>(page->cueArea());

  // In each view, a rebuild that changes nothing paints nothing at all.
  const std::vector<std::pair<const char*, std::function<void()>>> views = {
      {"list", [] {}},
      {"grid", [this] { state->onToggleGrid(); }},
      {"stage", [this] { state->togglePresentationMode(); }},
  };
  for (const auto& [name, show] : views) {
    show();
    settle();
    // A scroll or fade still under way would paint by itself and be taken for the rebuild's doing.
    untilStill(*page);
    // Made after the view is shown, so the widgets that view created are watched too.
    PaintLog log(*page);
    state->refresh();
    settle();
    EXPECT_TRUE(log.painted.empty()) << name << ": " << log.names();
  }
  // Undone in reverse order, the stage first and then the grid.
  state->togglePresentationMode();
  state->onToggleGrid();
  settle();
  untilStill(*page);
  ASSERT_EQ(area->shown(), HomeCueArea::Shown::list);

  // One cue's state changes: its row repaints, with what lies under and over it, and nothing else.
  CueListView& list = area->listView();
  const int rowHeight = list.rowRect(2).height();
  PaintLog log(*page);
  // Index 2 counts from 0, the same as the row measured above. The needle stands elsewhere, so
  // only the error mark should cause a repaint.
  state->replaceCueAt(2, state->cues()[2].copyWith({.hasError = true}));
  settle();
  // The widgets allowed to paint are the list's viewport, the chain of its parents up to the
  // window, and the overlay lying over them: Qt may paint what is under and over a changed area
  // along with it.
  std::set<QWidget*> stack = {page->visionOverlay()};
  for (QWidget* w = list.viewport(); w; w = w->parentWidget()) stack.insert(w);
  ASSERT_FALSE(log.painted.empty());
  for (const auto& [widget, rect] : log.painted) {
    EXPECT_TRUE(stack.contains(widget)) << log.names();
    // The height is what proves that a single row was painted; eight pixels are left for borders
    // and rounding.
    EXPECT_LE(rect.height(), rowHeight + 8) << log.names();
  }
}

TEST_F(HomeFrameTest, TheFlashFollowsTheController) {
  settings.flashOnGo = true;
  open({frameCue("a1"), frameCue("a2")});
  HomeFlashOverlay* flash = page->flashOverlay();
  EXPECT_FALSE(flash->flashOn());
  // The overlay covers the page, so it must let the mouse through or it would swallow the next GO.
  EXPECT_TRUE(flash->testAttribute(Qt::WA_TransparentForMouseEvents));
  click("homeGoButton");
  EXPECT_TRUE(flash->flashOn());
  // One millisecond past the flash's length, so its end has certainly come due.
  settle(CorvaneHomePageState::kFlashMs + 1);
  EXPECT_FALSE(flash->flashOn());
}

TEST_F(HomeFrameTest, AppBarLabelsFadeOnlyBelowNineHundred) {
  open({frameCue("a1")}, 1280, 720);
  // The time after which labels would fade has passed, yet at this width they stay.
  settle(HomeAppBar::kLabelsMs + 10);
  EXPECT_TRUE(page->appBar()->labelsVisible());
  EXPECT_FALSE(page->appBar()->brandMark()->expanded());

  page->resize(880, 720);
  settle();
  // Narrowing the window does not hide the labels at once; it only starts their time.
  EXPECT_TRUE(page->appBar()->labelsVisible());
  settle(HomeAppBar::kLabelsMs + 10);
  EXPECT_FALSE(page->appBar()->labelsVisible());

  // One tap on a hidden label shows it again and runs the action at once.
  page->appBar()->gridToggle()->click();
  settle();
  EXPECT_TRUE(page->appBar()->labelsVisible());
  EXPECT_TRUE(state->fields().gridMode);
  // The tap starts the full time again. The labels are checked shortly before it ends and, after
  // 200 ms more, shortly past the end.
  settle(HomeAppBar::kLabelsMs - 100);
  EXPECT_TRUE(page->appBar()->labelsVisible());
  settle(200);
  EXPECT_FALSE(page->appBar()->labelsVisible());

  // The symbol brings the word mark back for 5 s; a second tap within them extends it.
  HomeBrandMark* brand = page->appBar()->brandMark();
  page->resize(700, 1000);
  settle();
  ASSERT_TRUE(brand->isVisibleTo(page.get()));
  ASSERT_FALSE(brand->expanded());
  brand->onTap();
  EXPECT_TRUE(brand->expanded());
  // The second tap comes at 4 s and the check at 8 s. Without the extension the mark would have
  // closed at 5 s; with it, it closes at 9 s, which the last 1100 ms go past.
  settle(4000);
  brand->onTap();
  settle(4000);
  EXPECT_TRUE(brand->expanded());
  settle(1100);
  EXPECT_FALSE(brand->expanded());
}

TEST_F(HomeFrameTest, TheDockedPlayerFollowsTheChosenCellAndDrivesTheEngine) {
  open({frameCue("w", CueType::wait), frameCue("a1", CueType::audio, "Overture")}, 1280, 720);
  DockedCuePlayer* player = page->dockedPlayer();
  // The needle stands on a wait cell: no audio to show.
  EXPECT_FALSE(player->cue());
  EXPECT_EQ(player->totalText(), QStringLiteral("--:--"));
  EXPECT_EQ(player->elapsedText(), QStringLiteral("0:00"));
  EXPECT_FALSE(find("dockedPlayerPlayPause")->isEnabled());
  EXPECT_FALSE(player->slider()->isEnabled());

  // The engine counts in microseconds while the player's own positions are in milliseconds:
  // 180'000'000 here is the 180'000 checked below.
  engine.durations["a1"] = 180'000'000;
  engine.positions["a1"] = 175'000'000;
  state->moveNeedleTo(2, false);
  // The player asks the engine only once per refresh period, so one has to pass before the new cue
  // and its times show.
  settle(DockedCuePlayer::kRefreshMs);
  ASSERT_TRUE(player->cue());
  EXPECT_EQ(player->cue()->id(), "a1");
  EXPECT_EQ(player->totalText(), QStringLiteral("3:00"));
  EXPECT_EQ(player->elapsedText(), QStringLiteral("2:55"));

  // +10 s at 2:55 of 3:00 stops at the end.
  player->skip(DockedCuePlayer::kSkipMs);
  // 175'000 plus 10'000 would be 185'000, which is held to the length of 180'000.
  EXPECT_EQ(player->positionMs(), 180'000);

  // While the thumb is dragged the refresh leaves it alone.
  player->slider()->setSliderDown(true);
  // Raises the signal a real drag raises; setting the position alone would not tell the player
  // that a hand is on the thumb.
  player->slider()->triggerAction(QAbstractSlider::SliderMove);
  player->slider()->setSliderPosition(30'000);
  const auto dragged = player->dragMs();
  ASSERT_TRUE(dragged);
  // Two refreshes pass with the thumb held down. Either would have pulled it back to the engine's
  // position if the player did not check for a drag.
  settle(DockedCuePlayer::kRefreshMs * 2);
  EXPECT_EQ(player->slider()->value(), 30'000);
  EXPECT_EQ(player->dragMs(), dragged);
  // Letting go ends the drag: the held value is cleared and the player's position becomes the 30 s
  // where the thumb was left.
  player->slider()->setSliderDown(false);
  settle();
  EXPECT_FALSE(player->dragMs());
  EXPECT_EQ(player->positionMs(), 30'000);

  // Play: not sounding yet, so it runs as a panel tap; stop cuts it at once.
  static_cast<MiniIconButton*>(find("dockedPlayerPlayPause"))->click();
  settle();
  EXPECT_EQ(dispatcher->ids(), std::vector<std::string>{"a1"});
  // The dispatcher only records the run, so the test itself marks the cue as sounding before it is
  // stopped.
  engine.playing.insert("a1");
  static_cast<MiniIconButton*>(find("dockedPlayerStop"))->click();
  settle();
  EXPECT_TRUE(engine.called("stop:a1:0")) << ::testing::PrintToString(engine.calls);
}

TEST_F(HomeFrameTest, AMirroredCellSeeksThroughTheCompanion) {
  open({frameCue("a1")}, 1280, 720);
  mirror.companion = true;
  mirror.companionPlaying.insert("a1");
  // The companion reports in milliseconds, unlike the local engine, so 60'000 is the 1:00 expected
  // below.
  mirror.reports["a1"] = SoundMirrorPlaybackReport{.playing = true, .active = true, .positionMs = 4'000,
                                                   .durationMs = 60'000};
  settle(DockedCuePlayer::kRefreshMs);
  DockedCuePlayer* player = page->dockedPlayer();
  EXPECT_EQ(player->totalText(), QStringLiteral("1:00"));
  EXPECT_TRUE(player->playing());
  // -10 s at 0:04 lands on 0:00, sent to the companion rather than the local engine.
  player->skip(-DockedCuePlayer::kSkipMs);
  settle();
  // 4'000 less 10'000 would be negative and is held at zero.
  EXPECT_EQ(player->positionMs(), 0);
  // Compared by its beginning only, so whatever the recorded call carries after the position does
  // not matter.
  const bool sent = std::any_of(mirror.calls.begin(), mirror.calls.end(),
                                [](const std::string& c) { return c.rfind("control:seek:a1:0", 0) == 0; });
  EXPECT_TRUE(sent) << ::testing::PrintToString(mirror.calls);
}

TEST_F(HomeFrameTest, AWheelBurstMovesTheNeedlePerTickAndScrollsOnce) {
  FakeListView view;
  view.rows = 7;
  state->setListView(&view);
  open({frameCue("a1"), frameCue("d1", CueType::actDivider), frameCue("a2"), frameCue("a3"), frameCue("a4"),
        frameCue("a5"), frameCue("a6")});
  // Index 2 is a2, counted from 0 with the divider included. The tag hides it, so the needle has
  // to pass over two cells in a row.
  state->replaceCueAt(2, state->cues()[2].copyWith({.tags = std::vector<std::string>{"corvane:hidden"}}));
  settle();
  // Opening the page may already have scrolled the list; those moves must not count towards the
  // burst.
  view.moves.clear();
  // Here a positive step moves forwards, the opposite of Qt's wheel angle, where a turn down is
  // negative. From position 1 the three ticks go to 4, 5 and 6.
  page->onCueListWheel(120, true);
  page->onCueListWheel(120, true);
  page->onCueListWheel(120, true);
  EXPECT_EQ(state->transport().needle(), 6);  // a3, a4, a5: the divider and the hidden a2 skipped
  page->onCueListWheel(120, false);    // a touchpad's pan is not a wheel tick
  page->onCueListWheel(0, true);
  EXPECT_EQ(state->transport().needle(), 6);
  settle();
  // The needle moves with the ticks themselves, but the scroll waits for the loop and then goes
  // once, to where the needle ended.
  EXPECT_EQ(view.moves.size(), 1u) << ::testing::PrintToString(view.moves);
  // The view is a local of this test and the controller outlives it, so the pointer is taken back.
  state->setListView(nullptr);
}

// A wheel event as the window hands it to the widget under the cursor: a mouse notch
// (angle only) or a trackpad's pan (pixels too).
void turnWheel(QWidget* target, QPoint at, int angleY, QPoint pixels = {}) {
  // The pixel distance is what tells the two devices apart: with none, the event carries no scroll
  // phase, as from a mouse; with one, it counts as part of a running pan.
  QWheelEvent event(at, target->mapToGlobal(at), pixels, QPoint(0, angleY), Qt::NoButton, Qt::NoModifier,
                    pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false, Qt::MouseEventNotSynthesized,
                    QPointingDevice::primaryPointingDevice());
  // Delivered before the call returns, so the needle can be read straight after it.
  QApplication::sendEvent(target, &event);
}

TEST_F(HomeFrameTest, AMouseWheelOverTheListWalksTheNeedleInsteadOfScrollingTheRows) {
  IgnoredCueListActions actions;
  std::vector<SimpleCue> cues;
  // Enough rows to overflow the window; without a scroll range, a list that wrongly scrolled could
  // not be noticed.
  for (int i = 0; i < 60; ++i) cues.push_back(frameCue("c" + std::to_string(i)));
  // Takes the place of c2, so the divider is at needle position 3 and the second notch has to go
  // from 2 to 4.
  cues[2] = frameCue("act", CueType::actDivider, "Act 2");
  open(cues, 1280, 720, cueAreaHooks(actions));
  settle();
  auto* area = static_cast<HomeCueArea*>(page->cueArea());
  ASSERT_EQ(area->shown(), HomeCueArea::Shown::list);
  CueListView& list = area->listView();
  QScrollBar* bar = list.verticalScrollBar();
  // The starting point the checks below rest on: room to scroll, the list at its top and the
  // needle on the first cue.
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_EQ(bar->value(), 0);
  ASSERT_EQ(state->transport().needle(), 1);

  const QPoint overFirstRow = list.rowRect(0).center();
  turnWheel(list.viewport(), overFirstRow, -120);  // one notch down
  turnWheel(list.viewport(), overFirstRow, -120);
  EXPECT_EQ(state->transport().needle(), 4);  // c1, then c3 past the act divider
  EXPECT_EQ(bar->value(), 0);                 // the rows did not run off under the pointer
  turnWheel(list.viewport(), overFirstRow, 120);  // and one back up
  EXPECT_EQ(state->transport().needle(), 2);
  settle();

  // A trackpad's pan still scrolls the rows and leaves the needle alone.
  const int before = bar->value();
  // The same angle as a mouse notch, with pixels added: only those may make the difference between
  // scrolling and stepping.
  turnWheel(list.viewport(), overFirstRow, -120, QPoint(0, -90));
  EXPECT_EQ(state->transport().needle(), 2);
  EXPECT_GT(bar->value(), before);
}

TEST_F(HomeFrameTest, CoachMarksShowOverThePageWhileTheirFlagIsOn) {
  HomePageHooks hooks;
  int built = 0;
  hooks.makeCoachMarks = [&built](CorvaneHomePageState&, QWidget* parent) {
    ++built;
    auto* overlay = new QWidget(parent);
    overlay->setObjectName("coachMarks");
    return overlay;
  };
  // Set before opening, because the start-up decides from it whether the marks are due.
  coachMarksSeen = false;
  open({}, 1280, 720, std::move(hooks));
  EXPECT_EQ(find("coachMarks"), nullptr);
  // The marks come only after a delay, so they are absent right after opening and present one
  // millisecond past it.
  settle(CorvaneHomePageState::kCoachMarksDelayMs + 1);
  ASSERT_TRUE(state->fields().coachMarksActive);
  QWidget* overlay = find("coachMarks");
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->size(), page->size());
  // The coach demo shows no docked player cell.
  EXPECT_FALSE(page->dockedPlayer()->cue());
  state->refresh();
  settle();
  // A render while the marks show keeps the overlay it has; building another would start the tour
  // again.
  EXPECT_EQ(built, 1);
}

class FailingShows final : public IShowRepository {
 public:
  // The co_return is never reached, but it makes the function a coroutine. The error is therefore
  // raised inside the task and handed to its promise, as that of a real failed load would be.
  Task<void> load(std::string, PlaylistNames) override {
    throw std::runtime_error("library unreadable");
    co_return;
  }
  std::vector<Show> shows() const override { return {}; }
  std::string activeShowId() const override { return ""; }
};

TEST_F(HomeFrameTest, ShowStateErrorsBecomeErrorNoticesWhileTheScreenShows) {
  auto shows = std::make_shared<ShowBloc>(std::make_shared<FailingShows>());
  open({frameCue("a1")});
  // Connected after the page has opened, because the notice is expected only while the home screen
  // shows.
  page->setShowBloc(shows);
  shows->add(ShowLoadRequested{{{"pl1", "One"}}, "pl1"});
  settle();
  ASSERT_TRUE(state->notices().bannerMessage());
  EXPECT_EQ(state->notices().bannerType(), NotificationType::error);
  bool logged = false;
  for (const auto& e : state->ringLogger().entries()) {
    // Compared by its beginning only, since what follows the active show's id is not of interest
    // here. The failed load leaves no shows, hence the zero.
    if (e.tag == "BLOC_SYNC" && e.message.rfind("ShowBloc \u2192 shows=0, active=", 0) == 0) logged = true;
  }
  EXPECT_TRUE(logged);
  // The page goes first, so it no longer listens to the bloc when that is closed.
  page.reset();
  shows->close();
}

}  // namespace
}  // namespace corvane
