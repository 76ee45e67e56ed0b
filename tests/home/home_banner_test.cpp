/*
 * Checks the home screen's notices on virtual time: tests raise notices through the state, advance
 * the loop by exact milliseconds and read back the banner's text and type. A lasting notice about
 * the sound output lies beneath the passing ones and comes back when their time is up, until the
 * output returns. For sound output events the tests run the loop before reading the banner, while
 * a notice raised through the state can be read at once. The GO flash and the log ring are checked
 * on the same fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/home/home_fixture.h"

namespace corvane {
namespace {

using BannerTest = HomeTest;

TEST_F(BannerTest, AnOutputThatNeverOpenedIsSaidAtOnceAndStaysUnderThePassingNotices) {
  // Set before build(), so the new state starts with an output that is already missing instead of
  // being told of it by a later event.
  engine.outputTrouble = AudioOutputEvent{AudioOutputEvent::Kind::missing, "", "no audio output device found"};
  build();
  loop.runUntilIdle();
  const std::string missing = "No sound output available: cues run in silence. Still trying to connect…";
  EXPECT_EQ(state->notices().bannerMessage(), missing);
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  state->showTopSnackbar("Pronto", {.isSuccess = true});
  // 4,000 ms is the whole life of the success notice, so what shows now is the output's notice
  // come back, urgent type included.
  loop.advance(4'000);
  EXPECT_EQ(state->notices().bannerMessage(), missing);
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  // A further minute shows that the output's notice has no hide timer of its own.
  loop.advance(60'000);
  EXPECT_EQ(state->notices().bannerMessage(), missing);
}

// The operator picks another language while notices show: the one on the banner and the
// sound output's, which comes back under every passing notice, speak it at once; an outside
// text stays as it was given.
TEST_F(BannerTest, TheNoticesThatShowOrComeBackFollowALanguageChange) {
  Language language = Language::en;
  // The source reads the variable by reference at each call. Assigning `language` alone therefore
  // changes only what is asked for later; textsChanged() is what rewrites a notice already on
  // show.
  build([&](HomeDependencies& d) { d.texts = [&] { return AppLocalizations::forLanguage(language); }; });
  const auto in = [](Language l) { return AppLocalizations::forLanguage(l); };
  engine.tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::lost, "USB interface", "unplugged"});
  loop.runUntilIdle();
  EXPECT_EQ(banner(), in(Language::en)->audioOutputLostNotice("USB interface"));

  language = Language::de;
  state->textsChanged();
  EXPECT_EQ(banner(), in(Language::de)->audioOutputLostNotice("USB interface"));
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  EXPECT_EQ(state->notices().outputNotice(), in(Language::de)->audioOutputLostNotice("USB interface"));

  // A passing notice in German; the language turns to Japanese while it shows, and the output's
  // notice that comes back after it is Japanese too.
  state->showNotice(NoticeText::of(&AppLocalizations::positionedAt, "Overture"));
  EXPECT_EQ(banner(), in(Language::de)->positionedAt("Overture"));
  language = Language::ja;
  state->textsChanged();
  EXPECT_EQ(banner(), in(Language::ja)->positionedAt("Overture"));
  // Changing the language took no virtual time, so the full life of the passing notice is still
  // ahead and ends exactly here.
  loop.advance(CorvaneHomePageState::kBannerHideMs);
  EXPECT_EQ(banner(), in(Language::ja)->audioOutputLostNotice("USB interface"));

  // Changed without being told (the language source alone): the notice that comes back is
  // said in the language of that moment.
  state->showTopSnackbar("Mixer 2: ok");
  language = Language::fr;
  loop.advance(CorvaneHomePageState::kBannerHideMs);
  EXPECT_EQ(banner(), in(Language::fr)->audioOutputLostNotice("USB interface"));

  // A plain string carries no message to look up again, unlike NoticeText::of above, which keeps
  // the message and its argument together.
  state->showTopSnackbar("Mixer 2: ok");
  language = Language::es;
  state->textsChanged();
  EXPECT_EQ(banner(), "Mixer 2: ok");

  // The output is back: nothing comes back any more, in any language.
  engine.tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::back, "USB interface", ""});
  loop.runUntilIdle();
  EXPECT_EQ(banner(), in(Language::es)->audioOutputBackNotice("USB interface"));
  language = Language::it;
  state->textsChanged();
  EXPECT_EQ(banner(), in(Language::it)->audioOutputBackNotice("USB interface"));
  // The "back" notice passes like an ordinary one, and nothing is kept beneath it to return.
  loop.advance(CorvaneHomePageState::kBannerHideMs);
  EXPECT_EQ(banner(), "");
  EXPECT_FALSE(state->notices().outputNotice());
}

TEST_F(BannerTest, ANoticeIsClassifiedAndHiddenAfter4sUnlessTheOperatorMustAct) {
  struct Case {
    std::string message;
    NoticeFlags flags;
    NotificationType type;
    bool hides;
  };
  // Flags decide first: an error alone hides by itself, but one that also needs the operator
  // becomes urgent and stays. Without flags the text decides: a tick or Portuguese words of
  // success give success, capitals included, while the English "saved" stays plain info.
  const std::vector<Case> cases = {
      {"Falhou", {.isError = true, .requiresUserAction = true}, NotificationType::urgent, false},
      {"Falhou", {.isError = true}, NotificationType::error, true},
      {"Pronto", {.isSuccess = true}, NotificationType::success, true},
      {"✅ Feito", {}, NotificationType::success, true},
      {"Configurações SALVAS", {}, NotificationType::success, true},
      {"Backup concluído com sucesso", {}, NotificationType::success, true},
      {"Settings saved", {}, NotificationType::info, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    state->showTopSnackbar(c.message, c.flags);
    EXPECT_EQ(banner(), c.message);
    EXPECT_EQ(state->notices().bannerType(), c.type);
    // 3999 and then 1 close in on the 4000 ms limit from both sides.
    loop.advance(3999);
    EXPECT_EQ(banner(), c.message);
    loop.advance(1);
    EXPECT_EQ(banner().empty(), c.hides);
    // The urgent case is still showing here, so it is taken away by hand before the next case.
    state->dismissBanner();
  }
}

TEST_F(BannerTest, ANewNoticeReplacesTheShownOneWithItsOwnTimer) {
  state->showTopSnackbar("first");
  loop.advance(3000);
  state->showTopSnackbar("second");
  // The second notice came at 3000, so this reaches 6999. A timer left over from the first would
  // have cleared the banner at 4000.
  loop.advance(3999);
  EXPECT_EQ(banner(), "second");
  loop.advance(1);
  EXPECT_EQ(banner(), "");

  state->showTopSnackbar("act now", {.isError = true, .requiresUserAction = true});
  // An urgent notice stays by itself but gives way to a newer one, and unlike the output's notice
  // it does not come back afterwards.
  state->showTopSnackbar("ordinary");
  loop.advance(4000);
  EXPECT_EQ(banner(), "");
}

TEST_F(BannerTest, ANoticeAfterTheScreenClosedIsNotShown) {
  state->showTopSnackbar("shown");
  state->markUnmounted();
  state->showTopSnackbar("late");
  EXPECT_EQ(banner(), "shown");
}

TEST_F(BannerTest, TheFlashShowsOnlyWithItsSettingAndTakesTheLatestType) {
  load({cueOf("a"), cueOf("b")});
  go();
  state->goBack();
  stop();
  EXPECT_FALSE(state->notices().flashVisible());

  build();
  load({cueOf("a"), cueOf("b")}, "pl1", [](HomeSettings& s) { s.flashOnGo = true; });
  go();
  EXPECT_EQ(state->notices().flashType(), HomeCommandFlashType::go);
  loop.advance(100);
  stop();
  EXPECT_EQ(state->notices().flashType(), HomeCommandFlashType::stop);
  // The stop came 100 ms after the GO, so this is 279 ms after the GO and 179 after the stop.
  // Still visible here and gone 1 ms later, the flash counts its 180 ms from the latest command.
  loop.advance(179);
  EXPECT_TRUE(state->notices().flashVisible());
  loop.advance(1);
  EXPECT_FALSE(state->notices().flashVisible());
  EXPECT_EQ(toString(HomeCommandFlashType::stop), "HomeCommandFlashType.stop");
  EXPECT_EQ(toString(NotificationType::urgent), "NotificationType.urgent");
}

TEST_F(BannerTest, LogLinesKeepTheirLevelsAndACueErrorCarriesTheCueId) {
  state->logI("T1", "info");
  state->logW("T2", "warn");
  state->logCueError("SERVO", "falhou", std::string("servo_1"));
  const auto entries = state->ringLogger().entries();
  // At least three, not exactly three, because the ring may already hold other lines. Stopping
  // here also keeps back() from being called on an empty list.
  ASSERT_GE(entries.size(), 3u);
  const auto& last = entries.back();
  EXPECT_EQ(last.level, LogLevel::error);
  ASSERT_TRUE(last.data);
  EXPECT_EQ(*last.data, Json("servo_1"));
  EXPECT_EQ(levelOf("T2"), LogLevel::warn);
}

}  // namespace
}  // namespace corvane
