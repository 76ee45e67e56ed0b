/*
 * Drives a HomeNotices on a hand-advanced loop and checks its banner and its flash to the
 * millisecond. A notice asks for a redraw through a callback that counts into rebuilds, and a
 * second callback reads mounted to say whether the screen is still there. Each test shows
 * something, advances the loop to one millisecond before a limit and then over it, so both the
 * last moment of showing and the first of hiding are pinned down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/home/home_notices.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// The notices part alone, on virtual time: no controller, no engine.
struct HomeNoticesTest : ::testing::Test {
  ManualLoop loop;
  bool mounted = true;
  int rebuilds = 0;
  // Declared last, so it is destroyed before the loop and the counters its callbacks use.
  std::unique_ptr<HomeNotices> notices =
      std::make_unique<HomeNotices>(loop, nullptr, [this] { ++rebuilds; }, [this] { return mounted; });
};

TEST_F(HomeNoticesTest, APassingNoticeHidesAndTheOutputNoticeComesBackUnderIt) {
  notices->show("Pronto");
  EXPECT_EQ(notices->bannerMessage(), "Pronto");
  EXPECT_EQ(notices->bannerType(), NotificationType::info);
  EXPECT_EQ(rebuilds, 1);
  loop.advance(HomeNotices::kBannerHideMs - 1);
  EXPECT_EQ(notices->bannerMessage(), "Pronto");
  loop.advance(1);
  EXPECT_FALSE(notices->bannerMessage());
  EXPECT_EQ(rebuilds, 2);

  // The output notice has no time limit here: it lies under the passing one and shows again once
  // that one has hidden.
  notices->setOutputNotice("No sound");
  notices->show("Salvo");
  EXPECT_EQ(notices->bannerType(), NotificationType::success);
  loop.advance(HomeNotices::kBannerHideMs);
  EXPECT_EQ(notices->bannerMessage(), "No sound");
  EXPECT_EQ(notices->bannerType(), NotificationType::urgent);

  // One the operator must act on stays until dismissed; a later notice restarts the timer.
  notices->show("Act now", {.requiresUserAction = true});
  loop.advance(60'000);
  EXPECT_EQ(notices->bannerMessage(), "Act now");
  notices->dismiss();
  EXPECT_FALSE(notices->bannerMessage());
  const int before = rebuilds;
  notices->dismiss();
  EXPECT_EQ(rebuilds, before);  // nothing to hide: no redraw
}

TEST_F(HomeNoticesTest, ALanguageChangeSaysTheShownNoticeAgainWithItsKindAndWhatIsLeftOfItsTime) {
  Language language = Language::en;
  notices = std::make_unique<HomeNotices>(
      loop, nullptr, [this] { ++rebuilds; }, [this] { return mounted; },
      [&language] { return AppLocalizations::forLanguage(language); });
  notices->show(NoticeText::of(&AppLocalizations::volumeHome, 80), {.isError = true});
  const auto german = AppLocalizations::forLanguage(Language::de)->volumeHome(80);
  loop.advance(1000);
  language = Language::de;
  const int before = rebuilds;
  notices->textsChanged();
  EXPECT_EQ(notices->bannerMessage(), german);
  EXPECT_EQ(notices->bannerType(), NotificationType::error);
  EXPECT_EQ(rebuilds, before + 1);
  notices->textsChanged();  // the same words: no redraw
  EXPECT_EQ(rebuilds, before + 1);
  // 1000 ms had passed before the language changed, so this reaches one millisecond short of the
  // original limit. Had the new words restarted the timer, the banner would outlast the next step.
  loop.advance(HomeNotices::kBannerHideMs - 1001);
  EXPECT_EQ(notices->bannerMessage(), german);
  loop.advance(1);
  EXPECT_FALSE(notices->bannerMessage());
}

TEST_F(HomeNoticesTest, AFlashDuringAnotherTakesItsTypeAndLastsItsFullTimeFromNow) {
  notices->flash(HomeCommandFlashType::go);
  // The first flash has 50 ms left. If its timer were still running, the second flash would vanish
  // long before the kFlashMs - 1 checked below.
  loop.advance(HomeNotices::kFlashMs - 50);
  notices->flash(HomeCommandFlashType::stop);
  EXPECT_TRUE(notices->flashVisible());
  EXPECT_EQ(notices->flashType(), HomeCommandFlashType::stop);
  loop.advance(HomeNotices::kFlashMs - 1);
  EXPECT_TRUE(notices->flashVisible());
  loop.advance(1);
  EXPECT_FALSE(notices->flashVisible());
}

TEST_F(HomeNoticesTest, NothingIsShownOnceTheScreenIsGoneAndNoTimerOutlivesThePart) {
  notices->show("Pronto");
  notices->flash(HomeCommandFlashType::go);
  mounted = false;
  notices->show("Later");
  notices->flash(HomeCommandFlashType::back);
  EXPECT_EQ(notices->bannerMessage(), "Pronto");
  EXPECT_EQ(notices->flashType(), HomeCommandFlashType::go);
  const int before = rebuilds;
  loop.advance(HomeNotices::kBannerHideMs);
  // The timers come due here, but with mounted false they must not ask a closed screen to redraw.
  EXPECT_EQ(rebuilds, before);

  mounted = true;
  notices->show("Pronto");
  notices.reset();
  loop.advance(HomeNotices::kBannerHideMs);  // a destroyed part's timers never fire
  // The one extra redraw is from the show just before the reset.
  EXPECT_EQ(rebuilds, before + 1);
}

}  // namespace
}  // namespace corvane
