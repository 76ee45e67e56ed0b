/*
 * Drives the remote control screen's model end to end: a client pairs with a host over in-memory
 * sockets, and a fake show records the commands that get through. Calls on the model start an
 * exchange, and settle then runs the manual loop so that answers and snapshots come back. The
 * tests read the model's state and the texts made from it, sometimes before settling to see the
 * state in between. A second client without a model plays the competing remote where control
 * changes hands.
 */
#include <gtest/gtest.h>

#include "app/remote/remote_screen_model.h"
#include "app/texts/app_localizations.h"
#include "screen_fixture.h"

namespace corvane {
namespace {

// The remote control screen's state on a paired client, with a second remote beside it.
struct ControlScreen : ScreenFixture {
  std::unique_ptr<AppLocalizations> texts = AppLocalizations::forLanguage(Language::en);
  std::shared_ptr<RemoteClient> client = std::make_shared<RemoteClient>(loop, hub);
  std::unique_ptr<RemoteControlModel> screen;
  int clears = 0;
  bool pairedAgain = false;
  std::vector<RemoteMessage> acks;
  Subscription ackSub;

  void SetUp() override {
    ScreenFixture::SetUp();
    pair(*client, "Phone");
    // Takes both kinds of answer, so a test can count the host's replies whatever their outcome.
    ackSub = client->onMessage([this](const RemoteMessage& m) {
      if (m.type == "commandAck" || m.type == "commandNack") acks.push_back(m);
    });
    screen = std::make_unique<RemoteControlModel>(loop, client, [this]() -> Task<void> {
      ++clears;
      co_return;
    });
    screen->onPairAgain = [this] { pairedAgain = true; };
    // Sent once the model exists, so each test starts from the same picture: three cues, the first
    // one current.
    host->broadcastSnapshot();
    settle();
  }
  // Opens pairing on the host for a token, then connects with it. The settle between the two steps
  // is required: the spawned coroutine fills `token`, and the connect call reads it straight away.
  void pair(RemoteClient& c, const std::string& name) {
    std::string token;
    spawn([](RemoteHostController& h, std::string& out) -> Task<void> {
      Task<std::string> opening = h.openPairing();
      out = co_await std::move(opening);
    }(*host, token));
    settle();
    spawn(c.connect(RemoteAuth::pair(name, token), "192.168.1.7", host->port()));
    settle(200);
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(c.state(), RemoteConnectionState::connected);
  }
  void TearDown() override {
    // Destroying the model stops the client, so it goes first, while the objects of the base
    // fixture still exist.
    screen.reset();
    ScreenFixture::TearDown();
  }
  const RemoteControlState& s() { return screen->state(); }
  std::string feedback() { return remoteFeedbackText(s(), *texts); }
};

TEST_F(ControlScreen, FollowsTheSnapshotAndCommandsOnlyOnceInControl) {
  EXPECT_EQ(s().cues.size(), 3u);
  EXPECT_EQ(remotePositionText(s()), "1 / 3");
  EXPECT_EQ(remoteCurrentLabel(s(), *texts), "Intro");
  EXPECT_EQ(remoteNextText(s(), *texts), "Next: Storm");
  EXPECT_FALSE(s().someoneInControl());
  EXPECT_FALSE(s().canCommand());
  // Pairing alone gives no control, so this command must not reach the show.
  screen->go();
  settle();
  EXPECT_EQ(show->goCount, 0);

  screen->claimControl();
  // Read before the loop runs: the line changes as soon as the claim is made, not when the host
  // answers.
  EXPECT_EQ(feedback(), "Last command: Sending...");
  settle();
  EXPECT_TRUE(s().mine());
  EXPECT_EQ(feedback(), "Last command: Accepted by the device playing the show.");
  EXPECT_FALSE(s().canPrevious());  // the first cue is current

  // Rows count from 0, so row 2 is "c3", the last of the three cues.
  screen->selectRow(2);
  settle();
  EXPECT_EQ(show->selected, std::vector<std::string>{"c3"});
  host->broadcastSnapshot();
  settle();
  // The escaped bytes are an em dash in UTF-8, shown because no cue follows the last one.
  EXPECT_EQ(remoteNextText(s(), *texts), "Next: \xE2\x80\x94");
  ASSERT_TRUE(s().canPrevious());
  screen->previous();
  settle();
  EXPECT_EQ(show->selected.back(), "c2");
  // Two commands without settling in between: both have to arrive, once each.
  screen->go();
  screen->stop();
  settle();
  EXPECT_EQ(show->goCount, 1);
  EXPECT_EQ(show->stopCount, 1);

  screen->releaseControl();
  settle();
  EXPECT_FALSE(s().someoneInControl());
}

TEST_F(ControlScreen, ReadsOddSnapshotsSafely) {
  // An empty list, a current id outside it, entries that are not objects, untitled cues and
  // ids that are numbers.
  show->playlist.cues = {};
  show->playlist.currentCueId = std::nullopt;
  host->broadcastSnapshot();
  settle();
  EXPECT_EQ(remotePositionText(s()), "");
  EXPECT_EQ(remoteCurrentLabel(s(), *texts), "\xE2\x80\x94");
  EXPECT_EQ(remoteNextText(s(), *texts), "Next: \xE2\x80\x94");

  show->playlist.cues = {{"a", "", ""}, {"b", "<b>Bold</b>", ""}};
  show->playlist.currentCueId = "zzz";
  host->broadcastSnapshot();
  settle();
  // A current id that is not in the list costs the position but not the count.
  EXPECT_EQ(remotePositionText(s()), "\xE2\x80\x94 / 2");
  EXPECT_EQ(remoteCurrentLabel(s(), *texts), "\xE2\x80\x94");
  EXPECT_EQ(remoteCueLabel(s().cues[0], *texts), "(untitled)");
  EXPECT_EQ(remoteCueLabel(s().cues[1], *texts), "<b>Bold</b>");
  EXPECT_FALSE(s().canPrevious());

  // Built by hand to reach entries of odd shape. The number 7 matches the current id "7" as text,
  // giving index 0, and an entry without an id yields none.
  RemoteControlState odd;
  odd.cues = {Json{{"id", 7}, {"title", "Seven"}}, Json{{"title", "No id"}}};
  odd.currentCueId = "7";
  EXPECT_EQ(odd.currentIndex(), 0);
  EXPECT_EQ(RemoteControlState::entryId(odd.cues[1]), std::nullopt);
  odd.cuesOffset = 40;
  odd.cuesTotal = 300;
  // The state holds a window of a longer list: offset 40 plus index 0, plus 1 to count from one,
  // is 41, and the total is 300 rather than the two entries held.
  EXPECT_EQ(remotePositionText(odd), "41 / 300");
}

TEST_F(ControlScreen, RefusalsAndSilenceShowTheirReason) {
  // An unknown reason and a missing one share the same general text.
  struct Case {
    std::optional<std::string> reason;
    std::string text;
  } cases[] = {
      {"not_controller", "control is on another device"},
      {"already_controlled", "another device is already controlling"},
      {"invalid_cue", "that cue is unavailable"},
      {"duplicate", "the command was already received"},
      {"too_early", "hold for longer"},
      {"handler_unavailable", "the device playing the show is not ready"},
      {"handler_error", "an error occurred while accepting the command"},
      {"timeout", "no response was received in time"},
      {"rejected", "the device playing the show rejected the command"},
      {"what", "invalid command"},
      {std::nullopt, "invalid command"},
  };
  for (const auto& c : cases) EXPECT_EQ(remoteRefusalText(c.reason, *texts), c.text);

  screen->claimControl();
  settle();
  RemoteControlState refused;
  refused.feedback = CommandFeedback::rejected;
  refused.feedbackReason = "duplicate";
  EXPECT_EQ(remoteFeedbackText(refused, *texts), "Last command: Not accepted: the command was already received");
  // A refusal from the host reaches the line: STOP is fine, a cue that is not there is not.
  screen->selectRow(0);
  // The model still lists the cue and sends its id; the show's list is emptied before the loop
  // delivers the command, so the host is the one to refuse it.
  show->playlist.cues.clear();
  settle();
  EXPECT_EQ(s().feedback, CommandFeedback::rejected);
  EXPECT_EQ(s().feedbackReason, "invalid_cue");
  // A command whose answer never comes (the host's end went silent): after 6 s it reads as
  // not answered in time.
  hub->serverEnds.back()->_closed = true;
  // Setting the flag directly, instead of calling close(), tells the client nothing: it stays
  // connected while its text is dropped on delivery.
  screen->go();
  // 100 ms short of the limit the command is still pending; the next 200 ms cross it.
  settle(RemoteControlModel::kAnswerLimitMs - 100);
  EXPECT_EQ(s().feedback, CommandFeedback::sending);
  settle(200);
  EXPECT_EQ(feedback(), "Last command: Not accepted: no response was received in time");
}

TEST_F(ControlScreen, TakingOverNeedsTheFullHold) {
  auto other = std::make_shared<RemoteClient>(loop, hub);
  pair(*other, "Tablet");
  // This remote has no model, so its messages are written by hand. Each needs a new id, because
  // the host refuses a repeated one as a duplicate.
  other->send(makeRemoteMessage("claimControl", Json::object(), std::nullopt, "x1"));
  settle();
  EXPECT_TRUE(s().someoneInControl());
  EXPECT_FALSE(s().mine());

  // Let go after 1 s: a start and a cancel, the start's answer shown, nothing changes hands.
  acks.clear();
  screen->holdPressed();
  EXPECT_TRUE(s().holding);
  settle(1'000);
  screen->holdReleased();
  settle();
  EXPECT_FALSE(s().holding);
  EXPECT_EQ(acks.size(), 2u);
  EXPECT_EQ(s().feedback, CommandFeedback::accepted);
  EXPECT_FALSE(s().mine());

  // Hold for 2 s: start, then commit, and control moves here.
  acks.clear();
  screen->holdPressed();
  // Nobody calls the model again during this wait: its own timer sends the commit, which accounts
  // for the second answer.
  settle(RemoteControlModel::kHoldMs + 100);
  EXPECT_EQ(acks.size(), 2u);
  EXPECT_FALSE(s().holding);
  EXPECT_TRUE(s().mine());
  EXPECT_EQ(s().feedback, CommandFeedback::accepted);

  // The connection dropping while held ends the hold without a cancel.
  other->send(makeRemoteMessage("claimControl", Json{{"force", true}, {"action", "start"}}, std::nullopt, "x2"));
  // The other remote has to wait out its hold as well. Taking control back matters here, because
  // holdPressed is ignored when there is nothing to take over.
  settle(2'100);
  other->send(makeRemoteMessage("claimControl", Json{{"force", true}, {"action", "commit"}}, std::nullopt, "x3"));
  settle();
  ASSERT_FALSE(s().mine());
  screen->holdPressed();
  settle(100);
  EXPECT_TRUE(s().holding);
  spawn(host->stopServer());
  settle(100);
  EXPECT_NE(client->state(), RemoteConnectionState::connected);
  EXPECT_FALSE(s().holding);
  // Nor does the hold's timer commit later.
  settle(RemoteControlModel::kHoldMs);
  EXPECT_FALSE(s().holding);
  other->dispose();
}

TEST_F(ControlScreen, ARevokedDeviceIsSentBackToPairing) {
  EXPECT_EQ(remoteBannerText(s(), *texts), "");
  spawn(host->revokeAll());
  settle(200);
  EXPECT_TRUE(s().needsPairing);
  EXPECT_EQ(remoteBannerText(s(), *texts), "This device is no longer authorized. Scan a new code.");
  EXPECT_EQ(remoteStatusText(s(), *texts), "Connection failed");
  EXPECT_EQ(remoteStatusColour(s().connection), RemoteStatusColour::red);
  // Snapshot data stays as last received.
  EXPECT_EQ(s().cues.size(), 3u);
  screen->pairAgain();
  // The clearing callback is a coroutine, so its effect is read after the loop has run.
  settle();
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(pairedAgain);
}

TEST_F(ControlScreen, ComingBackToTheForegroundRenewsTheSession) {
  screen->claimControl();
  settle();
  screen->holdPressed();  // nothing to take over: ignored
  EXPECT_FALSE(s().holding);
  screen->appLeftForeground();
  screen->appResumed();
  // The old session is given up within the call, before the loop runs; 500 ms are then enough for
  // a new one.
  EXPECT_NE(client->state(), RemoteConnectionState::connected);
  settle(500);
  EXPECT_EQ(client->state(), RemoteConnectionState::connected);
  EXPECT_TRUE(s().connected());
}

TEST_F(ControlScreen, ClosingStopsTheClient) {
  // The test still shares ownership of the client, so it is the model's destruction that stops it,
  // not the end of the client's own life.
  screen.reset();
  EXPECT_EQ(client->state(), RemoteConnectionState::idle);
  EXPECT_TRUE(client->stopped());
}

}  // namespace
}  // namespace corvane
