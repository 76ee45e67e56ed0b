/*
 * Drives the real onboarding, coach mark, FAQ and device tier screens inside the fixture's host
 * window and checks what the user sees and what is stored afterwards. Screens opened with deps()
 * read their texts and record completion through one onboarding service backed by a memory store,
 * so a test clicks through a screen and then inspects the store and a callback counter. Layout and
 * deferred work need the event loop, so the tests pump events between an action and the checks
 * that depend on it. Some tests also save screenshots at a large and a small window size.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/settings/views/faq_screen.h"
#include "app/settings/views/help_screens_view.h"
#include "app/storage/onboarding_service.h"
#include "tests/settings/views_fixture.h"

namespace corvane {
namespace {

// The member order matters: onboarding is built from store, so store has to be declared first.
// Both are destroyed before anything in the base fixture.
struct HelpFixture : ViewsFixture {
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  OnboardingService onboarding{store};
  int finished = 0;
  // Hands out a raw pointer to onboarding and a lambda that captures this, so a screen given these
  // deps must not outlive the fixture. The lambda reads language when it is called, not when
  // deps() runs, so changing language affects later text lookups.
  OnboardingDeps deps() {
    OnboardingDeps d;
    d.service = &onboarding;
    d.texts = [this] { return AppLocalizations::forLanguage(language); };
    return d;
  }
  // The body runs before store and onboarding are destroyed, so the screens are dropped while the
  // service and the captured this are still valid.
  ~HelpFixture() override { dropScreens(); }
};

TEST_F(HelpFixture, OnboardingSkipAndStartBothCompleteIt) {
  for (bool viaSkip : {true, false}) {
    // Both passes share one fixture. Without clearing the store and the counter, the second pass
    // could succeed on what the first one left behind.
    store->clear();
    finished = 0;
    QPointer<OnboardingScreen> screen = openOnboarding(&host, deps(), [this] { ++finished; });
    auto* next = find<QPushButton>(screen, "onboardingNext");
    auto* skip = find<QPushButton>(screen, "onboardingSkip");
    EXPECT_TRUE(skip->isVisible());
    if (viaSkip) {
      skip->click();
    } else {
      // Pages count from 0, so six clicks lead from page 0 to page 6, the last one, where the
      // button reads as start and Skip is gone.
      for (int i = 0; i < 6; ++i) next->click();
      EXPECT_EQ(screen->currentPage(), 6);
      EXPECT_FALSE(skip->isVisible());
      EXPECT_EQ(next->text().toStdString(), AppLocalizations::forLanguage(Language::en)->start());
      screen->showPage(5);
      EXPECT_TRUE(skip->isVisible()) << "back on page 6 the skip button returns";
      // From index 5 the first click returns to the last page and only the second one completes
      // the onboarding. The counter check below expects exactly one completion.
      next->click();
      next->click();
    }
    test::processEventsFor(10);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(store->getBool(OnboardingService::kCompletedKey), std::optional<bool>(true));
    EXPECT_EQ(store->getInt(OnboardingService::kVersionKey), std::optional<std::int64_t>(2));
    // Removes the screen before the next pass opens another on the same host. If it has already
    // been destroyed, the QPointer is null and the delete does nothing.
    delete screen.data();
  }
}

// A stand-in home screen: four anchors where the real one has its list and buttons.
struct StandInHome {
  QWidget* list;
  QPushButton* add;
  QPushButton* go;
  QPushButton* settings;
  // Installs its layout on the host and parents the widgets there, so the struct only borrows the
  // pointers and the widgets stay after it goes out of scope. A QWidget accepts one layout, so
  // build at most one of these per host.
  explicit StandInHome(QWidget& host) {
    auto* layout = new QVBoxLayout(&host);
    auto* bar = new QHBoxLayout();
    settings = new QPushButton("⚙", &host);
    settings->setObjectName("homeSettings");
    bar->addStretch(1);
    bar->addWidget(settings);
    layout->addLayout(bar);
    list = new QLabel("1  Abertura\n2  Aplausos\n3  Final", &host);
    list->setObjectName("homeList");
    list->setStyleSheet("background: #1E1E2C; color: white; font-size: 18px; padding: 12px;");
    // The stretch factor gives the list the spare height, which makes it the large anchor that
    // leaves a card little room in a small window.
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout();
    add = new QPushButton("+", &host);
    go = new QPushButton("GO", &host);
    go->setMinimumSize(200, 70);
    buttons->addWidget(add);
    buttons->addStretch(1);
    buttons->addWidget(go);
    layout->addLayout(buttons);
  }
};

TEST_F(HelpFixture, TheTourWalksItsTargetsSkipsMissingOnesAndMarksItselfSeen) {
  StandInHome home(host);
  // Lets the layout run so that the anchors have real geometry before the tour measures them.
  test::processEventsFor(20);
  auto t = AppLocalizations::forLanguage(Language::en);
  auto targets = homeCoachMarkTargets(home.list, home.add, home.go, home.settings, *t);
  targets[1].anchor = nullptr;  // no add button laid out
  QPointer<CoachMarksOverlay> tour = openCoachMarkTour(&host, targets, deps(), [this] { ++finished; });
  test::processEventsFor(20);
  // An assertion rather than an expectation, because the index checks below mean nothing if the
  // tour never measured its anchors.
  ASSERT_TRUE(tour->measured());
  EXPECT_EQ(tour->index(), 0);
  QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(5, 5));
  test::processEventsFor(10);
  // The index refers to the full target list, including the entry without an anchor, so one click
  // goes from 0 to 2 and not to 1.
  EXPECT_EQ(tour->index(), 2) << "the target without a view is skipped";
  // The first of these clicks moves from 2 to 3 and the second goes past the last target, which
  // ends the tour.
  QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(tour, Qt::LeftButton, {}, QPoint(5, 5));
  test::processEventsFor(10);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(store->getBool(OnboardingService::kCoachMarksSeenKey), std::optional<bool>(true));
}

TEST_F(HelpFixture, ATourWithoutAnyViewEndsAtOnceAndSkipEndsIt) {
  // With no anchor in either target there is nothing to click, so the finish callback has to
  // arrive from the event loop alone.
  QPointer<CoachMarksOverlay> empty =
      openCoachMarkTour(&host, {{nullptr, "a", "b", "add"}, {nullptr, "c", "d", "add"}}, deps(), [this] { ++finished; });
  test::processEventsFor(20);
  EXPECT_EQ(finished, 1);
  delete empty.data();
  StandInHome home(host);
  test::processEventsFor(20);
  auto t = AppLocalizations::forLanguage(Language::en);
  QPointer<CoachMarksOverlay> tour =
      openCoachMarkTour(&host, homeCoachMarkTargets(home.list, home.add, home.go, home.settings, *t), deps(),
                        [this] { ++finished; });
  test::processEventsFor(20);
  find<QPushButton>(tour, "coachSkip")->click();
  test::processEventsFor(10);
  // The counter is not reset after the empty tour, so 2 means that Skip added exactly one call.
  EXPECT_EQ(finished, 2);
}

// The last page hides Skip; the logo, the page and the buttons stay where they were.
TEST_F(HelpFixture, OnboardingScreenshotsTheLogoStaysOnTheLastPage) {
  for (QSize size : {QSize(1280, 720), QSize(1024, 600)}) {
    host.resize(size);
    test::processEventsFor(10);
    QPointer<OnboardingScreen> screen = openOnboarding(&host, deps(), {});
    // Index 5 is the last page that still shows Skip, so it gives the reference positions for the
    // comparison with index 6.
    screen->showPage(5);
    const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
    test::saveScreenshot(host, "onboarding_page6_" + tag, size.width(), size.height());
    test::processEventsFor(10);
    auto* logo = find<QWidget>(screen, "corvaneLogoRow");
    auto* pages = screen->findChild<QStackedWidget*>();
    ASSERT_TRUE(logo && pages);
    // Mapped into screen coordinates, so a shift of any parent between the logo and the screen is
    // noticed as well.
    const QPoint logoBefore = logo->mapTo(screen, QPoint(0, 0));
    const QRect pagesBefore = pages->geometry();
    screen->showPage(6);
    test::saveScreenshot(host, "onboarding_last_page_" + tag, size.width(), size.height());
    test::processEventsFor(10);
    EXPECT_FALSE(find<QPushButton>(screen, "onboardingSkip")->isVisible());
    EXPECT_EQ(logo->mapTo(screen, QPoint(0, 0)), logoBefore) << tag;
    EXPECT_EQ(pages->geometry(), pagesBefore) << tag;
    delete screen.data();
  }
}

// A card whose text fits the screen shows no scroll bar and its whole continue pill, in
// every language the tour speaks, on the default window and on a small one.
TEST_F(HelpFixture, CoachMarkScreenshotsCardsThatFitShowNoScrollBar) {
  StandInHome home(host);
  for (Language lang : {Language::en, Language::de, Language::ja}) {
    // The target texts come from t while the overlay's own texts come through deps(), which reads
    // language. Both must be set to the same language or a card would mix two.
    language = lang;
    auto t = AppLocalizations::forLanguage(lang);
    for (QSize size : {QSize(1280, 720), QSize(1024, 600)}) {
      host.resize(size);
      test::processEventsFor(20);
      QPointer<CoachMarksOverlay> tour =
          openCoachMarkTour(&host, homeCoachMarkTargets(home.list, home.add, home.go, home.settings, *t), deps(), {});
      test::processEventsFor(20);
      // Calling next() on the fourth card ends the tour, and the overlay may be gone after that.
      // The QPointer test keeps the loop from touching a destroyed overlay.
      for (int i = 0; i < 4 && tour; ++i) {
        // Yields names such as ja_1024x600_4, so no combination of language, size and card
        // overwrites another's picture.
        const std::string tag = std::string(lang == Language::en ? "en" : lang == Language::de ? "de" : "ja") + "_" +
                                std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_" +
                                std::to_string(i + 1);
        test::saveScreenshot(host, "coach_card_" + tag, size.width(), size.height());
        test::processEventsFor(10);
        auto* card = find<QWidget>(tour, "coachCard");
        ASSERT_TRUE(card) << tag;
        auto* scroll = card->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll) << tag;
        // These texts are far shorter than the screen: no card scrolls, whatever little room
        // its target leaves (the cue list fills most of a 1024 x 600 window), and the
        // continue pill is whole inside the card's visible part.
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << tag << ": a scroll bar on a card that fits the screen";
        auto* pill = find<QWidget>(card, "coachContinue");
        ASSERT_TRUE(pill) << tag;
        // Places the pill in viewport coordinates, where clipping happens. In a viewport 200 high,
        // a pill at y 180 with height 40 would end at 220 and fail the containment check, even
        // though the widget itself counts as visible.
        const QRect shown(pill->mapTo(scroll->viewport(), QPoint(0, 0)), pill->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << tag << ": the continue pill is cut";
        EXPECT_TRUE(host.rect().contains(card->geometry())) << tag << ": the card leaves the window";
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << tag;
        tour->next();
        test::processEventsFor(20);
      }
      delete tour.data();
    }
  }
  language = Language::en;
}

TEST_F(HelpFixture, FaqSectionsFoldAndTheAddressIsASetting) {
  // Stored before the screen opens, so the label can pick it up while it is being built.
  prefs.setText(kSupportEmailKey, "help@theatre.example");
  int closed = 0;
  QPointer<FaqScreen> faq = openFaqScreen(&host, {&prefs, [] { return AppLocalizations::forLanguage(Language::en); }},
                                             [&closed] { ++closed; });
  test::processEventsFor(10);
  EXPECT_TRUE(find<QWidget>(faq, "faqItems_0")->isVisible());
  EXPECT_FALSE(find<QWidget>(faq, "faqAnswer_0_0")->isVisible());
  QTest::mouseClick(find<QWidget>(faq, "faqQuestion_0_0"), Qt::LeftButton);
  EXPECT_TRUE(find<QWidget>(faq, "faqAnswer_0_0")->isVisible());
  // Unfolding one answer leaves its neighbour folded.
  EXPECT_FALSE(find<QWidget>(faq, "faqAnswer_0_1")->isVisible());
  QTest::mouseClick(find<QWidget>(faq, "faqSection_0"), Qt::LeftButton);
  EXPECT_FALSE(find<QWidget>(faq, "faqItems_0")->isVisible());
  QLabel* email = find<QLabel>(faq, "faqSupportEmail");
  EXPECT_EQ(email->text(), "help@theatre.example");
  // Plain text makes the label show a configured address literally, even if it contains markup.
  EXPECT_EQ(email->textFormat(), Qt::PlainText);
  EXPECT_TRUE(email->textInteractionFlags() & Qt::TextSelectableByMouse);
  find<QWidget>(faq, "faqBack")->setFocus();
  QTest::mouseClick(find<QWidget>(faq, "faqBack"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_EQ(closed, 1);
}

TEST_F(HelpFixture, DeviceTierDialogOnlyForALowTierOnce) {
  int done = 0;
  // A high tier needs no dialog, so the done callback runs before the call returns.
  showDeviceTierWelcomeIfNeeded(&host, {true, PerformanceTier::ultra, 16384, 12}, prefs, {}, [&done] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(openDialog("deviceTierDialog"));
  showDeviceTierWelcomeIfNeeded(&host, {true, PerformanceTier::low, std::nullopt, 12}, prefs,
                                [] { return AppLocalizations::forLanguage(Language::en); }, [&done] { ++done; });
  QDialog* dialog = openDialog("deviceTierDialog");
  ASSERT_TRUE(dialog);
  // The call returns while the dialog is still open, and done waits for the button.
  EXPECT_EQ(done, 1);
  // The memory size was passed as nullopt, and the dialog reports that as 0 MB. The loop looks for
  // a label whose whole text equals that sentence.
  bool saysZero = false;
  for (QLabel* l : dialog->findChildren<QLabel*>())
    if (l->text().toStdString() == AppLocalizations::forLanguage(Language::en)->weDetectedMbOf(0)) saysZero = true;
  EXPECT_TRUE(saysZero);
  dialog->findChild<QPushButton*>("deviceTierGotIt")->click();
  test::processEventsFor(10);
  EXPECT_EQ(done, 2);
  // Same low tier and same prefs as before: the dialog has been acknowledged, so done runs at once
  // and nothing opens.
  showDeviceTierWelcomeIfNeeded(&host, {true, PerformanceTier::low, std::nullopt, 12}, prefs, {}, [&done] { ++done; });
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(openDialog("deviceTierDialog"));
}

// Produces pictures and checks no values itself. Each screen is deleted before the next is opened,
// so that it does not show up in the following picture.
TEST_F(HelpFixture, SettingsScreenshots) {
  {
    QPointer<OnboardingScreen> screen = openOnboarding(&host, deps(), {});
    test::saveScreenshot(host, "onboarding_welcome_1280x720", 1280, 720);
    screen->showPage(3);
    test::saveScreenshot(host, "onboarding_stop_1280x720", 1280, 720);
    host.resize(1024, 600);
    test::processEventsFor(10);
    test::saveScreenshot(host, "onboarding_stop_1024x600_compact", 1024, 600);
    screen->showPage(1);
    test::saveScreenshot(host, "onboarding_list_1024x600_compact", 1024, 600);
    // Set before the screen is opened again, so the new one is built with Japanese texts.
    language = Language::ja;
    delete screen.data();
    screen = openOnboarding(&host, deps(), {});
    screen->showPage(2);
    test::saveScreenshot(host, "onboarding_go_japanese", 1024, 600);
    delete screen.data();
    language = Language::en;
  }
  host.resize(1280, 720);
  {
    StandInHome home(host);
    test::saveScreenshot(host, "coach_home_standin", 1280, 720);
    auto t = AppLocalizations::forLanguage(Language::en);
    QPointer<CoachMarksOverlay> tour =
        openCoachMarkTour(&host, homeCoachMarkTargets(home.list, home.add, home.go, home.settings, *t), deps(), {});
    test::processEventsFor(20);
    for (int i = 0; i < 4 && tour; ++i) {
      test::saveScreenshot(host, "coach_mark_" + std::to_string(i + 1), 1280, 720);
      // Stops at the fourth card instead of advancing past it, so the tour is not ended from here
      // and the delete below removes it.
      if (i < 3) tour->next();
      test::processEventsFor(20);
    }
    delete tour.data();
  }
  QPointer<FaqScreen> faq = openFaqScreen(&host, {&prefs, {}}, {});
  find<QWidget>(faq, "faqQuestion_0_0")->findChild<QWidget*>();
  // Unfolds one answer so the picture shows both an open and a closed question.
  QTest::mouseClick(find<QWidget>(faq, "faqQuestion_0_1"), Qt::LeftButton);
  test::saveScreenshot(host, "faq", 1280, 720);
  delete faq.data();
  showDeviceTierWelcomeIfNeeded(&host, {true, PerformanceTier::low, 4096, 12}, prefs, {}, {});
  // If no dialog opened, the picture is skipped without failing the test.
  if (QDialog* d = openDialog("deviceTierDialog")) test::saveScreenshot(*d, "device_tier_dialog");
}

}  // namespace
}  // namespace corvane
